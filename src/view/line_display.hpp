// Line display text: what one document line shows (tabs expanded, control pictures, whitespace and
// line-ending marks, the cut of very long lines), with colours by role and the rows of word wrap,
// placed on a grid of monospace cells. No toolkit: the widget turns it into a galley.
//
// Grid: a wide or fullwidth character takes 2 cells, every other display character 1 (zero-width
// ones included), so a fallback glyph never shifts later columns. These cells are what is drawn and
// hit-tested; the document model's display columns (clusters, tabs) are what column selections and
// goal columns keep. Where a line holds zero-width characters the two differ, and the widget converts
// through `document_column_at_cell`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "lang/highlight_cache.hpp"
#include "lang/language.hpp"
#include "lang/tokenizer.hpp"

namespace penwright::view {

// Only this many characters of a line are shown; the rest is replaced by a cut mark.
inline constexpr std::uint64_t shown_char_limit = 20000;

// Colour roles; the first nine equal the TokenKind values, so a token's kind is its role.
enum class DisplayColour : std::uint8_t {
  Text = 0,
  Keyword,
  Type,
  String,
  Comment,
  Number,
  Tag,
  Attribute,
  Punctuation,
  Faint,           // the cut mark
  Warning,         // control pictures and replacement characters
  WhitespaceMark,  // whitespace and line-ending marks
};

struct DisplayRun {
  std::uint32_t start = 0;  // display characters [start, end)
  std::uint32_t end = 0;
  DisplayColour colour = DisplayColour::Text;
  friend bool operator==(const DisplayRun&, const DisplayRun&) = default;
};

// One wrapped row: display characters [first, end), starting at grid cell `first_cell` of the line.
struct DisplayRow {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::uint32_t first_cell = 0;
  std::uint32_t cells = 0;
  friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

struct DisplayLine {
  std::u32string text;                // the display characters
  std::vector<std::uint32_t> cell;    // grid cell of each display character, from the line's start
  std::vector<std::uint8_t> width;    // cells of each display character (1 or 2)
  std::vector<DisplayRun> runs;       // consecutive, covering the text; equal neighbours merged
  // For each shown document character, the display index of its first display character; one
  // more entry holds the display length of the shown characters (before the cut and end marks).
  std::vector<std::uint32_t> columns;
  std::vector<DisplayRow> rows;       // never empty: an empty text has one empty row
  std::uint64_t length = 0;           // characters of the line's content, shown or not
  bool cut = false;                   // more than shown_char_limit characters

  std::uint64_t shown() const { return columns.size() - 1; }
  // The display index a line offset is drawn at; offsets past the cut sit on the cut mark.
  std::uint32_t display_index_of(std::uint64_t offset) const;
  // The line offset for a display index: the first shown character whose entry reaches it.
  std::uint64_t offset_of_display_index(std::uint32_t index) const;
  // The grid cell where display index `index` begins (the text's end for the length).
  std::uint32_t cell_of_display_index(std::uint32_t index) const;
};

struct DisplayOptions {
  std::uint64_t tab_width = 4;  // 0 counts as 1
  bool whitespace = false;
  bool line_endings = false;
  std::optional<std::uint32_t> wrap_cells;  // none: no wrapping
};

// Cells a character takes on the grid: 2 for East Asian wide and fullwidth characters, else 1.
std::uint32_t grid_width(char32_t c);

// The display form of one line from its shown text (at most shown_char_limit characters, UTF-8),
// its full length in characters, the tokens of the shown text (empty: no highlighting) and its
// terminator ("" for none).
DisplayLine build_display_line(std::string_view shown_text, std::uint64_t length, std::span<const lang::Token> tokens,
                               std::string_view terminator, const DisplayOptions& options);

// The same for line `line` of a document. With highlighting, the entry state comes from the cache
// and only the shown part (plus a little look-ahead) is tokenized, so a huge line costs no more than
// its first characters.
DisplayLine display_line_of(const doc::Document& document, lang::HighlightCache& cache, const lang::LanguageDef& lang,
                            std::uint64_t line, bool highlight, const DisplayOptions& options);

// At most `max_chars` characters of a line's content, read without copying the rest.
std::string line_prefix(const doc::Document& document, std::uint64_t line, std::uint64_t max_chars);

// The document display column under grid cell `cell`: the column of the character drawn there, or
// past the content's end its width plus the extra cells.
std::uint64_t document_column_at_cell(const DisplayLine& line, const doc::Document& document,
                                      std::uint64_t line_index, std::uint32_t cell, std::uint64_t tab_width);

}  // namespace penwright::view
