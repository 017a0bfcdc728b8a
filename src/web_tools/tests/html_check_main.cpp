// penwright-html-check FILE: the built-in checker's findings, one "L:C error|warning message" a line.
#include "web_tools/html_checker.hpp"

#include <fmt/format.h>
#include <fstream>
#include <string>

// Exits with 2 on wrong usage and 1 when the file cannot be opened; findings do not change the
// status, which is then 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: penwright-html-check FILE\n");
    return 2;
  }
  // Binary mode keeps every byte, so positions match the file.
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fmt::print(stderr, "cannot read {}\n", argv[1]);
    return 1;
  }
  std::string text;
  // Seeking to the end gives the size; the stream must be rewound before reading.
  in.seekg(0, std::ios::end);
  text.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  std::string out;
  for (const auto& finding : penwright::web_tools::check_html(text).findings)
    out += fmt::format("{}:{} {} {}\n", finding.line, finding.column, finding.is_error ? "error" : "warning",
                       finding.message);
  fmt::print("{}", out);
  return 0;
}
