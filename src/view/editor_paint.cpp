// Painting one editor pane: background, gutter, rows (band, page breaks, matches, selections, guide,
// text, fold badges, carets), ruler, document map, scroll bar, focus frame, accessibility, cursor.
//
// Index
//   [SECTION] Ranges       paint_range_rects and the binary searches into sorted range lists
//   [SECTION] Rows         the text layers of one row, and its gutter
//   [SECTION] Strips       ruler, document map, scroll bar
//   [SECTION] Entry        paint_editor_lines
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "brisa-ui/font_install.hpp"
#include "doc/utf8_text.hpp"
#include "editor/char_class.hpp"
#include "view/editor_frame.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::view {

namespace ui = brisa::ui;

namespace {

std::uint32_t col(Rgba c) { return to_imgui_colour(c); }

// Every channel times the factor, to the nearest whole value: the palettes are premultiplied.
Rgba scaled(Rgba c, float factor) {
  // The factor must lie between 0 and 1, or the result could leave the 8-bit range: 0.6 turns 255
  // into 153. Alpha is scaled with the colours, so the result stays premultiplied and becomes more
  // transparent.
  const auto s = [factor](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * factor)); };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// [SECTION] Ranges

// The first range of a list sorted by start and not overlapping (so also sorted by end) whose end
// reaches `from`.
template <class List, class End>
std::size_t first_reaching(const List& list, std::uint64_t from, End end_of) {
  // An end equal to `from` counts as reaching it, so a bare caret at the start of a line is found.
  // If no range reaches that far, the result is the list's size and the callers' loops do not run.
  const auto it = std::partition_point(list.begin(), list.end(), [&](const auto& r) { return end_of(r) < from; });
  return static_cast<std::size_t>(it - list.begin());
}

// A horizontal origin and the screen area it applies to. A frame uses one layer, or two when
// columns are pinned, and text is drawn once per layer with the clip choosing the visible part.
struct Layer {
  float origin = 0;
  ui::Rect clip;
};

// Only the glyphs inside the layer: a cut line still holds 20,000 of them, more than one draw list's
// 16-bit vertex indices can reach.
void paint_visible_glyphs(ImDrawList& dl, const ImFont& font, const Layer& layer, float top, const ui::Galley& g) {
  for (const ui::GalleyRow& row : g.rows) {
    // Wrapped rows that lie outside the clip are skipped before their glyphs are looked at.
    if (top + row.y + row.height < layer.clip.y0 || top + row.y > layer.clip.y1) continue;
    // The clip's left edge is moved into galley coordinates so that it can be compared with glyph
    // positions. The binary search relies on glyphs standing in order of x within a row.
    const float left = layer.clip.x0 - layer.origin;
    auto it = std::partition_point(row.glyphs.begin(), row.glyphs.end(),
                                   [left](const ui::GalleyGlyph& glyph) { return glyph.x + glyph.advance < left; });
    for (; it != row.glyphs.end() && layer.origin + it->x <= layer.clip.x1; ++it) {
      if (it->c == U' ') continue;
      brisa::ui::note_missing_glyph(font, it->c, it + 1 != row.glyphs.end() ? (it + 1)->c : 0);
      // The position comes from the grid and not from the font's own advance, so a glyph of
      // unusual width does not push the next one aside.
      font.RenderChar(&dl, g.font_size, ImVec2(layer.origin + it->x, top + row.y), it->colour,
                      static_cast<ImWchar>(it->c));
    }
  }
}

