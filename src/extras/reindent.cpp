/*
 * Rebuilds a block line by line: white space around the content is dropped, the base and one unit
 * per level are put in front, and the line's own terminator follows. The depth starts at zero and
 * is carried from line to line by depth_after, while leading_closers lowers the indentation of the
 * current line alone.
 */
#include "extras/reindent.hpp"

#include <cstdint>

namespace penwright::extras {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view without_blanks(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

std::int64_t leading_closers(std::string_view content) {
  std::int64_t count = 0;
  while (count < static_cast<std::int64_t>(content.size()) && (content[count] == ')' || content[count] == ']' || content[count] == '}'))
    ++count;
  return count;
}

// The depth after one line's content; strings end with the line.
std::int64_t depth_after(std::string_view content, std::int64_t depth) {
  char quote = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (quote != 0) {
      // A quote is open only after an earlier character set it, so i is at least 1 here.
      if (c == quote && content[i - 1] != '\\') quote = 0;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '/' && i + 1 < content.size() && content[i + 1] == '/') {
      break;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  // The clamp comes at the end of the line, so "} {" from depth 0 passes through -1 and ends at 0.
  return depth < 0 ? 0 : depth;
}

}  // namespace

std::string reindent_text(std::string_view text, std::string_view base, std::string_view unit) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::int64_t depth = 0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    const std::string_view content = without_blanks(text.substr(0, end == std::string_view::npos ? text.size() : end));
    const std::string_view ending = end == std::string_view::npos ? std::string_view() : text.substr(end, next - end);
    if (!content.empty()) {
      out += base;
      // For "} else {" at depth 1, one leading closer leaves no unit, and depth_after returns 1
      // again for the next line.
      for (std::int64_t level = depth - leading_closers(content); level > 0; --level) out += unit;
      out += content;
      depth = depth_after(content, depth);
    }
    out += ending;
    text.remove_prefix(next);
  }
  return out;
}

}  // namespace penwright::extras
