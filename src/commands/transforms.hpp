// The per-selection transforms: every non-empty selection is replaced by a function of its text
// (case changes, Base64) in one standalone undo step, and then selects its new text.
//
// Carets (empty selections) take no part and are dropped afterwards. Each returns true when it
// handed its edit to the document and the document took it; false with no non-empty selection or
// on a read-only document, leaving everything unchanged.
#pragma once

#include <string_view>

#include "doc/document.hpp"
#include "editor/view_state.hpp"

namespace penwright::commands {

bool uppercase_selections(doc::Document& doc, editor::EditorView& view);
bool lowercase_selections(doc::Document& doc, editor::EditorView& view);
bool capitalize_selections(doc::Document& doc, editor::EditorView& view);
bool invert_case_selections(doc::Document& doc, editor::EditorView& view);
bool encode_selections_base64(doc::Document& doc, editor::EditorView& view);
// A selection that is not Base64 of UTF-8 becomes empty; callers check first with
// selections_decode_as_base64.
bool decode_selections_base64(doc::Document& doc, editor::EditorView& view);

// The decode command's check: every non-empty selection decodes and the bytes are UTF-8.
bool selections_decode_as_base64(const doc::Document& doc, const editor::EditorView& view);

// What the decode command shows (as a problem) when the check fails.
inline constexpr std::string_view not_base64_message =
    "The selection is not Base64 text that decodes to UTF-8; nothing was changed.";

}  // namespace penwright::commands
