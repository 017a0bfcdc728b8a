// Galley layout, caret geometry, hit testing and painting over Dear ImGui's fonts.
#include "brisa-ui/galley.hpp"

#include "utf8.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace brisa::ui {
namespace {

// Closes the row at end_char, one past its last character (a line feed counts), and starts the
// next row there. The y position comes from the number of rows already stored, so rows must be
// finished from top to bottom and galley.font_size must be set first.
void finish_row(Galley& galley, GalleyRow& row, std::uint32_t end_char, bool newline) {
  row.end_char = end_char;
  row.ends_with_newline = newline;
  row.width = row.glyphs.empty() ? 0 : row.glyphs.back().x + row.glyphs.back().advance;
  row.y = static_cast<float>(galley.rows.size()) * galley.font_size;
  row.height = galley.font_size;
  galley.width = std::max(galley.width, row.width);
  galley.rows.push_back(std::move(row));
  row = GalleyRow{};
  row.first_char = end_char;
}

// Keeps the first `max_rows` rows; when more were laid out, or the last is too wide, the last takes the
// rest of its line, gives way at its end to the mark until both fit, and ends with the mark.
void limit_rows(Galley& galley, const ImFont& font, float wrap_width, std::uint32_t max_rows, std::string_view mark,
                std::uint32_t default_colour) {
  // Zero means no limit, and then a row that is too wide gets no mark either.
  if (max_rows == 0) return;
  max_rows = std::min<std::uint32_t>(max_rows, static_cast<std::uint32_t>(galley.rows.size()));
  // The index is valid because layout_galley has finished at least one row before it calls this,
  // even for empty text.
  GalleyRow& last = galley.rows[max_rows - 1];
  // A lone glyph wider than the wrap width overflows its row too.
  if (galley.rows.size() == max_rows && !(wrap_width > 0 && last.width > wrap_width)) return;
  galley.overflowed = true;
  // Joins the wrapped rest of the line to the last row, so the mark follows as much text as fits
  // instead of the earlier word break. The loop stops at a line feed, as the next line does not
  // belong to this row.
  for (std::size_t r = max_rows; r < galley.rows.size() && !last.ends_with_newline; ++r) {
    const float x = last.glyphs.empty() ? 0 : last.glyphs.back().x + last.glyphs.back().advance;
    for (GalleyGlyph g : galley.rows[r].glyphs) {
      g.x += x;
      last.glyphs.push_back(g);
    }
    last.end_char = galley.rows[r].end_char;
    last.ends_with_newline = galley.rows[r].ends_with_newline;
  }
  const float scale = galley.font_size / font.FontSize;
  std::vector<GalleyGlyph> marks;
  float mark_width = 0;
  for (std::size_t pos = 0; pos < mark.size();) {
    const char32_t c = next_code_point(mark, pos);
    const float advance = font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    // Mark glyphs stand for no character of the text, so each one carries the joined row's
    // end_char. The zero colour is replaced below.
    marks.push_back(GalleyGlyph{last.end_char, c, mark_width, advance, 0});
    mark_width += advance;
  }
  // Measured again after each glyph removed. With 10-wide glyphs ending at 96, a 12-wide mark and
  // a wrap width of 100, 108 is too wide, so one glyph goes and 86 + 12 = 98 fits. A mark wider
  // than the wrap width removes every glyph and is still added.
  const auto end_x = [&] { return last.glyphs.empty() ? 0 : last.glyphs.back().x + last.glyphs.back().advance; };
  while (!last.glyphs.empty() && wrap_width > 0 && end_x() + mark_width > wrap_width) last.glyphs.pop_back();
  const float x = end_x();
  const std::uint32_t colour = last.glyphs.empty() ? default_colour : last.glyphs.back().colour;
  for (GalleyGlyph& g : marks) {
    g.x += x;
    g.colour = colour;
    last.glyphs.push_back(g);
  }
  last.width = end_x();
  galley.rows.resize(max_rows);
  // A dropped row may have been the widest, and the last row has changed, so the width is taken
  // afresh from the rows kept.
  galley.width = 0;
  for (const GalleyRow& row : galley.rows) galley.width = std::max(galley.width, row.width);
}

}  // namespace

