// Runs the outside programs (iconv, python3) that the tests compare the codecs against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penwright::io::testing {

// A private folder under the temporary folder, removed with the object.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "penwright-io-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string write(std::string_view name, std::string_view content) const {
    const auto file = path_ / std::string(name);
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.string();
  }

private:
  std::filesystem::path path_;
};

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
