// Splitting texts into lines, the majority terminator and message positions.
#include "penwright-text/lines.hpp"

#include <algorithm>

#include "line_cursor.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  if (text.empty()) return lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  LineCursor cursor(text);
  for (Line line; cursor.next(line);) lines.push_back(line);
  return lines;
}

std::string_view majority_line_terminator(std::string_view text) {
  // Counted in place: a list of lines would cost the sort of a large text more than the sort's own table.
  std::size_t lf = 0, cr = 0, crlf = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lf;
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    }
  }
  if (crlf > lf && crlf >= cr) return "\r\n";
  if (cr > crlf && cr > lf) return "\r";
  return "\n";
}

LineColumn line_and_column_at(std::string_view text, std::uint64_t offset) {
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    const bool brk = c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'));
    if (brk) {
      ++line;
      line_start = i + 1;
    }
  }
  std::uint64_t column = 1;
  for (std::size_t i = line_start; i < end; i += char_length(static_cast<unsigned char>(text[i]))) ++column;
  return {line, column, end};
}

}  // namespace penwright::text