// Line offsets [start, end) of `row` as rectangles over the wrapped rows they touch.
void paint_range_rects(ImDrawList& dl, const Layer& layer, const LineLayout& row, std::uint64_t start,
                       std::uint64_t end, std::uint32_t colour, float extra) {
  // An empty range is still painted when `extra` is set, which is how a selected empty line
  // becomes visible.
  if (start == end && extra <= 0) return;
  const ui::Galley& g = *row.galley;
  const std::uint32_t a = row.display.display_index_of(start);
  const std::uint32_t b = row.display.display_index_of(end);
  // A range can cross several wrapped rows. In rows of 80 single cells, 70 to 170 paints the end
  // of the first row, the whole second row and the first ten cells of the third.
  const std::size_t first = ui::row_of_char(g, a);
  const std::size_t last = ui::row_of_char(g, b);
  for (std::size_t r = first; r <= last; ++r) {
    const ui::GalleyRow& gr = g.rows[r];
    const float x0 = r == first ? ui::caret_rect(g, a).x0 : 0;
    float x1 = r == last ? ui::caret_rect(g, b).x0 : gr.width;
    // The extra width stands for the line break, so it goes on the line's last wrapped row and not
    // on the others.
    if (r + 1 == g.rows.size()) x1 += extra;
    // At least one point wide, so a range that ends right at the start of a wrapped row does not
    // vanish there.
    x1 = std::max(x1, x0 + 1);
    dl.AddRectFilled({layer.origin + x0, row.top + gr.y}, {layer.origin + x1, row.top + gr.y + gr.height}, colour, 2);
  }
}

// [SECTION] Rows

struct RowPaint {
  // What the row painters share during one frame. It holds references, so it must not outlive the
  // frame, the draw list or the palette.
  EditorFrame& f;
  ImDrawList& dl;
  const ThemePalette& p;
  bool focused;
  bool any_selection;
  // False without focus and in the dark half of the blink.
  bool carets_visible;
  // Empty when there is no pointer, in which case no fold arrow is shown as hovered.
  std::optional<std::pair<float, float>> pointer;
};

