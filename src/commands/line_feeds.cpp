// Line-break conversion in one pass.
#include "commands/line_feeds.hpp"

namespace penwright::commands {

// Copies the runs between breaks unchanged and appends the terminator once per break, taking CR LF
// as one, so "a\r\nb\r" with LF gives "a\nb\n".
std::string replace_line_feeds(std::string_view text, std::string_view terminator) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t at = text.find_first_of("\r\n", from);
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, at - from));
    out.append(terminator);
    // The length is tested before the next character is read, so a CR at the very end counts as
    // one break.
    from = at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
  }
  return out;
}

}  // namespace penwright::commands
