// The bridge between a hex view and its document's text: decoding edited bytes back into the text,
// the modified test, switching hex editing on and off, and what a save writes while bytes are shown.
//
// These take a document entry's parts as plain inputs (the Document, its optional HexView, its
// binary-document flag), so they need no App. UI thread only.
#pragma once

#include <optional>
#include <string>

#include "doc/document.hpp"
#include "hex/hex_view.hpp"

namespace penwright::hex {

enum class SyncResult {
  Unchanged,  // nothing to bring over: binary document, viewer, no edits since the last sync
  Synced,     // the text now holds the decoded bytes
  NotValid,   // the bytes do not decode cleanly; the text was left alone and the view stays
};

struct SyncOutcome {
  SyncResult result = SyncResult::Unchanged;
  std::string encoding;  // NotValid: the encoding the bytes failed in
};

// Decodes the view's bytes into the document's text as one standalone step when they changed since
// the last sync. Bytes that are not valid in the document's encoding would turn into U+FFFD
// silently, so they are refused instead.
SyncOutcome sync_text_from_hex(doc::Document& document, HexView& view, bool binary);

// The document's own modified state, or byte edits the text does not have yet.
bool document_is_modified(const doc::Document& document, const HexView* view);

// `edit.hex-functions.hex-edit`: with a view, brings its edits into the text and drops it (kept when
// the bytes are not valid); without one, shows the text's bytes in its encoding. The status to show.
struct ToggleOutcome {
  std::optional<std::string> status;
  bool problem = false;
};
ToggleOutcome hex_edit_toggle(doc::Document& document, std::optional<HexView>& view, bool binary);

// What the text save path writes for a text document shown in hex: none when the text (synced
// first) is to be encoded as usual; the view's bytes as they are, with the status to show once
// they are written, when they are not valid in the document's encoding.
struct RawBytesSave {
  ByteBuffer bytes;
  std::string status;  // "Saved the bytes as they are: they are not valid {encoding}"
};
std::optional<RawBytesSave> prepare_text_save(doc::Document& document, HexView& view, bool binary);

// The registry row of the document's encoding name, or the default row.
const io::EncodingDef& document_encoding(const doc::Document& document);

}  // namespace penwright::hex