// Draws from back to front: current-line band, page break, matches, selections, guide, text, fold
// badges and carets. Changing the order would let a fill cover the text. Positions are screen
// coordinates made from the layer's origin.
void paint_text_layer(RowPaint& rp, const Layer& layer, const LineLayout& row) {
  EditorFrame& f = rp.f;
  const EditorLayout& l = f.layout;
  const doc::Document& d = f.document;
  const float pitch = row.pitch(l.row_height);
  // Three document positions describe the line: its start, the end of its text, and the end of its
  // line break. A line of 5 characters starting at 100 and ending in CR LF has 100, 105 and 107; a
  // last line without a break has the latter two equal.
  const std::uint64_t ls = doc::line_start_char(d, row.line);
  const std::uint64_t le = doc::line_end_char(d, row.line);
  const std::uint64_t lt = le + doc::line_terminator_at(d, row.line).size();
  const auto& sels = f.view.selections;
  const auto sel_end = [](const editor::Selection& s) { return std::max(s.anchor, s.head); };
  const std::size_t first_sel = first_reaching(sels, ls, sel_end);
  // Visits the carets of this line. The walk goes as far as the line break, but a head at the
  // start of the next line is left to that line. Stopping early relies on the selections being
  // sorted by start.
  const auto heads_here = [&](auto&& fn) {
    for (std::size_t i = first_sel; i < sels.size() && std::min(sels[i].anchor, sels[i].head) <= lt; ++i)
      if (sels[i].head >= ls && sels[i].head <= le) fn(i);
  };
  bool holds_head = false;
  heads_here([&](std::size_t) { holds_head = true; });
  rp.dl.PushClipRect({layer.clip.x0, layer.clip.y0}, {layer.clip.x1, layer.clip.y1}, true);
  // The band gives way to a selection and to a pane without focus. It covers the whole pitch,
  // spacing included, so no gap shows below the text.
  if (f.options.highlight_current_line && rp.focused && !rp.any_selection && holds_head)
    rp.dl.AddRectFilled({l.text_left, row.top}, {l.text_right, row.top + pitch}, col(rp.p.current_line));
  // U+240C is the visible symbol for a form feed; the rule is drawn along the top of the line that
  // displays it.
  if (f.options.page_breaks && row.display.text.find(U'\u240C') != std::u32string::npos)
    rp.dl.AddLine({l.text_left, row.top}, {l.text_right, row.top}, col(rp.p.accent_border), 1);
  const auto& ranges = f.highlight_ranges;
  // Ranges are cut to the line and made relative to its start: a match from 95 to 103 on a line
  // from 100 to 105 paints offsets 0 to 3.
  for (std::size_t i = first_reaching(ranges, ls, [](const editor::CharRange& r) { return r.end; });
       i < ranges.size() && ranges[i].start <= le; ++i)
    paint_range_rects(rp.dl, layer, row, std::max(ranges[i].start, ls) - ls, std::min(ranges[i].end, le) - ls,
                      col(rp.p.match_highlight), 0);
  for (std::size_t i = first_sel; i < sels.size() && std::min(sels[i].anchor, sels[i].head) <= lt; ++i) {
    const std::uint64_t a = std::min(sels[i].anchor, sels[i].head), b = sel_end(sels[i]);
    // A selection that starts on the next line (a == lt) does not hold this line's break.
    if (a == b || a > le) continue;
    // A selection that runs past the text shows its line break as a strip of 0.6 cells, 4.8 points
    // at a width of 8. A line without a break gets none.
    const float extra = b > le && lt > le ? 0.6f * l.char_width : 0;
    paint_range_rects(rp.dl, layer, row, std::max(a, ls) - ls, std::min(b, le) - ls, col(rp.p.text_selection), extra);
  }
  if (f.options.column_guide) {
    const float x = layer.origin + static_cast<float>(*f.options.column_guide) * l.char_width;
    rp.dl.AddLine({x, row.top}, {x, row.top + pitch}, col(rp.p.separator), 1);
  }
  paint_visible_glyphs(rp.dl, *f.font, layer, row.top, *row.galley);
  // Reading the last row requires that the galley has at least one, for an empty line too.
  const ui::GalleyRow& last = row.galley->rows.back();
  for (const editor::Fold& fold : f.view.folds) {
    if (fold.start != row.line) continue;
    const std::string badge = fmt::format(" \u22EF {} lines ", fold.end - row.line);
    const float size = 0.78f * l.font_size;
    const ImFont* font = fonts::proportional();
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, badge.c_str());
    // The badge follows the last wrapped row with a gap of one cell, and is smaller than the text,
    // so it is centred on that row.
    const float bx = layer.origin + last.width + l.char_width;
    const float by = row.top + last.y + (last.height - ts.y) / 2;
    rp.dl.AddRectFilled({bx - 1, by - 1}, {bx + ts.x + 1, by + ts.y + 1}, col(rp.p.selection_fill), 4);
    rp.dl.AddText(font, size, {bx, by}, col(rp.p.weak_text), badge.c_str());
  }
  if (rp.carets_visible) {
    const std::size_t primary = editor::primary_index(f.view);
    heads_here([&](std::size_t i) {
      ui::Rect r = row.caret_rect_of(sels[i].head - ls, l.char_width);
      // A galley row is only as high as the font size, so the caret is stretched to the full row
      // height.
      r.y1 = std::max(r.y1, r.y0 + l.row_height);
      const std::uint32_t c = col(i == primary ? rp.p.caret_color : rp.p.accent);
      const float x = layer.origin + r.x0;
      // Overwrite mode draws a bar one cell wide under the character instead of a vertical line
      // before it.
      if (f.view.overwrite) {
        rp.dl.AddRectFilled({x, row.top + r.y1 - 2}, {x + l.char_width, row.top + r.y1}, c);
      } else {
        rp.dl.AddLine({x, row.top + r.y0 + 1}, {x, row.top + r.y1 - 1}, c, 2);
      }
    });
  }
  // Balances the push above. A return placed between the two would leave the clip on the stack for
  // the rows that follow.
  rp.dl.PopClipRect();
}

