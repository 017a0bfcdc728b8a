// A count of the allocations of the test program, kept by its replaced global operator new.
#pragma once

#include <cstddef>

namespace penwright::commands::testing_support {
std::size_t allocation_count();
}
