// Key presses, typing, pasting and the clipboard requests of the hex view.
#include "hex/hex_input.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hex/hex_text.hpp"
#include "penwright-io/encoding.hpp"
#include "penwright-text/chars.hpp"

namespace penwright::hex {

namespace {

// Turns key presses, typed and pasted text and clipboard requests into changes of one HexView,
// which holds the shared state: caret, anchor, active pane, insert mode and the half-typed byte
// flagged by low_nibble. hex_key_press moves or edits at once but only notes copy, cut and paste
// in ClipboardRequests; carry_out_requests performs them afterwards and hands a paste back to the
// caller. Steps that use the selection come before the anchor is reset. A paged view can be moved
// through and copied from, but its bytes are not changed.
std::uint64_t last_offset(const HexView& view) {
  const std::uint64_t size = view_size(view);
  return size == 0 ? 0 : size - 1;
}

// With Shift the old caret becomes the anchor only if there is none, so a run of Shift moves keeps
// its first starting point. This must happen before the caret changes.
void move_caret(HexView& view, std::uint64_t target, bool shift) {
  if (shift)
    view.anchor = view.anchor.value_or(view.caret);
  else
    view.anchor.reset();
  view.caret = target;
  view.low_nibble = false;
}

// Gives none for the keys hex_key_press handles itself. With the caret at 37 the row starts at 32,
// so Home gives 32 and End gives 47, or the last byte if that comes sooner.
std::optional<std::uint64_t> motion_target(const HexView& view, HexKey key, KeyModifiers mods, std::uint64_t visible_rows) {
  const std::uint64_t caret = view.caret;
  const std::uint64_t last = last_offset(view);
  const std::uint64_t row_start = caret - caret % 16;
  // Zero visible rows count as one, so the page keys still move.
  const std::uint64_t page = 16 * std::max<std::uint64_t>(visible_rows, 1);
  switch (key) {
    case HexKey::ArrowDown: return std::min(caret + 16, last);
    case HexKey::ArrowUp: return caret < 16 ? 0 : caret - 16;
    case HexKey::ArrowLeft: return caret > 0 ? caret - 1 : 0;
    // In insert mode the caret may stand one past the last byte, where typing appends.
    case HexKey::ArrowRight: return std::min(caret + 1, view.insert_mode ? view_size(view) : last);
    case HexKey::Home: return mods.ctrl ? 0 : row_start;
    case HexKey::End: return mods.ctrl ? last : std::min(row_start + 15, last);
    // Taking off at most the caret itself stops at 0 instead of wrapping round.
    case HexKey::PageUp: return caret - std::min(caret, page);
    // The step is first cut to what fits in 64 bits, so the sum cannot wrap before it is limited
    // to the last offset.
    case HexKey::PageDown: return std::min(caret + std::min(page, UINT64_MAX - caret), last);
    default: return std::nullopt;
  }
}

// The bytes a character typed in the text pane stands for; none when the document's encoding has no
// bytes for it.
std::optional<ByteBuffer> typed_char_bytes(const HexView& view, std::string_view utf8, char32_t c) {
  // Without a text encoding U+00E9 becomes the single byte E9, while U+20AC becomes its UTF-8
  // bytes E2 82 AC.
  if (!view.text_encoding) {
    if (c <= 0xFF) return ByteBuffer{static_cast<std::uint8_t>(c)};
    return ByteBuffer(utf8.begin(), utf8.end());
  }
  auto encoded = io::encode_checked(utf8, *view.text_encoding, false);
  if (!encoded) return std::nullopt;
  return std::move(*encoded);
}

// Builds a byte over two calls. Typing A then 5 over 3C gives AC, then A5; inserting gives A0,
// then A5. The second digit changes the byte and the newest undo entry in place, so both digits
// stay one undo step, and only then does the caret move on.
void type_hex_digit(HexView& view, ByteBuffer& buffer, unsigned digit) {
  if (!view.low_nibble) {
    const std::uint64_t p = std::min<std::uint64_t>(view.caret, buffer.size());
    ByteEdit edit;
    edit.offset = p;
    edit.caret_before = p;
    if (p < buffer.size() && !view.insert_mode) {
      edit.removed = {buffer[p]};
      edit.inserted = {static_cast<std::uint8_t>(digit << 4 | (buffer[p] & 0x0F))};
    } else {
      edit.inserted = {static_cast<std::uint8_t>(digit << 4)};
    }
    // Set after the edit, because an edit clears the flag. If the edit fails, the next digit
    // starts a byte again.
    if (apply_byte_edit(view, std::move(edit))) view.low_nibble = true;
    return;
  }
  // The newest edit is the first digit's: every caret move and every other edit clears low_nibble.
  if (view.caret < buffer.size() && !view.undo.empty()) {
    auto& byte = buffer[view.caret];
    byte = static_cast<std::uint8_t>((byte & 0xF0) | digit);
    view.undo.back().inserted.front() = byte;
    ++view.revision;
    // A sync or save between the two digits saw the byte without its second digit.
    if (view.synced_depth == view.undo.size()) view.synced_depth.reset();
  }
  view.low_nibble = false;
  ++view.caret;
}

}  // namespace

bool hex_key_press(HexView& view, HexKey key, KeyModifiers mods, std::uint64_t visible_rows, ClipboardRequests& requests) {
  // Motion keys are settled first and report no change of bytes, so they work in a paged view too.
  if (auto target = motion_target(view, key, mods, visible_rows)) {
    move_caret(view, *target, mods.shift);
    return false;
  }
  const bool editable = !is_paged(view);
  switch (key) {
    case HexKey::Tab: view.text_pane = !view.text_pane; return false;
    case HexKey::Insert:
      if (mods.shift) requests.paste = true;
      else if (mods.ctrl) requests.copy = true;
      else view.insert_mode = !view.insert_mode;
      return false;
    case HexKey::Backspace:
      // The caret is tested before it is lowered, since going below 0 would wrap to a huge offset.
      if (!view.insert_mode || !editable || view.caret == 0) return false;
      --view.caret;
      return hex_insert_delete(view, 1, true).has_value();
    case HexKey::Delete:
      if (mods.shift) {
        requests.cut = true;
        return false;
      }
      if (!view.insert_mode || !editable) return false;
      return hex_insert_delete(view, 1, true).has_value();  // at the end it fails silently
    default: return false;
  }
}

bool hex_type_text(HexView& view, std::string_view text) {
  auto* buffer = std::get_if<ByteBuffer>(&view.source);
  if (!buffer) return false;
  bool written = false;
  // Goes character by character. In the hex pane anything that is not a hex digit is skipped, so
  // 1g2 types 1 and 2.
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = utf8_char_at(text, pos);
    const std::string_view utf8 = text.substr(pos, ch.length);
    pos += ch.length;
    if (view.text_pane) {
      auto bytes = typed_char_bytes(view, utf8, ch.c);
      if (!bytes) {
        // The encoding can be read here because typed_char_bytes gives none only when one is set.
        view.status = fmt::format("U+{:04X} has no bytes in {}", static_cast<std::uint32_t>(ch.c), view.text_encoding->name);
        continue;
      }
      write_bytes_at_caret(view, *bytes);
      written = true;
    } else if (ch.length == 1) {
      if (auto digit = hex_digit_value(utf8.front())) {
        type_hex_digit(view, *buffer, *digit);
        written = true;
      }
    }
  }
  view.anchor.reset();
  return written;
}

