// Test code parses GoogleTest once per build as well.
#pragma once
#include <penwright_pch_common.hpp>

#include <gtest/gtest.h>
