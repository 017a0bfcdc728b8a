// Line display text: tab expansion, marks, control pictures, the cut, colours and grid wrapping.
#include "view/line_display.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "doc/columns.hpp"

namespace penwright::view {

namespace {

// Tokenizing this far past the cut gives the shown characters the colours the whole line would:
// the tokenizer's look-aheads are short, and a word cut here is too long to be a keyword.
constexpr std::uint64_t token_lookahead = 256;

// Reads one code point and moves `pos` past it. A malformed sequence costs one byte and gives
// U+FFFD, so a caller's loop still advances and the bytes after it are decoded afresh. `pos` must
// be inside `s`.
char32_t decode(std::string_view s, std::size_t& pos) {
  utf8proc_int32_t cp = 0;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                  static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  if (n <= 0) {
    ++pos;
    return U'\uFFFD';
  }
  pos += static_cast<std::size_t>(n);
  return static_cast<char32_t>(cp);
}

// Appends display characters while keeping text, cell, width and blank the same length, one entry
// per push. The cells follow from the widths pushed so far, so characters must be pushed in
// display order.
struct Builder {
  DisplayLine& out;
  std::vector<bool> blank;  // display characters a wrapped row may break after
  std::uint32_t next_cell = 0;

  void push(char32_t c, DisplayColour colour, bool is_blank, std::uint32_t w = 1) {
    const auto index = static_cast<std::uint32_t>(out.text.size());
    out.text.push_back(c);
    out.cell.push_back(next_cell);
    out.width.push_back(static_cast<std::uint8_t>(w));
    blank.push_back(is_blank);
    next_cell += w;
    // Neighbours of one colour share a run: two Text characters at 0 and 1 give {0, 2}, not two
    // runs.
    if (!out.runs.empty() && out.runs.back().colour == colour && out.runs.back().end == index) ++out.runs.back().end;
    else out.runs.push_back({index, index + 1, colour});
  }
};

// Rows by the galley's rule: a row that would grow past the width breaks after its last blank, or
// before the character that does not fit when it has none; a row holds at least one character.
void wrap_rows(DisplayLine& line, const std::vector<bool>& blank, std::optional<std::uint32_t> wrap_cells) {
  const auto n = static_cast<std::uint32_t>(line.text.size());
  DisplayRow row;
  std::optional<std::uint32_t> last_blank;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t used = line.cell[i] - row.first_cell;
    // The test `i > row.first` lets a character wider than the whole row stand on it; without it
    // the loop would close an empty row.
    if (wrap_cells && i > row.first && used + line.width[i] > *wrap_cells) {
      // "ab cd" at 4 cells: 'd' would make 5, the last blank is at 2, so the row ends at 3 and the
      // rows are "ab " and "cd". The blank stays on the row it ends.
      const std::uint32_t end = last_blank && *last_blank + 1 < i ? *last_blank + 1 : i;
      row.end = end;
      row.cells = line.cell[end] - row.first_cell;
      line.rows.push_back(row);
      row = DisplayRow{end, end, line.cell[end], 0};
      last_blank.reset();
      for (std::uint32_t k = end; k < i; ++k)
        if (blank[k]) last_blank = k;
    }
    if (blank[i]) last_blank = i;
  }
  row.end = n;
  // The last row is closed here, also for an empty text, which gives one row of 0 cells.
  row.cells = (n == 0 ? 0 : line.cell[n - 1] + line.width[n - 1]) - row.first_cell;
  line.rows.push_back(row);
}

// CR and LF have a mark each, so CRLF shows both. Whatever is neither CRLF nor a lone CR gets the
// LF mark.
std::string_view end_mark(std::string_view terminator) {
  if (terminator == "\r\n") return "\u00A4\u00B6";
  if (terminator == "\r") return "\u00A4";
  return "\u00B6";
}

}  // namespace

std::uint32_t DisplayLine::display_index_of(std::uint64_t offset) const {
  // The extra last entry makes the offset just after the shown characters valid here too.
  // `columns` must not be empty, which build_display_line ensures.
  if (offset < columns.size()) return columns[offset];
  // Past the cut: on the cut mark, which follows a space after the shown text.
  return std::min<std::uint32_t>(columns.back() + 1, static_cast<std::uint32_t>(text.size()));
}

std::uint64_t DisplayLine::offset_of_display_index(std::uint32_t index) const {
  // The last entry is left out of the search, so an index beyond the content gives shown(). For
  // "\tb" at tab width 4 the columns are {0, 4, 5}: index 2, inside the tab, gives offset 1, and
  // index 5 gives 2.
  const auto it = std::lower_bound(columns.begin(), columns.end() - 1, index);
  return static_cast<std::uint64_t>(it - columns.begin());
}

std::uint32_t DisplayLine::cell_of_display_index(std::uint32_t index) const {
  if (index < cell.size()) return cell[index];
  return text.empty() ? 0 : cell.back() + width.back();
}

std::uint32_t grid_width(char32_t c) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) >= 2 ? 2 : 1; }

