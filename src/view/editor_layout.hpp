// The editor pane's per-frame geometry and its laid-out rows: metrics, the row layout, and the
// conversions between points and document positions that painting and the pointer share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brisa-ui/galley.hpp"
#include "doc/document.hpp"
#include "editor/view_state.hpp"
#include "lang/highlight_cache.hpp"
#include "lang/language.hpp"
#include "view/line_display.hpp"
#include "view/theme.hpp"
#include "view/view_options.hpp"

struct ImFont;

namespace penwright::view {

// One visible line: its display text, laid out on the grid into a galley.
struct LineLayout {
  DisplayLine display;  // `display.columns` maps line offsets to display indices
  std::shared_ptr<const brisa::ui::Galley> galley;
  std::uint64_t line = 0;
  float top = 0;            // screen y of the line's first row, set by the row layout
  float extra_spacing = 0;  // (line spacing - 1) x row height

  const std::vector<std::uint32_t>& columns() const { return display.columns; }
  float pitch(float row_height) const { return std::max(row_height, galley->height) + extra_spacing; }
  // The caret rectangle before line offset `offset`, relative to the galley; offsets past the cut
  // sit on the cut mark.
  brisa::ui::Rect caret_rect_of(std::uint64_t offset, float char_width) const;
};

struct EditorLayout {
  brisa::ui::Rect rect;  // snapped to 1/32 point
  float font_size = 14;
  float char_width = 8;
  float row_height = 17;
  float gutter_width = 0;
  float fold_margin = 0;
  float text_left = 0, text_top = 0, text_right = 0, text_bottom = 0;
  brisa::ui::Rect scrollbar;                    // the last 10 points of the rect
  std::optional<brisa::ui::Rect> document_map;  // 72 points left of the scroll bar
  float scrolled_origin = 0;
  float unscrolled_origin = 0;
  std::optional<float> pin_x;  // columns left of it stay put while the rest scrolls
  std::uint32_t visible_rows = 1;
  std::uint32_t page_rows = 1;
  float wrap_width = 0;  // 0: no wrapping
  std::vector<LineLayout> rows;

  // The origin text at screen x is measured from.
  float origin_at(float x) const { return pin_x && x < *pin_x ? unscrolled_origin : scrolled_origin; }
};

// The metrics of a frame: `m_width` and `m_height` are the size of "M" in the editor font.
EditorLayout editor_metrics(brisa::ui::Rect rect, float m_width, float m_height, std::uint64_t line_count,
                            const ViewOptions& options, const editor::EditorView& view);

// What the row layout needs besides the layout itself.
struct RowContext {
  const doc::Document& document;
  lang::HighlightCache& cache;
  const lang::LanguageDef& language;
  const ViewOptions& options;
  const ThemePalette& palette;
  const ImFont* font = nullptr;  // the editor font; only its glyph advances are not used
  std::uint64_t tab_width = 4;
};

// One line's display text laid out at the frame's font size, wrapped when wrapping is on.
LineLayout line_display_text(const RowContext& ctx, const EditorLayout& layout, std::uint64_t line);
// The visible lines from floor(scroll_row), skipping folded ones, until the text bottom is passed.
std::vector<LineLayout> layout_rows(const RowContext& ctx, const EditorLayout& layout, const editor::EditorView& view);

// Pointer conversions of the mouse handling.
std::uint64_t position_at_point(const EditorLayout& layout, const doc::Document& document, float x, float y);
std::uint64_t line_at_y(const EditorLayout& layout, float y);
// The row whose band extends below y, else the last one; null without rows.
const LineLayout* row_at_y(const EditorLayout& layout, float y);
// The grid cell under x, at least 0, halves away from zero.
std::uint32_t cell_at_x(const EditorLayout& layout, float x);
const LineLayout* row_of_line(const EditorLayout& layout, std::uint64_t line);

// Points per line in the document map, min(height / lines, 2); painting and clicks share it, so the
// map's bottom reaches the last line however long the document.
float document_map_scale(float height, std::uint64_t line_count);

}  // namespace penwright::view
