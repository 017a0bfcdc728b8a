// The command-line scanner: one pass with the current argument, whether it was started, and the
// open quote.
#include "workspace/command_line_split.hpp"

#include <penwright-text/unicode.hpp>

namespace penwright::workspace {

std::expected<std::vector<std::string>, std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::string current;
  bool started = false;
  char32_t quote = 0;
  std::size_t pos = 0;
  // The next character's bytes as written (an ill-formed byte stays itself).
  const auto take_next = [&] {
    const std::size_t from = pos;
    (void)text::next_char(line, pos);
    current.append(line.substr(from, pos - from));
  };
  while (pos < line.size()) {
    const std::size_t from = pos;
    const char32_t c = text::next_char(line, pos);
    if (quote == U'\'') {
      if (c == U'\'') quote = 0;
      else current.append(line.substr(from, pos - from));
    } else if (c == U'\\') {
      started = true;
      if (pos < line.size()) take_next();
    } else if (quote == U'"') {
      if (c == U'"') quote = 0;
      else current.append(line.substr(from, pos - from));
    } else if (text::is_white_space(c)) {
      if (started || !current.empty()) args.push_back(std::move(current));
      current.clear();
      started = false;
    } else if (c == U'\'' || c == U'"') {
      quote = c;
      started = true;
    } else {
      current.append(line.substr(from, pos - from));
    }
  }
  if (quote != 0) return std::unexpected(std::string("Unclosed quote"));
  if (started || !current.empty()) args.push_back(std::move(current));
  return args;
}

}  // namespace penwright::workspace
