// Spaces to tabs: each run of blanks rewritten with tabs at the stops it crosses.
#include "penwright-text/entab.hpp"

#include <algorithm>

#include "penwright-text/unicode.hpp"

namespace penwright::text {

namespace {

void entab_line(std::string_view line, std::uint64_t width, bool leading_only, std::string& out) {
  std::uint64_t column = 0;
  bool converting = true;
  for (std::size_t pos = 0; pos < line.size();) {
    const char c = line[pos];
    if (converting && (c == ' ' || c == '\t')) {
      const std::uint64_t start = column;
      for (; pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'); ++pos)
        column = line[pos] == '\t' ? (column / width + 1) * width : column + 1;
      std::uint64_t at = start;
      for (std::uint64_t stop = (start / width + 1) * width; stop <= column; stop += width) {
        out += (stop - start == 1 && at == start) ? ' ' : '\t';
        at = stop;
      }
      out.append(column - at, ' ');
      continue;
    }
    if (leading_only) converting = false;
    if (c >= 0x20 && c < 0x7F) {  // printable ASCII: one column
      out += c;
      ++column;
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    const char32_t ch = next_char(line, pos);
    column = ch == '\t' ? (column / width + 1) * width : column + char_display_width(ch);
    out.append(line.substr(at, pos - at));
  }
}

}  // namespace

std::string entab_text(std::string_view text, std::uint64_t tab_width, bool leading_only) {
  const std::uint64_t width = tab_width == 0 ? 1 : tab_width;
  std::string out;
  out.reserve(text.size());
  // Line by line without a list of lines: only CR and LF end a line.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    entab_line(text.substr(start, end - start), width, leading_only, out);
    std::size_t next = end;
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    out.append(text.substr(end, next - end));
    start = next;
  }
  return out;
}

}  // namespace penwright::text
