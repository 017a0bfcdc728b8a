// Grapheme and display columns of a Document's lines.
#include "doc/columns.hpp"

#include <algorithm>

#include "doc/grapheme.hpp"

namespace penwright::doc {

// The offsets count chars from the line's start, not from the document's. next_grapheme_boundary
// relies on the list reaching the line's length, as it dereferences the first boundary above any
// offset inside the line.
std::vector<std::uint64_t> line_grapheme_starts(const Document& doc, std::uint64_t line) {
  return grapheme_boundaries(line_text(doc, line));
}

std::uint64_t next_grapheme_boundary(const Document& doc, std::uint64_t position) {
  std::uint64_t chars = char_count(doc);
  if (position >= chars) return chars;
  std::uint64_t line = doc.text.char_to_line(position);
  std::uint64_t start = doc.text.line_to_char(line);
  std::uint64_t end = line_end_char(doc, line);
  if (position < end) {
    auto bounds = line_grapheme_starts(doc, line);
    return start + *std::upper_bound(bounds.begin(), bounds.end(), position - start);
  }
  // At or inside the line break the step goes to the next line's start, so CR LF is crossed as
  // one.
  return std::min(start + doc.text.line_len_chars(line), chars);
}

std::uint64_t prev_grapheme_boundary(const Document& doc, std::uint64_t position) {
  if (position == 0) return 0;
  position = std::min(position, char_count(doc));
  std::uint64_t line = doc.text.char_to_line(position);
  std::uint64_t start = doc.text.line_to_char(line);
  // Position 0 has already returned, so a line start here always has a line before it.
  if (position == start) return line_end_char(doc, line - 1);
  std::uint64_t target = std::min(position, line_end_char(doc, line)) - start;
  auto bounds = line_grapheme_starts(doc, line);
  // Finds the last boundary strictly before the target: with boundaries 0, 1, 3 and target 3 the
  // result is 1.
  auto it = std::lower_bound(bounds.begin(), bounds.end(), target);
  return it == bounds.begin() ? start : start + *std::prev(it);
}

std::uint64_t grapheme_column(const Document& doc, std::uint64_t position) {
  position = std::min(position, char_count(doc));
  std::uint64_t line = doc.text.char_to_line(position);
  std::uint64_t offset = position - doc.text.line_to_char(line);
  auto bounds = line_grapheme_starts(doc, line);
  auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
  // Counts from one. A position inside a cluster gets the next cluster's column: with boundaries
  // 0, 2, 3, offset 1 gives column 2.
  return 1 + static_cast<std::uint64_t>(it - bounds.begin());
}

std::uint64_t display_column(const Document& doc, std::uint64_t position, std::uint64_t tab_width) {
  position = std::min(position, char_count(doc));
  std::uint64_t line = doc.text.char_to_line(position);
  std::uint64_t start = doc.text.line_to_char(line);
  // A position within the line break counts as the line's end, so the break adds no width.
  std::uint64_t end = std::min(position, line_end_char(doc, line));
  return text_display_width(doc.text.slice(start, end), tab_width, 0);
}

std::uint64_t char_at_display_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                     std::uint64_t tab_width) {
  // A line beyond the last is taken as the last.
  std::uint64_t l = std::min(line, line_count(doc) - 1);
  std::uint64_t start = doc.text.line_to_char(l);
  std::string content = line_text(doc, l);
  std::uint64_t g = 0, k = 0;
  GraphemeIterator it(content);
  Cluster c;
  while (it.next(c)) {
    std::uint64_t d = text_display_width(c.bytes, tab_width, g);
    if (column < g + d) {
      // A column past a cluster's half goes behind it: for a tab 4 wide starting at 2, column 4
      // stays before it and column 5 goes after. A column beyond the line's width never gets here
      // and yields the line's end.
      if (column - g > d / 2) k += c.chars;
      break;
    }
    g += d;
    k += c.chars;
  }
  return start + k;
}

}  // namespace penwright::doc
