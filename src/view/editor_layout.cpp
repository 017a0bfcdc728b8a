// Editor metrics, row layout on the monospace grid, and point-to-position conversions.
#include "view/editor_layout.hpp"

#include <algorithm>
#include <cmath>

#include "view/theme_ui.hpp"

namespace penwright::view {

namespace ui = brisa::ui;

namespace {

// Rounds to the nearest 1/32, with halves going away from zero: 10.02 becomes 321 / 32 = 10.03125.
// A divisor that is a power of two leaves a value a float holds exactly.
float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

// Counts divisions by ten until one digit is left, so 0 gives 1 and 1234 gives 4.
std::uint32_t decimal_digits(std::uint64_t n) {
  std::uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// A colour outside the three named cases is read as a token kind of the same numeric value, so the
// two enums have to keep their numbering in step.
Rgba role_colour(const ThemePalette& p, DisplayColour c) {
  switch (c) {
    case DisplayColour::Faint: return p.faint_text;
    case DisplayColour::Warning: return p.warning_text;
    case DisplayColour::WhitespaceMark: return p.whitespace_mark;
    default: return syntax_colour(p, static_cast<lang::TokenKind>(c));
  }
}

// The galley of a display line: every character at its grid cell, so a fallback glyph never moves
// the columns after it.
ui::Galley grid_galley(const DisplayLine& line, float font_size, float char_width, const ThemePalette& palette) {
  ui::Galley g;
  g.font_size = font_size;
  g.char_count = static_cast<std::uint32_t>(line.text.size());
  // The colours are converted once per line and then indexed by a run's colour, so the table must
  // be long enough for the highest colour a run can hold.
  std::uint32_t colours[12];
  for (std::uint8_t k = 0; k < 12; ++k) colours[k] = to_imgui_colour(role_colour(palette, static_cast<DisplayColour>(k)));
  // Carried over from row to row without a reset: characters are visited in rising order, so the
  // search for the covering run moves forward only. The last run also serves characters past its
  // end.
  std::size_t run = 0;
  for (const DisplayRow& r : line.rows) {
    ui::GalleyRow row;
    // The row is not yet in the list, so the list's size is its index: at font size 14 the third
    // row starts at 28. Wrapped rows are spaced by the font size, not by the layout's row height.
    row.y = static_cast<float>(g.rows.size()) * font_size;
    row.height = font_size;
    row.first_char = r.first;
    row.end_char = r.end;
    row.width = static_cast<float>(r.cells) * char_width;
    row.glyphs.reserve(r.end - r.first);
    for (std::uint32_t i = r.first; i < r.end; ++i) {
      while (run + 1 < line.runs.size() && line.runs[run].end <= i) ++run;
      // Subtracting the row's first cell starts a wrapped row at x 0 again: cell 83 in a row that
      // begins at cell 80 lies at 24 when cells are 8 wide.
      row.glyphs.push_back({i, line.text[i], static_cast<float>(line.cell[i] - r.first_cell) * char_width,
                            static_cast<float>(line.width[i]) * char_width,
                            colours[static_cast<std::uint8_t>(line.runs[run].colour)]});
    }
    g.width = std::max(g.width, row.width);
    g.rows.push_back(std::move(row));
  }
  g.height = static_cast<float>(g.rows.size()) * font_size;
  return g;
}

}  // namespace

// The offset counts from the line's start and is first turned into a display index. Callers add
// the text origin and the row's top to get screen coordinates.
ui::Rect LineLayout::caret_rect_of(std::uint64_t offset, float char_width) const {
  return ui::caret_rect(*galley, display.display_index_of(offset), char_width);
}

// Works from the outside in: gutter, then text edges, then origins and row counts, each built on
// the values before it. The rows stay empty here; layout_rows produces them from the finished
// metrics.
EditorLayout editor_metrics(ui::Rect rect, float m_width, float m_height, std::uint64_t line_count,
                            const ViewOptions& options, const editor::EditorView& view) {
  EditorLayout l;
  l.rect = {snap(rect.x0), snap(rect.y0), snap(rect.x1), snap(rect.y1)};
  l.font_size = options.font_size;
  // Later code divides by the cell width, so it must not reach zero.
  l.char_width = std::max(m_width, 1.0f);
  l.row_height = std::round(std::max(1.2f * options.font_size, m_height));
  l.fold_margin = options.folding ? 12.0f : 0.0f;
  // Room for at least three digits keeps the text from shifting while a short document grows. With
  // 1,000 lines, 8-point cells and folding on, the width is 4 * 8 + 18 + 12 = 62.
  l.gutter_width =
      (options.line_numbers ? static_cast<float>(std::max(decimal_digits(line_count), 3u)) * l.char_width + 18 : 12) +
      l.fold_margin;
  l.text_left = l.rect.x0 + l.gutter_width;
  l.text_top = l.rect.y0 + (options.ruler ? l.row_height : 0);
  l.text_right = l.rect.x1 - 10 - (options.document_map ? 72 : 0);
  l.text_bottom = l.rect.y1;
  l.scrollbar = {l.rect.x1 - 10, l.rect.y0, l.rect.x1, l.rect.y1};
  if (options.document_map) l.document_map = ui::Rect{l.rect.x1 - 82, l.rect.y0, l.rect.x1 - 10, l.rect.y1};
  l.unscrolled_origin = l.text_left + 6;
  l.scrolled_origin = l.unscrolled_origin - view.scroll_x;
  // Pinning needs a horizontal scroll, since at scroll 0 both origins are equal. The guide is
  // tested before it is dereferenced.
  if (options.pin_columns && options.column_guide && !options.word_wrap && view.scroll_x > 0)
    l.pin_x = l.unscrolled_origin + static_cast<float>(*options.column_guide) * l.char_width;
  // A pane lower than one row still reports one row. A page is one row shorter than the view when
  // there is more than one, so 30 visible rows give a page of 29.
  l.visible_rows = static_cast<std::uint32_t>(
      std::max(1.0f, std::floor((l.text_bottom - l.text_top) / l.row_height)));
  l.page_rows = std::max(1u, l.visible_rows - 1);
  // Eight cells is the least width, which keeps the value positive in a narrow pane; zero would
  // mean no wrapping. A text area 600 wide with 8-point cells gives 600 - 12 - 8 = 580.
  if (options.word_wrap) l.wrap_width = std::max(l.text_right - l.text_left - 12 - l.char_width, 8 * l.char_width);
  return l;
}

LineLayout line_display_text(const RowContext& ctx, const EditorLayout& layout, std::uint64_t line) {
  DisplayOptions d;
  d.tab_width = ctx.tab_width;
  d.whitespace = ctx.options.whitespace;
  d.line_endings = ctx.options.line_endings;
  // Wrapping counts whole cells, so a width of 580 with 8-point cells gives 72. Without wrapping,
  // wrap_cells keeps its default.
  if (layout.wrap_width > 0)
    d.wrap_cells = std::max(1u, static_cast<std::uint32_t>(std::floor(layout.wrap_width / layout.char_width)));
  LineLayout row;
  row.display = display_line_of(ctx.document, ctx.cache, ctx.language, line, ctx.options.syntax_highlighting, d);
  row.galley = std::make_shared<const ui::Galley>(grid_galley(row.display, layout.font_size, layout.char_width, ctx.palette));
  row.line = line;
  // A spacing below 1 adds nothing, so lines cannot overlap; 1.5 with a row height of 17 adds 8.5
  // below the line.
  row.extra_spacing = std::max(0.0f, ctx.options.line_spacing - 1.0f) * layout.row_height;
  return row;
}

std::vector<LineLayout> layout_rows(const RowContext& ctx, const EditorLayout& layout, const editor::EditorView& view) {
  std::vector<LineLayout> rows;
  const std::uint64_t count = doc::line_count(ctx.document);
  // The scroll position is raised to 0 before the cast because converting a negative float to an
  // unsigned type is undefined. The subtraction relies on a document having at least one line.
  std::uint64_t line = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(view.scroll_row, 0.0f)), count - 1);
  if (const editor::Fold* f = editor::fold_hiding(view, line)) line = f->start;
  float y = layout.text_top;
  // The fraction of the scroll position moves the first row up: row 10.25 at height 16 starts 4
  // points above the text top. With wrapping the first line starts exactly at the top.
  if (layout.wrap_width <= 0) y -= (view.scroll_row - std::floor(view.scroll_row)) * layout.row_height;
  while (true) {
    LineLayout row = line_display_text(ctx, layout, line);
    row.top = y;
    y += row.pitch(layout.row_height);
    rows.push_back(std::move(row));
    // Tested after the row is stored, so the result holds at least one row even in a pane without
    // height.
    if (y > layout.text_bottom) break;
    const auto next = editor::next_visible_line(view, line, count);
    if (!next) break;
    line = *next;
  }
  return rows;
}

