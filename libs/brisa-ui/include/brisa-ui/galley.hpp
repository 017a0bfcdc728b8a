// Galleys: text laid out once into rows of glyphs with their colours and x positions, then measured,
// hit-tested and painted. Positions are in points from the galley's top-left corner; text positions
// are character (scalar) indices into the laid-out text.
#pragma once

#include "brisa-ui/rect.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImDrawList;

namespace brisa::ui {

// Characters [start, end) drawn in `colour` (straight alpha, Dear ImGui's 0xAABBGGRR).
struct ColourRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t colour = 0;
};

struct GalleyGlyph {
  std::uint32_t char_index = 0;
  char32_t c = 0;
  float x = 0;
  float advance = 0;
  std::uint32_t colour = 0;
};

struct GalleyRow {
  float y = 0;
  float height = 0;
  float width = 0;
  std::uint32_t first_char = 0;  // first character of the row
  std::uint32_t end_char = 0;    // one past its last, the line feed that ends it included
  bool ends_with_newline = false;
  std::vector<GalleyGlyph> glyphs;  // the line feed has no glyph
};

struct Galley {
  std::vector<GalleyRow> rows;  // never empty: an empty text has one empty row
  float width = 0;
  float height = 0;
  float font_size = 0;
  std::uint32_t char_count = 0;
  bool overflowed = false;  // rows were left out by a row limit
};

// Lays `text` (UTF-8) out in `font` at `size` points. A line feed ends a row. With `wrap_width` > 0 a
// row that would grow past it breaks after its last blank, or before the glyph that does not fit
// when the row has no blank; a row always holds at least one glyph. Characters outside every run
// take `default_colour`. With `max_rows` > 0 the rows after the first `max_rows` are left out; when
// any were, or the last row shown is wider than `wrap_width` (a lone glyph), that row runs on with the
// rest of its line, cut at any character so that it and the overflow mark fit `wrap_width` (when
// set), and ends with the mark in its last glyph's colour.
Galley layout_galley(const ImFont& font, float size, std::string_view text, std::uint32_t default_colour,
                     std::span<const ColourRun> runs = {}, float wrap_width = 0, std::uint32_t max_rows = 0,
                     std::string_view overflow_mark = "\u2026");

// The row that holds the caret before `char_index` (clamped to the text); at a wrap the caret
// belongs to the following row.
std::size_t row_of_char(const Galley& galley, std::uint32_t char_index);
// The caret's rectangle before `char_index`: `width` wide, as high as its row.
Rect caret_rect(const Galley& galley, std::uint32_t char_index, float width = 1.0f);
// The character boundary nearest to the point: rows by y (clamped to the first and last row), then
// the boundary whose x is nearest within the row.
std::uint32_t char_at_point(const Galley& galley, float x, float y);

void paint_galley(ImDrawList& draw_list, const ImFont& font, float x, float y, const Galley& galley);

// The laid-out width of each text in `font` at `size` (no wrapping) plus `padding`: the widths of a
// row of labelled tabs or buttons.
std::vector<float> measure_label_widths(std::span<const std::string> texts, const ImFont& font, float size,
                                        float padding);

// Styled galleys: one text made of runs, each with its own font, size, colour and optional
// background, wrapped across the runs as one paragraph. Rows are as high as their largest run;
// glyphs sit on the row's bottom.
struct StyledRun {
  std::string_view text;
  const ImFont* font = nullptr;
  float size = 13;
  std::uint32_t colour = 0;
  std::uint32_t background = 0;  // 0: none
};

struct StyledGlyph {
  char32_t c = 0;
  float x = 0;
  float advance = 0;
  std::uint32_t run = 0;  // index into StyledGalley::styles
};

struct StyledRow {
  float y = 0;
  float height = 0;
  std::vector<StyledGlyph> glyphs;
};

struct StyledGalley {
  struct Style {
    const ImFont* font = nullptr;
    float size = 0;
    std::uint32_t colour = 0;
    std::uint32_t background = 0;
  };
  std::vector<Style> styles;
  std::vector<StyledRow> rows;  // never empty
  float width = 0;
  float height = 0;
};

StyledGalley layout_styled_galley(std::span<const StyledRun> runs, float wrap_width = 0);
void paint_styled_galley(ImDrawList& draw_list, float x, float y, const StyledGalley& galley);

}  // namespace brisa::ui
