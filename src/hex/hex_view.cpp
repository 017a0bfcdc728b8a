// Byte edits, undo and redo, insertion and deletion, Go To and the hex text of a selection.
#include "hex/hex_view.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

namespace penwright::hex {

// Holds the bytes shown as hex, either an editable buffer or a read-only page cache, and changes
// the buffer through undoable edits. Writing, inserting and deleting build a ByteEdit and hand it
// to apply_byte_edit, which swaps the byte range, counts a revision and records the step; undo and
// redo run the same swap in opposite directions. Room is reserved before bytes move, so a step
// that runs out of memory leaves the bytes and the history in agreement.
HexView new_hex_view(ByteBuffer bytes) {
  HexView view;
  view.source = std::move(bytes);
  return view;
}

HexView new_hex_view_for_text(ByteBuffer bytes, const io::EncodingDef& encoding) {
  HexView view = new_hex_view(std::move(bytes));
  // Only the address is kept, so the encoding row must outlive the view.
  view.text_encoding = &encoding;
  return view;
}

std::expected<HexView, platform::IoError> open_large_file_view(const std::filesystem::path& path) {
  auto cache = open_page_cache(path);
  if (!cache) return std::unexpected(cache.error());
  HexView view;
  view.source = std::move(*cache);
  return view;
}

bool is_paged(const HexView& view) { return std::holds_alternative<PageCache>(view.source); }

std::uint64_t view_size(const HexView& view) {
  if (const auto* buffer = std::get_if<ByteBuffer>(&view.source)) return buffer->size();
  return std::get<PageCache>(view.source).length;
}

std::optional<std::uint8_t> hex_byte_at(HexView& view, std::uint64_t offset) {
  if (auto* buffer = std::get_if<ByteBuffer>(&view.source)) {
    if (offset >= buffer->size()) return std::nullopt;
    return (*buffer)[offset];
  }
  return page_cache_read(std::get<PageCache>(view.source), offset);
}

ByteBuffer collect_for_hex_view(HexView& view, std::uint64_t start, std::uint64_t end) {
  ByteBuffer out;
  // Clipped first, so a caller may pass an end past the last byte.
  end = std::min(end, view_size(view));
  if (start >= end) return out;
  if (const auto* buffer = std::get_if<ByteBuffer>(&view.source))
    return ByteBuffer(buffer->begin() + static_cast<std::ptrdiff_t>(start), buffer->begin() + static_cast<std::ptrdiff_t>(end));
  out.reserve(end - start);
  // Bytes the page cache cannot deliver are left out, so the result can be shorter than end -
  // start, with later bytes moved up.
  for (std::uint64_t o = start; o < end; ++o)
    if (auto b = hex_byte_at(view, o)) out.push_back(*b);
  return out;
}

std::optional<ByteRange> hex_selection(const HexView& view) {
  if (!view.anchor || *view.anchor == view.caret) return std::nullopt;
  return ByteRange{std::min(*view.anchor, view.caret), std::max(*view.anchor, view.caret)};
}

void hex_select_all(HexView& view) {
  const std::uint64_t size = view_size(view);
  view.anchor = 0;
  // The caret's byte belongs to the selection, so 10 bytes give anchor 0 and caret 9. A single
  // byte gives 0 and 0, which hex_selection reports as no selection.
  view.caret = size == 0 ? 0 : size - 1;
  view.low_nibble = false;
}

namespace {

// Replaces buffer[offset, offset + length) (clipped to the end) by `with`. The room is reserved
// before anything moves, so a failed allocation leaves the buffer as it was.
bool replace_range(ByteBuffer& buffer, std::uint64_t offset, std::uint64_t length, const ByteBuffer& with) {
  if (offset > buffer.size()) std::abort();  // callers clamp offsets to the size
  // The length is limited to what is left before it is added, so the sum cannot wrap: with 10
  // bytes, offset 8 and length 5, end is 10.
  const std::uint64_t end = offset + std::min(length, buffer.size() - offset);
  try {
    // Only growth needs room: replacing 2 of 10 bytes by 5 reserves 13, and the insert below then
    // fits without allocating.
    if (with.size() > end - offset) buffer.reserve(buffer.size() - (end - offset) + with.size());
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  const auto at = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
  buffer.erase(at, buffer.begin() + static_cast<std::ptrdiff_t>(end));
  buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(offset), with.begin(), with.end());
  return true;
}

// Gets the allocation of the later push_back out of the way, so that a step cannot fail once the
// bytes have changed.
bool reserve_one_more(std::vector<ByteEdit>& list) {
  try {
    list.reserve(list.size() + 1);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

bool apply_byte_edit(HexView& view, ByteEdit edit) {
  auto* buffer = std::get_if<ByteBuffer>(&view.source);
  if (!buffer) return true;
  if (!reserve_one_more(view.undo)) return false;
  if (!replace_range(*buffer, edit.offset, edit.removed.size(), edit.inserted)) return false;
  ++view.revision;
  if (!view.redo.empty()) {
    // The synced state lay among the steps about to be cleared. If the text was synced at depth 3
    // and two steps were undone, two new edits would reach depth 3 again with other bytes and pass
    // for synced.
    if (view.synced_depth && *view.synced_depth > view.undo.size()) view.synced_depth.reset();
    view.redo.clear();
  }
  view.undo.push_back(std::move(edit));
  return true;
}

void hex_undo(HexView& view) {
  // Room on the redo list comes before the byte change; if either allocation fails, the bytes,
  // caret and both lists stay as they are.
  if (view.undo.empty() || !reserve_one_more(view.redo)) return;
  ByteEdit& edit = view.undo.back();
  if (auto* buffer = std::get_if<ByteBuffer>(&view.source)) {
    if (!replace_range(*buffer, std::min<std::uint64_t>(edit.offset, buffer->size()), edit.inserted.size(), edit.removed))
      return;
    ++view.revision;
  }
  view.caret = edit.caret_before;
  view.low_nibble = false;
  // The edit is a reference into the undo list, so it is moved out before the entry is popped.
  view.redo.push_back(std::move(edit));
  view.undo.pop_back();
}

void hex_redo(HexView& view) {
  if (view.redo.empty() || !reserve_one_more(view.undo)) return;
  ByteEdit& edit = view.redo.back();
  if (auto* buffer = std::get_if<ByteBuffer>(&view.source)) {
    if (!replace_range(*buffer, std::min<std::uint64_t>(edit.offset, buffer->size()), edit.removed.size(), edit.inserted))
      return;
    ++view.revision;
  }
  // Two bytes written at offset 5 put the caret on 7; a redone deletion has nothing inserted and
  // puts it on its offset.
  view.caret = edit.offset + edit.inserted.size();
  view.low_nibble = false;  // the caret moved: a following digit starts a new byte
  view.undo.push_back(std::move(edit));
  view.redo.pop_back();
}

void write_bytes_at_caret(HexView& view, const ByteBuffer& bytes) {
  auto* buffer = std::get_if<ByteBuffer>(&view.source);
  if (!buffer) return;
  const std::uint64_t p = std::min<std::uint64_t>(view.caret, buffer->size());
  ByteEdit edit;
  edit.offset = p;
  edit.caret_before = p;
  edit.inserted = bytes;
  if (!view.insert_mode) {
    // Overwriting may run past the end: with 10 bytes and the caret on 9, writing 3 bytes removes
    // 1 and leaves 12, with the caret on 12.
    const std::uint64_t end = std::min<std::uint64_t>(p + bytes.size(), buffer->size());
    edit.removed.assign(buffer->begin() + static_cast<std::ptrdiff_t>(p), buffer->begin() + static_cast<std::ptrdiff_t>(end));
  }
  view.low_nibble = false;
  if (apply_byte_edit(view, std::move(edit))) view.caret = p + bytes.size();
}

std::expected<void, std::string> hex_insert_delete(HexView& view, std::uint64_t count, bool remove) {
  auto* buffer = std::get_if<ByteBuffer>(&view.source);
  if (!buffer) return std::unexpected(std::string("The large-file viewer is read-only"));
  const std::uint64_t size = buffer->size();
  const std::uint64_t p = std::min(view.caret, size);
  // Written as count > size - p: p + count wraps for a huge count.
  if (remove && count > size - p) return std::unexpected(fmt::format("Only {} bytes follow the cursor", size - p));
  view.low_nibble = false;
  // Returning here keeps an empty step out of the undo list.
  if (count == 0) return {};
  ByteEdit edit;
  edit.offset = p;
  edit.caret_before = p;
  const auto no_memory = [&] {
    return std::unexpected(remove ? fmt::format("Not enough memory to delete {} bytes", count)
                                  : fmt::format("Not enough memory to insert {} bytes", count));
  };
  // Filling the edit can fail for a huge count, with length_error above the vector's maximum size
  // and bad_alloc when memory runs out. The view's bytes are still untouched at this point.
  try {
    if (remove)
      edit.removed.assign(buffer->begin() + static_cast<std::ptrdiff_t>(p), buffer->begin() + static_cast<std::ptrdiff_t>(p + count));
    else
      edit.inserted.assign(count, 0x20);
  } catch (const std::bad_alloc&) {
    return no_memory();
  } catch (const std::length_error&) {
    return no_memory();
  }
  if (!apply_byte_edit(view, std::move(edit))) return no_memory();
  return {};
}

void delete_hex_selection(HexView& view) {
  const auto selection = hex_selection(view);
  if (!selection) return;
  // Set before the deletion, because hex_insert_delete removes bytes from the caret onwards.
  view.caret = selection->first;
  view.anchor.reset();
  view.low_nibble = false;
  // The caret can stand just past the last byte, so the end is clipped: 10 bytes, anchor 7 and
  // caret 10 give end 10 and delete 3 bytes.
  const std::uint64_t end = std::min(view_size(view), selection->last + 1);
  if (end > selection->first) (void)hex_insert_delete(view, end - selection->first, true);
}

std::pair<std::uint64_t, std::uint64_t> hex_go_to_offset(HexView& view, std::uint64_t offset) {
  const std::uint64_t size = view_size(view);
  view.caret = size == 0 ? 0 : std::min(offset, size - 1);
  view.anchor.reset();
  view.low_nibble = false;
  const std::uint64_t row = view.caret / view.bytes_per_row;
  // Subtracting as double lets the first rows go below zero and be raised to 0 instead of
  // wrapping. With 16 bytes per row, offset 0x1234 is row 291, column 4, and scrolls to row 283.
  view.scroll_row = std::max(static_cast<double>(row) - 8.0, 0.0);
  return {row, view.caret % view.bytes_per_row};
}

std::optional<std::string> copy_hex_selection(HexView& view) {
  const auto selection = hex_selection(view);
  if (!selection) return std::nullopt;
  static constexpr char digits[] = "0123456789ABCDEF";
  const std::uint64_t count = std::min(selection->count(), copy_limit);
  std::string text;
  text.reserve(count * 3);
  for (std::uint64_t i = 0; i < count; ++i) {
    // A byte that cannot be read is written as 00, so the bytes after it keep their place in the
    // text.
    const std::uint8_t b = hex_byte_at(view, selection->first + i).value_or(0);
    if (i > 0) text.push_back(' ');
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0xF]);
  }
  return text;
}

HexCopyOutcome hex_copy_selected_view(HexView& view) {
  const auto selection = hex_selection(view);
  if (!selection) return {};
  // Tested before copying, because copy_hex_selection would shorten the text to the limit without
  // saying so.
  if (selection->count() > copy_limit) return {std::nullopt, selection_too_large_text, true};
  return {copy_hex_selection(view), "Copied the selected bytes as hex", false};
}

}  // namespace penwright::hex