DisplayLine build_display_line(std::string_view shown_text, std::uint64_t length, std::span<const lang::Token> tokens,
                               std::string_view terminator, const DisplayOptions& options) {
  DisplayLine line;
  line.length = length;
  // Decided by the full length, since the text passed in may be a prefix of the line.
  line.cut = length > shown_char_limit;
  Builder b{line, {}, 0};
  const std::uint64_t tab = std::max<std::uint64_t>(options.tab_width, 1);
  std::uint64_t column = 0;
  std::size_t token = 0;
  std::size_t pos = 0;
  // The text may run past the limit by the tokenizer's look-ahead; `j` counts document characters
  // and stops before those are shown.
  for (std::uint64_t j = 0; pos < shown_text.size() && j < shown_char_limit; ++j) {
    const char32_t c = decode(shown_text, pos);
    line.columns.push_back(static_cast<std::uint32_t>(line.text.size()));
    while (token < tokens.size() && tokens[token].end <= j) ++token;
    // `token` only moves forward, so the tokens must be in line order. A character between two
    // tokens is plain text.
    const DisplayColour colour = token < tokens.size() && tokens[token].start <= j
                                     ? static_cast<DisplayColour>(tokens[token].kind)
                                     : DisplayColour::Text;
    if (c == U'\t') {
      // At tab width 4, a tab at column 2 takes 2 cells and one at column 4 takes 4. A wrapped row
      // may break after each of them.
      const std::uint64_t w = tab - column % tab;
      for (std::uint64_t k = 0; k < w; ++k) {
        if (options.whitespace) b.push(k == 0 ? U'\u2192' : U' ', DisplayColour::WhitespaceMark, true);
        else b.push(U' ', colour, true);
      }
      column += w;
    } else if (c == U' ' && options.whitespace) {
      b.push(U'\u00B7', DisplayColour::WhitespaceMark, true);
      ++column;
    } else if (c < 0x20) {
      // The control pictures start at U+2400 in code order, so 0x1B becomes U+241B. The tab was
      // handled above and does not reach this.
      b.push(0x2400 + c, DisplayColour::Warning, false);
      ++column;
    } else if (c >= 0x7F && c <= 0x9F) {
      b.push(U'\uFFFD', DisplayColour::Warning, false);
      ++column;
    } else {
      const std::uint32_t w = grid_width(c);
      b.push(c, colour, c == U' ', w);
      column += w;
    }
  }
  // Must come before the marks are pushed: it records where the content ends, and shown() counts
  // on it.
  line.columns.push_back(static_cast<std::uint32_t>(line.text.size()));
  if (line.cut) {
    // display_index_of relies on this order, space first and ellipsis second, to put the caret on
    // the ellipsis.
    b.push(U' ', DisplayColour::Faint, true);
    b.push(U'\u2026', DisplayColour::Faint, false);
  }
  if (options.line_endings && !terminator.empty()) {
    const std::string_view mark = end_mark(terminator);
    for (std::size_t p = 0; p < mark.size();) b.push(decode(mark, p), DisplayColour::WhitespaceMark, false);
  }
  if (line.runs.empty()) line.runs.push_back({0, 0, DisplayColour::Text});
  // Comes last because the rows cover the cut and line-ending marks as well.
  wrap_rows(line, b.blank, options.wrap_cells);
  return line;
}

std::string line_prefix(const doc::Document& document, std::uint64_t line, std::uint64_t max_chars) {
  const std::uint64_t start = doc::line_start_char(document, line);
  const std::uint64_t end = doc::line_end_char(document, line);
  return document.text.slice(start, std::min(end, start + max_chars));
}

DisplayLine display_line_of(const doc::Document& document, lang::HighlightCache& cache, const lang::LanguageDef& lang,
                            std::uint64_t line, bool highlight, const DisplayOptions& options) {
  const std::uint64_t length = doc::line_end_char(document, line) - doc::line_start_char(document, line);
  const bool tokenize = highlight && lang.id != "text";
  const std::string text = line_prefix(document, line, shown_char_limit + (tokenize ? token_lookahead : 0));
  std::vector<lang::Token> tokens;
  if (tokenize) {
    // The state the line starts in, which depends on the lines above, as inside a block comment.
    const lang::LineState entry = lang::highlight_cache(cache, lang, line, lang::document_line_source(document));
    tokens = lang::tokenize_line(lang, text, entry).tokens;
  }
  const std::string_view terminator = doc::line_terminator_at(document, line);
  return build_display_line(text, length, tokens, terminator, options);
}

std::uint64_t document_column_at_cell(const DisplayLine& line, const doc::Document& document,
                                      std::uint64_t line_index, std::uint32_t cell, std::uint64_t tab_width) {
  const std::uint64_t start = doc::line_start_char(document, line_index);
  const std::uint32_t shown_end = line.columns.back();
  const std::uint32_t end_cell = line.cell_of_display_index(shown_end);
  // Cells over the marks or beyond count on from the content's end: for "abc", cell 5 is 2 past
  // the end and gives column 5.
  if (cell >= end_cell) return doc::display_column(document, start + line.shown(), tab_width) + (cell - end_cell);
  // The display character drawn at the cell, and the document character it came from.
  const auto it = std::upper_bound(line.cell.begin(), line.cell.begin() + shown_end, cell);
  // The subtraction cannot go below zero: the first cell is 0, and a line without shown characters
  // has returned above.
  const auto index = static_cast<std::uint32_t>(it - line.cell.begin()) - 1;
  const auto after = std::upper_bound(line.columns.begin(), line.columns.end(), index);
  const auto offset = static_cast<std::uint64_t>(after - line.columns.begin()) - 1;
  // Keeps the place inside a wide character or tab: for "\tb" at tab width 4, cell 2 belongs to
  // the tab at offset 0, which begins at cell 0, so the result is column 0 plus 2.
  const std::uint32_t char_cell = line.cell[line.columns[offset]];
  return doc::display_column(document, start + offset, tab_width) + (cell - char_cell);
}

}  // namespace penwright::view