// Breaks the text in a single pass. Character indices count code points, not bytes, and a line
// feed takes an index but no glyph. The colour runs must be in order, as the run position only
// moves forward.
Galley layout_galley(const ImFont& font, float size, std::string_view text, std::uint32_t default_colour,
                     std::span<const ColourRun> runs, float wrap_width, std::uint32_t max_rows,
                     std::string_view overflow_mark) {
  Galley galley;
  galley.font_size = size;
  // Advances are stored for the font's own size, so a 13 pixel font laid out at 26 doubles them.
  const float scale = size / font.FontSize;
  GalleyRow row;
  int last_blank = -1;  // glyph index in `row`
  std::size_t run = 0;
  std::uint32_t index = 0;
  for (std::size_t pos = 0; pos < text.size(); ++index) {
    const char32_t c = next_code_point(text, pos);
    if (c == U'\n') {
      finish_row(galley, row, index + 1, true);
      last_blank = -1;
      continue;
    }
    const float advance = font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    float x = row.glyphs.empty() ? 0 : row.glyphs.back().x + row.glyphs.back().advance;
    // The test for an empty row lets a glyph wider than the wrap width take a row of its own
    // instead of leaving an empty row before it.
    if (wrap_width > 0 && x + advance > wrap_width && !row.glyphs.empty()) {
      std::vector<GalleyGlyph> carried;
      // Glyphs after the last blank move down, and the blank stays on the old row. With 10-wide
      // glyphs and a wrap width of 45, "ab cd" overflows at d (40 + 10): c is carried, the old row
      // ends at index 3, c restarts at 0 and d lands at 10. Without a blank, or with one right at
      // the end, nothing is carried and the row breaks before the current character.
      if (last_blank >= 0 && last_blank + 1 < static_cast<int>(row.glyphs.size())) {
        carried.assign(row.glyphs.begin() + last_blank + 1, row.glyphs.end());
        row.glyphs.resize(last_blank + 1);
      }
      const std::uint32_t end = carried.empty() ? index : carried.front().char_index;
      finish_row(galley, row, end, false);
      float cx = 0;
      for (GalleyGlyph& g : carried) {
        g.x = cx;
        cx += g.advance;
      }
      row.glyphs = std::move(carried);
      last_blank = -1;
      for (std::size_t i = 0; i < row.glyphs.size(); ++i)
        if (row.glyphs[i].c == U' ') last_blank = static_cast<int>(i);
      x = cx;
    }
    while (run < runs.size() && runs[run].end <= index) ++run;
    // A run covers start up to but not including end; characters in a gap between runs take the
    // default colour.
    const std::uint32_t colour = run < runs.size() && runs[run].start <= index ? runs[run].colour : default_colour;
    row.glyphs.push_back(GalleyGlyph{index, c, x, advance, colour});
    if (c == U' ') last_blank = static_cast<int>(row.glyphs.size()) - 1;
  }
  // Runs even when the row is empty, so empty text has one row and text ending in a line feed has
  // an empty last row for the caret.
  finish_row(galley, row, index, false);
  galley.char_count = index;
  // Must come before the height is set, which counts only the rows kept. char_count still covers
  // the whole text.
  limit_rows(galley, font, wrap_width, max_rows, overflow_mark, default_colour);
  galley.height = static_cast<float>(galley.rows.size()) * size;
  return galley;
}

// Finds the last row that starts at or before the character. An index at a wrap therefore belongs
// to the start of the lower row, and one past the end to the last row.
std::size_t row_of_char(const Galley& galley, std::uint32_t char_index) {
  std::size_t r = 0;
  for (std::size_t i = 1; i < galley.rows.size(); ++i)
    if (galley.rows[i].first_char <= char_index) r = i;
  return r;
}

Rect caret_rect(const Galley& galley, std::uint32_t char_index, float width) {
  const GalleyRow& row = galley.rows[row_of_char(galley, char_index)];
  // Used when no glyph is at or after the index, which puts the caret at the row's right end, as
  // before a line feed or at the end of the text.
  float x = row.width;
  for (const GalleyGlyph& g : row.glyphs) {
    if (g.char_index >= char_index) {
      x = g.x;
      break;
    }
  }
  return Rect{x, row.y, x + width, row.y + row.height};
}

std::uint32_t char_at_point(const Galley& galley, float x, float y) {
  const float line = galley.font_size > 0 ? galley.font_size : 1;
  const auto last = static_cast<long>(galley.rows.size()) - 1;
  // Points above or below the text go to the first or last row. With a line of 13, y = 30 gives
  // row 2.
  const auto r = std::clamp(static_cast<long>(std::floor(y / line)), 0L, last);
  const GalleyRow& row = galley.rows[r];
  // The middle of each glyph decides the side: for one at 20 with an advance of 10, x = 24 gives
  // its own index and x = 26 moves on to the next glyph.
  for (const GalleyGlyph& g : row.glyphs)
    if (x < g.x + g.advance / 2) return g.char_index;
  // Past the last glyph: before the line feed, at the text's end, or before a wrapped row's last glyph
  // (a caret after it would show at the start of the next row).
  if (row.ends_with_newline) return row.end_char - 1;
  if (r == last || row.glyphs.empty()) return row.end_char;
  return row.glyphs.back().char_index;
}