void paint_gutter_row(RowPaint& rp, const LineLayout& row) {
  EditorFrame& f = rp.f;
  const EditorLayout& l = f.layout;
  const doc::Document& d = f.document;
  const float pitch = row.pitch(l.row_height);
  const ui::GalleyRow& first = row.galley->rows.front();
  // The number, bookmark and fold arrow line up with the first wrapped row, not with the middle of
  // a wrapped line. A row without height falls back to the layout's row height.
  const float centre = row.top + first.y + (first.height > 0 ? first.height : l.row_height) / 2;
  const float right = l.rect.x0 + l.gutter_width;
  if (f.options.line_numbers) {
    const std::uint64_t ls = doc::line_start_char(d, row.line), le = doc::line_end_char(d, row.line);
    const auto& sels = f.view.selections;
    bool head = false;
    // The limit past the line's end merely stops the walk; the test on the head decides whether
    // the line holds a caret and its number is drawn stronger.
    for (std::size_t i = first_reaching(sels, ls, [](const auto& s) { return std::max(s.anchor, s.head); });
         i < sels.size() && std::min(sels[i].anchor, sels[i].head) <= le + 2 && !head; ++i)
      head = sels[i].head >= ls && sels[i].head <= le;
    const std::string number = fmt::format("{}", row.line + 1);
    const float size = 0.86f * l.font_size;
    const ImVec2 ts = f.font->CalcTextSizeA(size, FLT_MAX, 0, number.c_str());
    // Right-aligned by subtracting the measured width, so numbers of different length end at the
    // same x, left of the fold margin.
    rp.dl.AddText(f.font, size, {right - 6 - l.fold_margin - ts.x, centre - ts.y / 2},
                  col(head ? rp.p.weak_text : rp.p.line_number), number.c_str());
  }
  if (d.bookmarks.contains(row.line)) rp.dl.AddCircleFilled({l.rect.x0 + 7, centre}, 3.5f, col(rp.p.accent));
  if (f.options.change_marks && row.top + pitch > l.rect.y0) {
    // Unsaved changes take precedence over saved ones when a line is in both sets, and a line in
    // neither has no mark.
    const Rgba* mark = d.modified_lines.contains(row.line) ? &rp.p.warning_text
                       : d.saved_lines.contains(row.line)  ? &rp.p.success_text
                                                           : nullptr;
    if (mark) rp.dl.AddRectFilled({right - 3, std::max(row.top, l.rect.y0)}, {right - 1, row.top + pitch}, col(*mark));
  }
  if (!f.options.folding) return;
  const float c = right - l.fold_margin / 2 - 2;
  const bool folded = std::any_of(f.view.folds.begin(), f.view.folds.end(),
                                  [&](const editor::Fold& fold) { return fold.start == row.line; });
  // A folded line has an arrow pointing right, a foldable one an arrow pointing down, and other
  // lines none. Testing the folds first spares the lookup for lines already folded.
  if (folded) {
    rp.dl.AddTriangleFilled({c - 2.1f, centre - 3.5f}, {c + 2.8f, centre}, {c - 2.1f, centre + 3.5f}, col(rp.p.accent));
  } else if (cached_fold_end(f, row.line)) {
    const bool over = rp.pointer && std::abs(rp.pointer->second - centre) <= l.row_height / 2 &&
                      rp.pointer->first >= right - l.fold_margin - 4 && rp.pointer->first <= l.text_left;
    rp.dl.AddTriangleFilled({c - 3.5f, centre - 2.1f}, {c + 3.5f, centre - 2.1f}, {c, centre + 2.8f},
                            col(over ? rp.p.accent : rp.p.faint_text));
  }
}

// [SECTION] Strips

