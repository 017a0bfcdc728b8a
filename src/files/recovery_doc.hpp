// Between Documents and recovery snapshots: what a snapshot holds of a Document, and putting it back.
#pragma once

#include "doc/document.hpp"
#include "files/recovery.hpp"

namespace penwright::files {

// Whether the document gets a snapshot: modified, not shown as bytes, not too long.
bool snapshot_eligible(const doc::Document& document, bool has_hex_view);

// The snapshot of the document as it stands. The path is its UTF-8 text, as the file system gave it.
Recovery recovery_from_document(const doc::Document& document);

// Puts the snapshot's text into `target` as one undoable step, with one caret at 0, and takes its
// attributes: the encoding when the registry knows it (else "UTF-8"), the byte-order mark, the
// language when the table has it (else plain text), the line ending when it is one of the three,
// and the path when the target has none. The target then counts as modified until it is saved.
void apply_recovery(doc::Document& target, const Recovery& record);

}  // namespace penwright::files
