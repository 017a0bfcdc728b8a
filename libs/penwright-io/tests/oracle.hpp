// Runs the outside programs (iconv, python3) that the tests compare the codecs against.
#pragma once

#include <platform/testing/support.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penwright::io::testing {

using platform::testing::TempDir;

struct Run {
  std::string out;
  int status = -1;
};

// Runs a shell command line of our own making (fixed program names, paths inside a TempDir).
inline Run run(const std::string& command) {
  Run result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  result.status = pclose(pipe);
  return result;
}

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Lower-case hex of the bytes, for readable failure messages.
inline std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char ch : s) {
    out += "0123456789abcdef"[ch >> 4];
    out += "0123456789abcdef"[ch & 15];
  }
  return out;
}

}  // namespace penwright::io::testing
