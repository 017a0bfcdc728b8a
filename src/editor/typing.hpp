// Typing, Enter, paste and delete at every caret of a view, and reading the selected text.
//
// Each edit replaces the view's selections (sorted and merged) in one undo step through
// replace_ranges and installs the carets it returns. A read-only document refuses: nothing changes
// and the operation returns false; reporting that is the caller's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "doc/history_types.hpp"
#include "editor/view_state.hpp"

namespace penwright::editor {

// Replaces every selection with `text`, unchanged. In overwrite mode a typing step of one line
// also replaces as many grapheme clusters after each caret as `text` has chars, within the line and
// never into the next caret's range. Clears the goal column. False only when refused.
bool insert_text_at_carets(doc::Document& doc, EditorView& view, std::string_view text, doc::TransactionKind kind);

// Enter: the document's terminator, then with auto_indent the leading spaces and tabs of the
// caret's line up to the caret. Closes the typing group.
bool insert_newline_at_carets(doc::Document& doc, EditorView& view, const EditOptions& options);

// With several carets and as many lines in `text`, line i (without terminator) goes to caret i;
// otherwise every caret gets the whole text. Callers close the typing group first.
bool paste_at_carets(doc::Document& doc, EditorView& view, std::string_view text);

// Deletes the selections, or next to each caret one grapheme cluster or one word, backward or
// forward. False when nothing was deleted.
bool delete_at_carets(doc::Document& doc, EditorView& view, bool forward, bool by_word, const EditOptions& options);

// The non-empty selections' texts joined by the document's terminator; none when all are empty.
std::optional<std::string> selection_text(const doc::Document& doc, const EditorView& view);
std::vector<std::string> selection_texts(const doc::Document& doc, const std::vector<Selection>& selections);

// The pieces `paste_at_carets` hands out one per caret: split after every LF, an empty last piece
// dropped, trailing CR and LF removed from each.
std::vector<std::string> paste_lines(std::string_view text);

}  // namespace penwright::editor
