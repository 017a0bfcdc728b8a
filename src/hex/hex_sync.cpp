// Decoding edited bytes back into the text, and switching hex editing on and off.
#include "hex/hex_sync.hpp"

#include <fmt/format.h>

#include "doc/history.hpp"
#include "penwright-io/encoding.hpp"

namespace penwright::hex {

// Moves content between a document's text and the bytes of its hex view, using the registry row
// for the document's encoding name or the default row when there is none. Turning hex editing on
// encodes the text into a new view; turning it off and saving both go through sync_text_from_hex
// first. The view's undo depth, compared with synced_depth, tells whether byte edits are waiting
// to be brought over.
const io::EncodingDef& document_encoding(const doc::Document& document) {
  const io::EncodingDef* row = io::find_encoding(document.encoding);
  return row ? *row : io::default_encoding();
}

SyncOutcome sync_text_from_hex(doc::Document& document, HexView& view, bool binary) {
  const auto* bytes = std::get_if<ByteBuffer>(&view.source);
  // An empty synced_depth equals no size, so a view whose synced state was overwritten is decoded
  // again.
  if (binary || !bytes || view.synced_depth == view.undo.size()) return {};
  const io::EncodingDef& row = document_encoding(document);
  const bool usable = io::encoding_usable(row);
  const io::Decoded decoded = usable ? io::decode_text(*bytes, row) : io::detect_encoding(*bytes, io::default_encoding());
  if (decoded.lossy) return {SyncResult::NotValid, std::string(usable ? row.name : decoded.encoding->name)};
  doc::set_text(document, decoded.text, {});
  document.bom = decoded.bom;
  // Recorded only after the text is set, so a second call without new edits returns Unchanged.
  view.synced_depth = view.undo.size();
  return {SyncResult::Synced, {}};
}

bool document_is_modified(const doc::Document& document, const HexView* view) {
  return doc::is_modified(document) || (view && view->synced_depth != view->undo.size());
}

ToggleOutcome hex_edit_toggle(doc::Document& document, std::optional<HexView>& view, bool binary) {
  if (view) {
    const SyncOutcome sync = sync_text_from_hex(document, *view, binary);
    if (sync.result == SyncResult::NotValid)
      return {fmt::format("The bytes are not valid {}; the hex view stays open", sync.encoding), true};
    view.reset();
    return {};
  }
  const io::EncodingDef& row = document_encoding(document);
  auto encoded = io::encode_checked(document.text.to_string(), row, document.bom);
  // Characters the encoding cannot hold would come back as substitutes after the first byte edit.
  if (!encoded) return {fmt::format("Hex editing needs the text in {}: {}", row.name, io::display_text(encoded.error())), true};
  view = new_hex_view_for_text(std::move(*encoded), row);
  return {};
}

std::optional<RawBytesSave> prepare_text_save(doc::Document& document, HexView& view, bool binary) {
  const SyncOutcome sync = sync_text_from_hex(document, view, binary);
  if (sync.result != SyncResult::NotValid) return std::nullopt;
  // NotValid is returned only after the sync has found a ByteBuffer, so this get cannot throw. The
  // bytes are copied because the view stays open.
  return RawBytesSave{std::get<ByteBuffer>(view.source),
                      fmt::format("Saved the bytes as they are: they are not valid {}", sync.encoding)};
}

}  // namespace penwright::hex