void paint_ruler(EditorFrame& f, ImDrawList& dl, const ThemePalette& p) {
  const EditorLayout& l = f.layout;
  const float top = l.rect.y0, bottom = l.text_top, height = bottom - top;
  dl.PushClipRect({l.text_left, top}, {l.text_right, bottom}, true);
  dl.AddRectFilled({l.text_left, top}, {l.text_right, bottom}, col(p.gutter_background));
  dl.AddLine({l.text_left, bottom - 0.5f}, {l.text_right, bottom - 0.5f}, col(p.separator), 1);
  // The first tick is the column at the left text edge: a scroll of 100 with 8-point cells starts
  // at 12. Two columns are added to the span because both ends can show part of a cell.
  const auto first = static_cast<std::uint64_t>(std::floor(f.view.scroll_x / l.char_width));
  const auto span = static_cast<std::uint64_t>((l.text_right - l.text_left) / l.char_width) + 2;
  const float size = 0.7f * l.font_size;
  for (std::uint64_t c = first; c < first + span; ++c) {
    const float x = l.scrolled_origin + static_cast<float>(c) * l.char_width;
    // Ticks at multiples of ten take half the ruler's height, other multiples of five 0.35 and the
    // rest 0.2. Column 0 has a long tick but no number.
    const float h = c % 10 == 0 ? 0.5f : c % 5 == 0 ? 0.35f : 0.2f;
    dl.AddLine({x, bottom}, {x, bottom - h * height}, col(c % 10 == 0 ? p.weak_text : p.faint_text), 1);
    if (c % 10 == 0 && c != 0)
      dl.AddText(f.font, size, {x + 2, top}, col(p.weak_text), fmt::format("{}", c).c_str());
  }
  // The caret's mark sits under its drawn grid cell, which can lie right of its document column on
  // lines with zero-width characters.
  const std::uint64_t head = editor::primary_selection(f.view).head;
  const std::uint64_t line = doc::char_to_line(f.document, head);
  // The mark is left out when the caret's line is not laid out.
  if (const LineLayout* row = row_of_line(l, line)) {
    const std::uint64_t offset = head - doc::line_start_char(f.document, line);
    const float cell = static_cast<float>(row->display.cell_of_display_index(row->display.display_index_of(offset)));
    const float x = l.scrolled_origin + cell * l.char_width;
    dl.AddRectFilled({x, bottom - 3}, {x + l.char_width, bottom}, col(p.accent));
  }
  dl.PopClipRect();
}

void paint_document_map(EditorFrame& f, ImDrawList& dl, const ThemePalette& p) {
  const EditorLayout& l = f.layout;
  // The map area is dereferenced without a test, so the caller must check that the layout has one.
  const ui::Rect m = *l.document_map;
  const doc::Document& d = f.document;
  dl.AddRectFilled({m.x0, m.y0}, {m.x1, m.y1}, col(p.sunken_background));
  dl.AddLine({m.x0 + 0.5f, m.y0}, {m.x0 + 0.5f, m.y1}, col(p.separator), 1);
  const std::uint64_t n = doc::line_count(d);
  const float height = m.y1 - m.y0;
  const float s = document_map_scale(height, n);
  const std::uint64_t total = doc::char_count(d);
  // Two line lookups and one short read per bar: the map reads up to one line per point row.
  const auto bar = [&](std::uint64_t line, float y) {
    const std::uint64_t start = doc::line_start_char(d, line);
    const std::uint64_t next = line + 1 < n ? doc::line_start_char(d, line + 1) : total;
    // Reading at most 122 characters keeps the cost of a bar independent of the line's length.
    const std::string head = d.text.slice(start, std::min(next, start + 122));
    // The distance to the next line includes the line break. A line short enough to be read whole
    // is counted again without it; a longer one is cut to 120 when drawn, so its break does not
    // matter.
    std::uint64_t length = next - start;
    if (next - start <= 122) length = doc::count_chars(head.substr(0, head.find_first_of("\r\n")));
    std::uint64_t blanks = 0;
    // Counts leading white space in characters while `i` moves in bytes, as the text is UTF-8. At
    // most 60 blanks are counted.
    for (std::size_t i = 0; i < head.size() && blanks < 60; ++blanks) {
      const auto c = static_cast<unsigned char>(head[i]);
      if (c < 0x80) {
        if (!editor::is_white_space(c)) break;
        ++i;
        continue;
      }
      // The lead byte gives the sequence's length and its first bits, and the following bytes add
      // six bits apiece. For E3 80 80 the steps are 3, 192 and 12288, which is U+3000. The bound
      // on `i + k` keeps a sequence cut off at the end from being read past it.
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < len && i + k < head.size(); ++k) cp = (cp << 6) | (head[i + k] & 0x3F);
      if (!editor::is_white_space(cp)) break;
      i += len;
    }
    // A line that is empty or holds just blanks draws no bar.
    if (length <= blanks) return;
    const Rgba& c = d.bookmarks.contains(line)        ? p.accent
                    : d.modified_lines.contains(line) ? p.warning_text
                                                      : p.faint_text;
    // A character is half a point wide: 4 blanks in a line of 40 characters give a bar from 6 to
    // 24 points right of the map's edge.
    const float x0 = m.x0 + 4 + static_cast<float>(blanks) * 0.5f;
    const float x1 = std::min(m.x0 + 4 + static_cast<float>(std::min<std::uint64_t>(length, 120)) * 0.5f, m.x1 - 2);
    dl.AddRectFilled({x0, y}, {x1, y + std::max(s, 1.0f)}, col(c));
  };
  if (s >= 1) {
    for (std::uint64_t i = 0; i < n && m.y0 + static_cast<float>(i) * s < m.y1; ++i)
      bar(i, m.y0 + static_cast<float>(i) * s);
  } else {
    for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(std::floor(height)); ++k)
      bar(std::min(static_cast<std::uint64_t>(std::floor(static_cast<float>(k) / s)), n - 1),
          m.y0 + static_cast<float>(k));
  }
  // The frame around the visible lines uses the same scale as the bars, so it covers exactly
  // theirs. One is added to the last line so that its bar lies inside.
  const ImVec2 a{m.x0 + 1, m.y0 + static_cast<float>(f.view.first_visible_line) * s};
  const ImVec2 b{m.x1 - 1, m.y0 + static_cast<float>(f.view.last_visible_line + 1) * s};
  dl.AddRectFilled(a, b, col(scaled(p.selection_fill, 0.6f)), 2);
  dl.AddRect(a, b, col(p.accent_border), 2, 0, 1);
}

