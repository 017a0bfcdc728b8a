// Test helper: one Python process over many inputs.
#include "python_oracle.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace brisa::json::testing {

// Runs a Python script once over many inputs and collects the lines it prints. Inputs travel
// through a temporary file as one line of hex each, so newlines and zero bytes in them cannot
// break the line structure.
std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  char* o = out.data();  // a plain pointer: a hundred thousand inputs pass here, unoptimised too
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    *o++ = digits[c >> 4];
    *o++ = digits[c & 15];
  }
  return out;
}

std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

std::vector<std::string> run_python(const std::string& script, const std::vector<std::string>& inputs) {
  // `mkdtemp` fills in the name in place, so this must be a writable array.
  char dir_template[] = "/tmp/brisa-json-test-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  EXPECT_NE(dir, nullptr);
  const std::string input = std::string(dir) + "/in.txt", code = std::string(dir) + "/oracle.py";
  {
    // The inner scope closes and flushes both files before Python opens them.
    std::ofstream out(input, std::ios::binary);
    for (const auto& text : inputs) out << hex(text) << '\n';
    std::ofstream(code, std::ios::binary) << script;
  }
  FILE* pipe = popen(fmt::format("python3 '{}' '{}'", code, input).c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  // Output is drained to its end before `pclose` waits for the process.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  std::filesystem::remove_all(dir);
  std::vector<std::string> lines;
  // Only text ended by a newline counts as a line: "a\nb" would give just "a".
  for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

}  // namespace brisa::json::testing