// A y above the rows yields the first one. The pointer refers into layout.rows and is valid only
// until those rows are replaced.
const LineLayout* row_at_y(const EditorLayout& layout, float y) {
  if (layout.rows.empty()) return nullptr;
  for (const LineLayout& row : layout.rows)
    if (row.top + row.pitch(layout.row_height) > y) return &row;
  return &layout.rows.back();
}

// Null when the line is not laid out, because it is scrolled away or folded, so callers have to
// test the result.
const LineLayout* row_of_line(const EditorLayout& layout, std::uint64_t line) {
  for (const LineLayout& row : layout.rows)
    if (row.line == line) return &row;
  return nullptr;
}

// With a height of 600, 200 lines would give 3 and are held to 2, while 1,200 lines give 0.5. An
// empty count is treated as one line to avoid dividing by zero.
float document_map_scale(float height, std::uint64_t line_count) {
  return std::min(height / static_cast<float>(std::max<std::uint64_t>(line_count, 1)), 2.0f);
}

std::uint64_t line_at_y(const EditorLayout& layout, float y) {
  const LineLayout* row = row_at_y(layout, y);
  return row ? row->line : 0;
}

// Rounding picks the nearer cell edge, as a caret does: a point 60 percent into cell 4 gives 5.
std::uint32_t cell_at_x(const EditorLayout& layout, float x) {
  const float cells = std::round((x - layout.origin_at(x)) / layout.char_width);
  return cells <= 0 ? 0 : static_cast<std::uint32_t>(cells);
}

std::uint64_t position_at_point(const EditorLayout& layout, const doc::Document& document, float x, float y) {
  const LineLayout* row = row_at_y(layout, y);
  if (!row) return doc::char_count(document);
  // Above the first row the result is the start of the line before it, which lets an upward drag
  // reach past the laid-out text.
  if (y < layout.rows.front().top && row->line > 0) return doc::line_start_char(document, row->line - 1);
  const float gx = x - layout.origin_at(x);
  // Spacing below a line is outside its galley, so y is held inside and a click there hits the
  // last wrapped row.
  const float gy = std::clamp(y - row->top, 0.0f, std::max(0.0f, row->galley->height - 1));
  const std::uint32_t index = ui::char_at_point(*row->galley, gx, gy);
  const std::uint64_t offset = row->display.offset_of_display_index(index);
  const std::uint64_t start = doc::line_start_char(document, row->line);
  // The display can hold marks past the line's own text; the limit keeps the result from landing
  // inside or after the line break.
  return std::min(start + offset, doc::line_end_char(document, row->line));
}

}  // namespace penwright::view