void paint_scroll_bar(EditorFrame& f, ImDrawList& dl, const ThemePalette& p, bool over_strip) {
  const EditorLayout& l = f.layout;
  const std::uint64_t n = doc::line_count(f.document);
  // True when the laid-out rows run from the first line to the last and end within the text area,
  // so there is nothing to scroll to. The bar still appears if the view is scrolled down.
  const bool covers = !l.rows.empty() && l.rows.front().line == 0 && l.rows.back().line + 1 >= n &&
                      l.rows.back().top + l.rows.back().pitch(l.row_height) <= l.text_bottom;
  if (covers && f.view.scroll_row <= 0) return;
  const float h = l.rect.y1 - l.rect.y0;
  const float rows = static_cast<float>(std::max<std::size_t>(l.rows.size(), 1));
  // The thumb's share of the bar is the share of lines laid out: 40 of 1,000 on a height of 800
  // gives 32. With 5,000 lines it would be 6.4, and the minimum of 24 applies.
  const float thumb = std::max(24.0f, rows / static_cast<float>(n) * h);
  // The minimum height could push the thumb past the bottom, so its top is held back by the
  // thumb's own height.
  const float top = std::min(l.rect.y0 + f.view.scroll_row / static_cast<float>(n) * h, l.rect.y1 - thumb);
  dl.AddRectFilled({l.scrollbar.x0 + 2, top}, {l.scrollbar.x1 - 2, top + thumb},
                   col(over_strip || f.pane.scrollbar_drag ? p.faint_text : p.control_border), 3);
}

}  // namespace

// [SECTION] Entry