void paint_galley(ImDrawList& draw_list, const ImFont& font, float x, float y, const Galley& galley) {
  for (const GalleyRow& row : galley.rows) {
    for (const GalleyGlyph& g : row.glyphs) {
      if (g.c == U' ' || g.c == U'\t') continue;
      font.RenderChar(&draw_list, galley.font_size, ImVec2(x + g.x, y + row.y), g.colour, static_cast<ImWchar>(g.c));
    }
  }
}

// No wrap width is passed, so a label is as wide as its longest line, and the padding is added
// once, not per side.
std::vector<float> measure_label_widths(std::span<const std::string> texts, const ImFont& font, float size,
                                        float padding) {
  std::vector<float> widths;
  widths.reserve(texts.size());
  for (const std::string& text : texts) widths.push_back(layout_galley(font, size, text, 0).width + padding);
  return widths;
}

namespace {

// The largest glyph size sets the row's height, and the fallback serves a row with no glyphs. Rows
// differ in height, so y is the running total and not a multiple of one line height.
void finish_styled_row(StyledGalley& galley, StyledRow& row, float fallback_height) {
  float height = 0;
  for (const StyledGlyph& g : row.glyphs) height = std::max(height, galley.styles[g.run].size);
  row.height = height > 0 ? height : fallback_height;
  row.y = galley.height;
  galley.height += row.height;
  if (!row.glyphs.empty()) galley.width = std::max(galley.width, row.glyphs.back().x + row.glyphs.back().advance);
  galley.rows.push_back(std::move(row));
  row = StyledRow{};
}

}  // namespace

// The row and its last blank live outside the loop over runs, so a word can span runs and wrap as
// a whole, each glyph keeping its style by index. Each run needs a font, and the galley keeps the
// pointer for painting.
StyledGalley layout_styled_galley(std::span<const StyledRun> runs, float wrap_width) {
  StyledGalley galley;
  StyledRow row;
  int last_blank = -1;
  float fallback = 0;
  for (const StyledRun& run : runs) {
    const auto style = static_cast<std::uint32_t>(galley.styles.size());
    galley.styles.push_back({run.font, run.size, run.colour, run.background});
    fallback = std::max(fallback, run.size);
    const float scale = run.size / run.font->FontSize;
    for (std::size_t pos = 0; pos < run.text.size();) {
      const char32_t c = next_code_point(run.text, pos);
      if (c == U'\n') {
        finish_styled_row(galley, row, run.size);
        last_blank = -1;
        continue;
      }
      const float advance = run.font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
      float x = row.glyphs.empty() ? 0 : row.glyphs.back().x + row.glyphs.back().advance;
      // A blank never causes a wrap: it may hang past the edge, and the next other character that
      // does not fit breaks the row.
      if (wrap_width > 0 && x + advance > wrap_width && !row.glyphs.empty() && c != U' ') {
        std::vector<StyledGlyph> carried;
        if (last_blank >= 0) {
          carried.assign(row.glyphs.begin() + last_blank + 1, row.glyphs.end());
          row.glyphs.resize(last_blank);  // the blank at the break is dropped
        }
        finish_styled_row(galley, row, run.size);
        x = 0;
        for (StyledGlyph& g : carried) {
          g.x = x;
          x += g.advance;
        }
        row.glyphs = std::move(carried);
        // The carried glyphs came after the last blank, so the new row holds none yet.
        last_blank = -1;
      }
      row.glyphs.push_back(StyledGlyph{c, x, advance, style});
      if (c == U' ') last_blank = static_cast<int>(row.glyphs.size()) - 1;
    }
  }
  // The last row is added even when empty, as tall as the largest run, or 13 when no run gives a
  // size.
  finish_styled_row(galley, row, fallback > 0 ? fallback : 13);
  return galley;
}

void paint_styled_galley(ImDrawList& draw_list, float x, float y, const StyledGalley& galley) {
  for (const StyledRow& row : galley.rows) {
    for (const StyledGlyph& g : row.glyphs) {
      const auto& style = galley.styles[g.run];
      // Aligns glyph cells at the bottom of the row: in a row 20 high, a 14 pixel glyph starts 6
      // lower. The background is drawn before blanks are skipped, so it runs on under them.
      const float top = y + row.y + row.height - style.size;
      if (style.background != 0)
        draw_list.AddRectFilled(ImVec2(x + g.x, top), ImVec2(x + g.x + g.advance, top + style.size), style.background);
      if (g.c == U' ' || g.c == U'\t') continue;
      style.font->RenderChar(&draw_list, style.size, ImVec2(x + g.x, top), style.colour, static_cast<ImWchar>(g.c));
    }
  }
}

}  // namespace brisa::ui
