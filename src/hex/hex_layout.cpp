// The hex view's geometry, pointer hits, wheel and caret scrolling, and the texts of its frame.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "hex/hex_input.hpp"

namespace penwright::hex {

// Computes where things stand in the hex view and turns pointer and wheel input into caret and
// scroll changes. hex_layout derives the geometry once from the frame's sizes; hex_hit_test and
// hex_wheel read it, and hex_pointer applies a hit to the view. A row holds 16 bytes, each three
// characters wide in the hex pane and one in the text pane. scroll_row is the row at the top and
// may be fractional. The remaining functions format the frame's texts from the view.
unsigned offset_digits(std::uint64_t size) { return size >= (std::uint64_t{1} << 32) ? 12 : 8; }

std::string row_offset_text(std::uint64_t offset, unsigned digits) { return fmt::format("{:0{}X}", offset, digits); }

HexLayout hex_layout(float left, float top, float width, float height, float char_width, float glyph_height,
                     float font_size, std::uint64_t size) {
  HexLayout l;
  l.left = left;
  l.top = top;
  l.right = left + width;
  l.bottom = top + height;
  l.char_width = char_width;
  l.row_height = std::round(std::max(glyph_height, font_size * 1.2f));
  // The hit test and the wheel divide by this height, so it must not be zero.
  if (l.row_height < 1) l.row_height = 1;
  // Rounds up without adding to size, which could overflow: 33 bytes give 2 + 1 = 3 rows.
  l.rows = size / 16 + (size % 16 != 0);
  const float fit = (height - 24) / l.row_height;
  // The test also covers a view too low for one row, where fit can be negative and must not be
  // converted to unsigned.
  l.visible_rows = fit >= 1 ? static_cast<std::uint64_t>(fit) : 1;
  l.offset_digits = offset_digits(size);
  l.offset_x = left + 8;
  l.hex_x = left + 8 + static_cast<float>(l.offset_digits + 2) * char_width;
  // Sixteen cells of three characters, plus one for the gap after the eighth byte and one before
  // the text pane.
  l.text_x = l.hex_x + (3 * 16 + 2) * char_width;
  l.first_row_y = top + 4;
  return l;
}

HexHit hex_hit_test(const HexLayout& layout, const HexView& view, float x, float y) {
  const double scroll = std::max(view.scroll_row, 0.0);
  // A point above the first row counts as being in it; a negative value must not reach the
  // unsigned conversion.
  const double below = std::max((y - layout.first_row_y) / layout.row_height, 0.0f);
  const std::uint64_t row = static_cast<std::uint64_t>(scroll) + static_cast<std::uint64_t>(below);
  HexHit hit;
  std::uint64_t column;
  if (x >= layout.text_x) {
    hit.text_pane = true;
    column = static_cast<std::uint64_t>((x - layout.text_x) / layout.char_width);
  } else {
    float c = std::max((x - layout.hex_x) / layout.char_width, 0.0f);
    // Byte 8 starts at 3 * 8 + 1 = 25 characters; without the gap that is 24, and 24 / 3 = 8.
    if (c > 24) c -= 1;  // the gap after the eighth byte
    column = static_cast<std::uint64_t>(c / 3);
  }
  column = std::min<std::uint64_t>(column, 15);
  const std::uint64_t size = view_size(view);
  // A point past the end gives the last byte. Empty data is handled apart because size - 1 would
  // wrap.
  hit.offset = size == 0 ? 0 : std::min(row * 16 + column, size - 1);
  return hit;
}

void hex_pointer(HexView& view, HexHit hit, PointerPhase phase, bool shift) {
  switch (phase) {
    case PointerPhase::Click:
      // The old caret becomes the anchor if there is none, so this has to run before the caret is
      // set below.
      if (shift) view.anchor = view.anchor.value_or(view.caret);
      else view.anchor.reset();
      break;
    case PointerPhase::DragStart:
      view.anchor = shift ? view.anchor.value_or(view.caret) : hit.offset;
      break;
    case PointerPhase::Drag: break;
  }
  view.caret = hit.offset;
  view.text_pane = hit.text_pane;
  view.low_nibble = false;
}

void hex_wheel(HexView& view, const HexLayout& layout, float dy) {
  const double top = layout.rows > 0 ? static_cast<double>(layout.rows - 1) : 0.0;
  // A positive dy scrolls towards the start: with rows 20 high, -60 moves 3 rows down. The upper
  // limit lets the last row reach the top.
  view.scroll_row = std::min(std::max(view.scroll_row - dy / layout.row_height, 0.0), top);
}

// Scrolls no further than needed. With 10 rows visible from row 5, a caret in row 20 sets 20 - 10
// + 1 = 11, which makes row 20 the last visible one.
void keep_caret_visible(HexView& view, std::uint64_t visible_rows) {
  const auto row = static_cast<double>(view.caret / 16);
  if (view.scroll_row > row)
    view.scroll_row = row;
  else if (view.scroll_row + static_cast<double>(visible_rows) <= row)
    view.scroll_row = row - static_cast<double>(visible_rows) + 1;
}

std::string hex_status_line(HexView& view) {
  const std::uint64_t size = view_size(view);
  std::string byte;
  // When there is no byte at the caret, this part of the line stays empty.
  if (auto b = hex_byte_at(view, view.caret)) byte = fmt::format("  byte 0x{:02X} = {}", *b, *b);
  const char* mode = is_paged(view) ? "Large-file viewer (read-only)" : view.insert_mode ? "Insert" : "Overwrite";
  const std::string status = view.status ? "   " + *view.status : std::string();
  return fmt::format("Offset 0x{:X} ({}) of {} bytes{}   {}   {}{}", view.caret, view.caret, size, byte, mode,
                     view.text_pane ? "Text pane" : "Hex pane", status);
}

std::string hex_memory_text(const HexView& view) {
  const auto* cache = std::get_if<PageCache>(&view.source);
  return fmt::format("{} KiB in memory", cache ? page_cache_bytes_held(*cache) / 1024 : 0);
}

std::string hex_access_label(const HexView& view) {
  return fmt::format("Hex view, offset {} of {}", view.caret, view_size(view));
}

}  // namespace penwright::hex
