// Test helper: runs a Python snippet over lines of hex-encoded inputs and returns its output lines.
#pragma once

#include <string>
#include <vector>

#include <platform/testing/support.hpp>

namespace brisa::json::testing {

using platform::testing::hex;
using platform::testing::unhex;
// Writes `inputs` hex-encoded one a line to a file, runs `python3 -c script file` and returns the
// lines it prints. The script reads the file itself.
std::vector<std::string> run_python(const std::string& script, const std::vector<std::string>& inputs);

}  // namespace brisa::json::testing
