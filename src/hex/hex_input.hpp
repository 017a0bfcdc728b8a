// What the hex view does with the user's input, without the toolkit: key presses, typed text,
// pasted text, the clipboard requests of a frame, pointer hits, the wheel and the caret's row.
//
// UI thread only. The drawing target translates the toolkit's events into these calls; every call
// that can change the bytes answers whether it did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hex/hex_view.hpp"

namespace penwright::hex {

// A pending high digit (`low_nibble`) is cleared by every caret move and every other edit, so that a
// digit typed afterwards always starts a new byte; Tab and the Insert key keep it.

enum class HexKey { ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Home, End, PageUp, PageDown, Tab, Backspace, Insert, Delete };

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
};

// The frame's copy, cut and paste requests, carried out after the input (carry_out_requests).
struct ClipboardRequests {
  bool copy = false;
  bool cut = false;
  bool paste = false;
};

// One key press (repeats included). `visible_rows` is the page size of Page Up and Page Down.
bool hex_key_press(HexView& view, HexKey key, KeyModifiers mods, std::uint64_t visible_rows, ClipboardRequests& requests);

// Typed text: hex digits in the hex pane (two per byte, one undo step per byte); characters in the
// text pane, one undo step each, as the document encoding's bytes in a text document, else a
// character up to U+00FF as that byte and any other as its UTF-8 bytes. Ignored by the viewer.
bool hex_type_text(HexView& view, std::string_view text);

// Hex bytes in clipboard text: pieces split at white space and commas, each an even number of hex
// digits after an optional "0x"/"0X"; none when any piece is something else.
std::optional<ByteBuffer> parse_hex_paste(std::string_view text);
// A Paste event's text: hex bytes in the hex pane, the UTF-8 bytes in the text pane.
bool hex_paste_text(HexView& view, std::string_view text);

struct RequestOutcome {
  std::optional<std::string> clipboard;  // the text to put on the clipboard
  bool request_paste = false;            // ask the window for the clipboard (a Paste event follows)
  bool changed = false;                  // a cut deleted bytes
};
RequestOutcome carry_out_requests(HexView& view, ClipboardRequests requests);

// [SECTION] Layout, pointer, wheel

// The frame's geometry; x and y in points.
struct HexLayout {
  float left = 0, top = 0, right = 0, bottom = 0;
  float char_width = 0;
  float row_height = 0;
  std::uint64_t rows = 0;          // size / 16 rounded up
  std::uint64_t visible_rows = 1;  // rows that fit above the status strip, at least 1
  unsigned offset_digits = 8;      // 12 from 4 GiB on
  float offset_x = 0, hex_x = 0, text_x = 0, first_row_y = 0;
  float hex_cell_x(unsigned k) const { return hex_x + static_cast<float>(3 * k + (k > 7 ? 1 : 0)) * char_width; }
  float text_cell_x(unsigned k) const { return text_x + static_cast<float>(k) * char_width; }
};

inline constexpr float status_strip_height = 22;

// `glyph_height` is the laid-out height of "0" at `font_size`.
HexLayout hex_layout(float left, float top, float width, float height, float char_width, float glyph_height,
                     float font_size, std::uint64_t size);

unsigned offset_digits(std::uint64_t size);
std::string row_offset_text(std::uint64_t offset, unsigned digits);  // upper-case hex, zero-padded

struct HexHit {
  std::uint64_t offset = 0;
  bool text_pane = false;
};
HexHit hex_hit_test(const HexLayout& layout, const HexView& view, float x, float y);

enum class PointerPhase {
  Click,      // a press: clears the selection, or extends it with Shift
  DragStart,  // the pointer moved with the button held: `hit` is where it was pressed
  Drag,       // the drag goes on: the selection keeps its anchor
};
void hex_pointer(HexView& view, HexHit hit, PointerPhase phase, bool shift);

void hex_wheel(HexView& view, const HexLayout& layout, float dy);
void keep_caret_visible(HexView& view, std::uint64_t visible_rows);

// [SECTION] Texts of the frame

// "Offset 0x{} ({}) of {} bytes{}   {}   {}{}".
std::string hex_status_line(HexView& view);
// "{} KiB in memory", for the viewer.
std::string hex_memory_text(const HexView& view);
// "Hex view, offset {} of {}".
std::string hex_access_label(const HexView& view);

}  // namespace penwright::hex
