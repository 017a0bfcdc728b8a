// The XML operations from the command line, for the checks against xmllint.
//   penwright-xml check FILE...        one line per file: "ok", or the message, line and column
//   penwright-xml lines INDENT FILE    XML to lines with LF; the error on stderr and exit 1
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include <penwright-text/xml.hpp>

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace penwright::text;
  if (argc >= 3 && std::string_view(argv[1]) == "check") {
    for (int i = 2; i < argc; ++i) {
      const auto result = parse_xml_document(read_file(argv[i]));
      if (result)
        fmt::print("ok\n");
      else
        fmt::print("{} at line {}, column {}\n", result.error().message, result.error().line, result.error().column);
    }
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "lines") {
    const auto result = xml_to_lines(read_file(argv[3]), argv[2], "\n");
    if (!result) {
      fmt::print(stderr, "{}\n", result.error().message);
      return 1;
    }
    std::fwrite(result->data(), 1, result->size(), stdout);
    return 0;
  }
  fmt::print(stderr, "usage: penwright-xml check FILE... | lines INDENT FILE\n");
  return 2;
}
