// Running the outside programs the tests compare against (base64, dos2unix, python3, date) on
// files in a private temporary folder.
#pragma once

#include <platform/testing/support.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace penwright::commands::testing {

using platform::testing::TempDir;

// What a shell command line prints on standard output; `ok` is false when it did not exit with 0.
struct Output {
  std::string text;
  bool ok = false;
};

inline Output run_shell(const std::string& command) {
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  out.ok = pclose(pipe) == 0;
  return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace penwright::commands::testing
