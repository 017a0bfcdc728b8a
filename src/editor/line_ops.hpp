// Whole-line operations: move, delete, duplicate, comment toggles and indentation.
//
// Each applies one standalone undo step (closing the typing group first) and returns true when it
// handed an edit to the document and the document took it; false when there was nothing to do or
// the document is read-only (the view then keeps its selections). Move, delete, duplicate and
// comment act on the primary selection's lines and leave one selection; indent acts on all.
#pragma once

#include <string_view>

#include "doc/document.hpp"
#include "editor/view_state.hpp"

namespace penwright::editor {

// The comment markers of the document's language; an empty text means the language has none.
struct CommentMarkers {
  std::string_view line_comment;
  std::string_view block_open;
  std::string_view block_close;
};

bool move_lines(doc::Document& doc, EditorView& view, bool up);
bool delete_lines(doc::Document& doc, EditorView& view);
bool duplicate_lines(doc::Document& doc, EditorView& view);
// Toggles: with a line marker, comments the non-blank lines of the span at their common
// indentation unless all are commented, which uncomments them; with only block markers, wraps or
// unwraps a non-empty primary selection.
bool comment_lines(doc::Document& doc, EditorView& view, const CommentMarkers& markers);
// Adds one indentation unit to every non-empty line the selections touch, or removes one tab or up
// to tab_width leading spaces; every selection then covers its whole lines.
bool indent_lines(doc::Document& doc, EditorView& view, const EditOptions& options, bool remove);

// The checks the comment commands make before toggling, so that adding never uncomments and
// removing never comments. Without a line marker both are true (block mode always toggles).
bool comment_add_applies(const doc::Document& doc, const EditorView& view, const CommentMarkers& markers);
bool comment_remove_applies(const doc::Document& doc, const EditorView& view, const CommentMarkers& markers);

}  // namespace penwright::editor
