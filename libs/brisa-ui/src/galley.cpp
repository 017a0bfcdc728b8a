// Galley layout, caret geometry, hit testing and painting over Dear ImGui's fonts.
#include "brisa-ui/galley.hpp"

#include "utf8.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace brisa::ui {
namespace {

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

}  // namespace

Galley layout_galley(const ImFont& font, float size, std::string_view text, std::uint32_t default_colour,
                     std::span<const ColourRun> runs, float wrap_width) {
  Galley galley;
  galley.font_size = size;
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
    if (wrap_width > 0 && x + advance > wrap_width && !row.glyphs.empty()) {
      std::vector<GalleyGlyph> carried;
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
    const std::uint32_t colour = run < runs.size() && runs[run].start <= index ? runs[run].colour : default_colour;
    row.glyphs.push_back(GalleyGlyph{index, c, x, advance, colour});
    if (c == U' ') last_blank = static_cast<int>(row.glyphs.size()) - 1;
  }
  finish_row(galley, row, index, false);
  galley.char_count = index;
  galley.height = static_cast<float>(galley.rows.size()) * size;
  return galley;
}

std::size_t row_of_char(const Galley& galley, std::uint32_t char_index) {
  std::size_t r = 0;
  for (std::size_t i = 1; i < galley.rows.size(); ++i)
    if (galley.rows[i].first_char <= char_index) r = i;
  return r;
}

Rect caret_rect(const Galley& galley, std::uint32_t char_index, float width) {
  const GalleyRow& row = galley.rows[row_of_char(galley, char_index)];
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
  const auto r = std::clamp(static_cast<long>(std::floor(y / line)), 0L, last);
  const GalleyRow& row = galley.rows[r];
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

}  // namespace brisa::ui
