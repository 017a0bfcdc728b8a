// The hex view's state: bytes in memory or read through the page cache, byte edits with undo and
// redo, Insert/Overwrite writing, inserting and deleting runs of bytes, Go To and the hex text of a
// selection.
//
// UI thread only. A view is kept by the document's entry while the document is shown as bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hex/page_cache.hpp"
#include "penwright-io/registry.hpp"
#include "platform/channel.hpp"

namespace penwright::hex {

using ByteBuffer = std::vector<std::uint8_t>;

// One change of the bytes; undo puts `removed` back in place of `inserted`.
struct ByteEdit {
  ByteBuffer removed;
  ByteBuffer inserted;
  std::uint64_t offset = 0;
  std::uint64_t caret_before = 0;
  friend bool operator==(const ByteEdit&, const ByteEdit&) = default;
};

// The running background search (hex_search.hpp); its thread shares only the two atomics.
struct HexSearch {
  platform::Receiver<std::optional<std::uint64_t>> results;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::uint64_t>> progress;  // where the next chunk is read
  std::uint64_t revision = 0;  // the view's revision when the search started
};

// Memory: editable bytes. Paged: the read-only large-file viewer.
using ByteSource = std::variant<ByteBuffer, PageCache>;

inline constexpr std::uint64_t copy_limit = 16 * 1024 * 1024;  // bytes; about 48 MiB of hex text

struct HexView {
  std::optional<std::uint64_t> anchor;  // none: no selection
  // Length of `undo` at which the document's text last matched the bytes (for a binary document:
  // at which the bytes were last saved); none once that state was undone and overwritten.
  std::optional<std::uint64_t> synced_depth = 0;
  std::optional<HexSearch> search;
  std::vector<ByteEdit> undo;  // newest last, no depth limit
  std::vector<ByteEdit> redo;  // newest last
  ByteSource source;
  std::optional<std::string> status;  // shown at the end of the status line
  std::uint64_t bytes_per_row = 16;
  double scroll_row = 0;  // first visible row, may be fractional
  std::uint64_t caret = 0;
  bool pending_copy = false;
  bool pending_cut = false;
  bool pending_paste = false;
  bool text_pane = false;    // keyboard input goes to the text pane
  bool insert_mode = false;  // false: Overwrite
  bool low_nibble = false;   // the high digit of the byte at the caret has just been typed
  // One more for every change of the bytes (edit, undo, redo, second digit), so that a search
  // answer computed on older bytes is recognised and dropped.
  std::uint64_t revision = 0;
  // Text documents only: the encoding whose bytes a character typed in the text pane becomes. None
  // for binary documents and the viewer, where a character up to U+00FF is its own byte.
  const io::EncodingDef* text_encoding = nullptr;
};

// A view over bytes held in memory, every flag off (Overwrite, hex pane), synced at depth 0.
HexView new_hex_view(ByteBuffer bytes);
// The same for a text document's encoded text: typed characters are written in `encoding`.
HexView new_hex_view_for_text(ByteBuffer bytes, const io::EncodingDef& encoding);
// The large-file viewer over the file at `path`; the open or metadata error otherwise.
std::expected<HexView, platform::IoError> open_large_file_view(const std::filesystem::path& path);

bool is_paged(const HexView& view);
std::uint64_t view_size(const HexView& view);
// The byte at `offset`, none past the end or where the viewer could not read it. May load a page.
std::optional<std::uint8_t> hex_byte_at(HexView& view, std::uint64_t offset);
// The available bytes at start <= offset < end, in order.
ByteBuffer collect_for_hex_view(HexView& view, std::uint64_t start, std::uint64_t end);

// The selected bytes, first and last included; none when no anchor is set or it equals the caret.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t count() const { return last - first + 1; }
};
std::optional<ByteRange> hex_selection(const HexView& view);
// Selects from the first byte to the last (the caret on 0 when there is none).
void hex_select_all(HexView& view);

// Applies and records an edit (discarded by the viewer). False, with nothing changed, when memory
// for it could not be had.
bool apply_byte_edit(HexView& view, ByteEdit edit);
void hex_undo(HexView& view);
void hex_redo(HexView& view);
// Inserts (Insert mode) or overwrites the bytes at the caret and moves the caret after them.
// The viewer is never written: its callers refuse beforehand.
void write_bytes_at_caret(HexView& view, const ByteBuffer& bytes);
// Inserts `count` bytes 0x20 at the caret (which stays on the first of them) or deletes `count`
// bytes from it; the user's message on failure.
std::expected<void, std::string> hex_insert_delete(HexView& view, std::uint64_t count, bool remove);
// Deletes the selection and puts the caret at its start; nothing without a selection.
void delete_hex_selection(HexView& view);
// Puts the caret on the byte (the last one past the end) eight rows below the top; (row, column).
std::pair<std::uint64_t, std::uint64_t> hex_go_to_offset(HexView& view, std::uint64_t offset);
// "0A FF 20" for the selection's first 16 MiB; none without a selection.
std::optional<std::string> copy_hex_selection(HexView& view);

// The refusal of a copy or cut larger than copy_limit: only part of it could reach the clipboard.
inline constexpr const char* selection_too_large_text = "The selection is larger than 16 MiB; select less to copy it";

// What `edit.hex-functions.hex-copy-selected-view` does: the clipboard text and the status.
struct HexCopyOutcome {
  std::optional<std::string> clipboard;
  std::optional<std::string> status;
  bool problem = false;
};
HexCopyOutcome hex_copy_selected_view(HexView& view);

}  // namespace penwright::hex
