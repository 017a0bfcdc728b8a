// Spaces to tabs: each run of blanks rewritten with tabs at the stops it crosses.
#include "penwright-text/entab.hpp"

#include "penwright-text/lines.hpp"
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
  for (const Line& line : split_lines(text)) {
    entab_line(line.content, width, leading_only, out);
    out += line.terminator;
  }
  return out;
}

}  // namespace penwright::text