// Pieces are parsed one at a time: "0xDE,AD BEEF" gives DE AD BE EF, but "D EAD" fails although
// its digits would pair up if joined.
std::optional<ByteBuffer> parse_hex_paste(std::string_view text) {
  ByteBuffer bytes;
  for (std::string_view piece : split_white_space(text, U",")) {
    if (piece.size() >= 2 && (piece.starts_with("0x") || piece.starts_with("0X"))) piece.remove_prefix(2);
    auto part = parse_hex_digits(piece);
    if (!part) return std::nullopt;
    bytes.insert(bytes.end(), part->begin(), part->end());
  }
  return bytes;
}

bool hex_paste_text(HexView& view, std::string_view text) {
  if (is_paged(view)) {
    view.status = "The large-file viewer is read-only";
    return false;
  }
  ByteBuffer bytes;
  if (view.text_pane) {
    bytes.assign(text.begin(), text.end());
  } else {
    auto parsed = parse_hex_paste(text);
    if (!parsed) {
      view.status = "The clipboard does not hold hex bytes; press Tab to paste it as text";
      return false;
    }
    bytes = std::move(*parsed);
  }
  // Leaves before the selection is touched, so an empty paste deletes nothing.
  if (bytes.empty()) return false;
  // Insert mode removes the selection first; overwrite mode only moves the caret to its start.
  // Both need the anchor, which is reset just after.
  if (view.insert_mode)
    delete_hex_selection(view);
  else if (auto selection = hex_selection(view))
    view.caret = selection->first;
  view.anchor.reset();
  view.low_nibble = false;
  write_bytes_at_caret(view, bytes);
  view.status = fmt::format("Pasted {} bytes", bytes.size());
  return true;
}

namespace {

std::string selection_as_text(HexView& view, ByteRange selection) {
  // The last offset of the selection is inclusive, hence the + 1. Bytes that are not valid UTF-8
  // are read as Latin-1, which has a character for every byte value.
  const ByteBuffer bytes = collect_for_hex_view(view, selection.first, selection.last + 1);
  if (io::is_valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
  return text::latin1_to_string(bytes);
}

}  // namespace

RequestOutcome carry_out_requests(HexView& view, ClipboardRequests requests) {
  RequestOutcome outcome;
  const bool paged = is_paged(view);
  // Only the cut is dropped; a copy asked for in the same frame still goes ahead.
  if (requests.cut && !paged && !view.insert_mode) {
    view.status = "Cut needs Insert mode: press the Insert key";
    requests.cut = false;
  }
  // In a paged view a cut becomes a plain copy: it passes the next test but deletes nothing.
  const bool cut = requests.cut && !paged;
  if (requests.copy || requests.cut) {
    const auto selection = hex_selection(view);
    if (!selection) {
      view.status = "Nothing is selected to copy";
    } else if (selection->count() > copy_limit) {
      // Only part of it could reach the clipboard, and a cut would delete the rest.
      view.status = selection_too_large_text;
    } else {
      // The text is taken before a cut removes the bytes it comes from.
      outcome.clipboard = view.text_pane ? selection_as_text(view, *selection) : copy_hex_selection(view);
      view.status = fmt::format("Copied {} bytes", selection->count());
      if (cut) {
        // Comparing revisions shows whether the deletion really changed the bytes.
        const std::uint64_t before = view.revision;
        delete_hex_selection(view);
        outcome.changed = view.revision != before;
      }
    }
  }
  outcome.request_paste = requests.paste;
  return outcome;
}

}  // namespace penwright::hex
