// The XML operations from the command line, for the checks against xmllint.
//   penwright-xml check FILE...        one line per file: "ok", or the message, line and column
//   penwright-xml lines INDENT FILE    XML to lines with LF; the error on stderr and exit 1
//   penwright-xml lines-each INDENT OUT-FOLDER FILE...
//                                      the same for many files in one run: OUT-FOLDER/<n> holds the
//                                      lines of the n-th file, or OUT-FOLDER/<n>.error its message
// A file that cannot be read is named on stderr and ends the run with exit 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <penwright-text/mapped_file.hpp>
#include <penwright-text/xml.hpp>

namespace {

penwright::text::MappedFile read_file(const char* path) {
  auto file = penwright::text::MappedFile::open(path);
  if (!file) {
    fmt::print(stderr, "{}\n", file.error());
    std::exit(1);
  }
  return std::move(*file);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace penwright::text;
  if (argc >= 3 && std::string_view(argv[1]) == "check") {
    for (int i = 2; i < argc; ++i) {
      const auto result = check_xml_document(read_file(argv[i]).bytes());
      if (result)
        fmt::print("ok\n");
      else
        fmt::print("{} at line {}, column {}\n", result.error().message, result.error().line, result.error().column);
    }
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "lines") {
    const auto result = xml_to_lines(read_file(argv[3]).bytes(), argv[2], "\n");
    if (!result) {
      fmt::print(stderr, "{}\n", result.error().message);
      return 1;
    }
    std::fwrite(result->data(), 1, result->size(), stdout);
    return 0;
  }
  if (argc >= 5 && std::string_view(argv[1]) == "lines-each") {
    for (int i = 4; i < argc; ++i) {
      const auto result = xml_to_lines(read_file(argv[i]).bytes(), argv[2], "\n");
      const std::string out = fmt::format("{}/{}{}", argv[3], i - 4, result ? "" : ".error");
      std::ofstream file(out, std::ios::binary);
      if (result)
        file.write(result->data(), static_cast<std::streamsize>(result->size()));
      else
        file << result.error().message;
      if (!file.flush()) {
        fmt::print(stderr, "Cannot write {}\n", out);
        return 1;
      }
    }
    return 0;
  }
  fmt::print(stderr, "usage: penwright-xml check FILE... | lines INDENT FILE | lines-each INDENT OUT-FOLDER FILE...\n");
  return 2;
}