void paint_editor_lines(EditorFrame& f) {
  // The frame's layout and response must be ready before this call. Backgrounds come first, then
  // rows, then the strips and the focus frame over them. Besides drawing, it reports the caret's
  // position, the accessibility text and the mouse cursor.
  const ThemePalette& p = active_palette();
  const EditorLayout& l = f.layout;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const auto pointer = f.ui.pointer();
  const bool focused = f.out.focused;
  dl.PushClipRect({l.rect.x0, l.rect.y0}, {l.rect.x1, l.rect.y1}, true);
  dl.AddRectFilled({l.rect.x0, l.rect.y0}, {l.rect.x1, l.rect.y1}, col(p.editor_background));
  dl.AddRectFilled({l.rect.x0, l.rect.y0}, {l.rect.x0 + l.gutter_width, l.rect.y1}, col(p.gutter_background));
  dl.AddLine({l.rect.x0 + l.gutter_width - 0.5f, l.rect.y0}, {l.rect.x0 + l.gutter_width - 0.5f, l.rect.y1},
             col(p.separator), 1);
  const bool several = f.view.selections.size() >= 2;
  // The phase changes 1.9 times a second, about every 526 milliseconds. The repaint requested
  // further down after 530 milliseconds therefore falls just past the next change. Several carets
  // stay lit without blinking.
  const bool blink_on = static_cast<std::int64_t>(std::floor(f.ui.input().time * 1.9)) % 2 == 0;
  RowPaint rp{f, dl, p, focused, editor::has_selection(f.view), focused && (several || blink_on), pointer};
  std::vector<Layer> layers;
  const ui::Rect text{l.text_left, l.text_top, l.text_right, l.text_bottom};
  if (l.pin_x) {
    // The layers meet at the pin: columns left of it use the fixed origin, the rest the scrolled
    // one. If the pin lies beyond the text's right edge, the second layer has no width.
    layers.push_back({l.unscrolled_origin, {text.x0, text.y0, std::min(*l.pin_x, text.x1), text.y1}});
    layers.push_back({l.scrolled_origin, {std::min(*l.pin_x, text.x1), text.y0, text.x1, text.y1}});
  } else {
    layers.push_back({l.scrolled_origin, text});
  }
  for (const LineLayout& row : l.rows) {
    for (const Layer& layer : layers) paint_text_layer(rp, layer, row);
    // The gutter has its own clip, starting at the text top, so a row scrolled partly above it
    // does not draw into the ruler's height.
    dl.PushClipRect({l.rect.x0, l.text_top}, {l.text_left, l.rect.y1}, true);
    paint_gutter_row(rp, row);
    dl.PopClipRect();
  }
  // The primary caret's screen position, for the input method.
  const std::uint64_t head = editor::primary_selection(f.view).head;
  const std::uint64_t caret_line = doc::char_to_line(f.document, head);
  // When the caret's line is not laid out, the reported position is left untouched.
  if (const LineLayout* row = row_of_line(l, caret_line)) {
    const ui::Rect r = row->caret_rect_of(head - doc::line_start_char(f.document, caret_line), l.char_width);
    // The caret's unscrolled place decides which origin applies, matching the layer in which its
    // column is drawn.
    const float origin = l.pin_x && l.unscrolled_origin + r.x0 < *l.pin_x ? l.unscrolled_origin : l.scrolled_origin;
    f.out.caret_screen_pos = std::pair{origin + r.x0, row->top + r.y0};
  }
  if (focused) f.ui.repaint().request_repaint_after(std::chrono::milliseconds(530));
  if (f.options.ruler) paint_ruler(f, dl, p);
  if (l.document_map) paint_document_map(f, dl, p);
  const bool over_strip = pointer && l.scrollbar.contains(pointer->first, pointer->second);
  paint_scroll_bar(f, dl, p, over_strip);
  // Drawn after the strips so that they do not cover it, and inset by half a point so the line
  // stays inside the clip.
  if (focused)
    dl.AddRect({l.rect.x0 + 0.5f, l.rect.y0 + 0.5f}, {l.rect.x1 - 0.5f, l.rect.y1 - 0.5f},
               col(scaled(p.accent_border, 0.6f)), 0, 0, 1);
  dl.PopClipRect();
  // Accessibility: the caret line's text, cut like its display.
  f.ui.describe({f.id, "text-edit", "Document text", line_prefix(f.document, caret_line, shown_char_limit), true, l.rect});
  if (f.out.response.hovered) {
    const bool arrow = over_strip || (pointer && pointer->first < l.text_left);
    ImGui::SetMouseCursor(arrow ? ImGuiMouseCursor_Arrow : ImGuiMouseCursor_TextInput);
  }
}

}  // namespace penwright::view
