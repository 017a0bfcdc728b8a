// reformat_json from the command line, for the checks against Python and jq.
//   penwright-json pretty|compact INDENT OUT-FOLDER FILE...
// writes OUT-FOLDER/<n> with the new text, or OUT-FOLDER/<n>.error with the message, for the n-th file.
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "format/reformat_json.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::string_view(argv[1]) != "pretty" && std::string_view(argv[1]) != "compact")) {
    fmt::print(stderr, "usage: penwright-json pretty|compact INDENT OUT-FOLDER FILE...\n");
    return 2;
  }
  const bool pretty = std::string_view(argv[1]) == "pretty";
  for (int i = 4; i < argc; ++i) {
    const auto result = penwright::format::reformat_json(read_file(argv[i]), pretty, argv[2], "\n");
    const std::string out = fmt::format("{}/{}", argv[3], i - 4);
    if (result)
      write_file(out, result->text);
    else
      write_file(out + ".error", result.error());
  }
  return 0;
}
