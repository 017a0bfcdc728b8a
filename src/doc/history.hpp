// Editing a Document: undo steps, grouped typing, undo groups, redo, and the saved state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"

namespace penwright::doc {

// Every change of a Document's text goes through these, on the UI thread. Ranges, positions or lines
// past the end of the text abort: callers build them from the current Document.

// Replaces range i by text i (the shorter list decides how many). The ranges must be ascending and
// disjoint (normalize_selections output). Returns the carets at the end of each inserted text, or
// absent when the Document is read-only. Pairs that change nothing record nothing. The texts are
// taken by value so that a caller's large result moves into the undo step instead of being copied.
std::optional<std::vector<Selection>> replace_ranges(Document& doc, TransactionKind kind,
                                                     const std::vector<Selection>& ranges,
                                                     std::vector<std::string> texts);

// Replaces the whole text as one standalone step, even on a read-only Document (reload, recovery).
// False when the text was already equal; nothing is recorded then.
bool set_text(Document& doc, std::string_view new_text, const std::vector<Selection>& selections);

// Applies and records prepared EditOps; false when nothing was applied (read-only, or no edits).
bool commit_transaction(Document& doc, TransactionKind kind, std::vector<EditOp> edits,
                        std::vector<Selection> selections_before, std::vector<Selection> selections_after);

struct HistoryStep {
  std::vector<Selection> selections;  // before the undone step, or after the redone one
  std::uint64_t first_changed_line = 0;  // UINT64_MAX for a step without edits
};

std::optional<HistoryStep> undo(Document& doc);  // absent when there is nothing to undo
std::optional<HistoryStep> redo(Document& doc);  // absent when there is nothing to redo

// Bracket a run of steps (a macro) so that it is undone as one; a nested begin keeps the outer start.
void begin_undo_group(Document& doc);
void end_undo_group(Document& doc);

// The text now matches the file (after a load, save or reload).
void mark_saved(Document& doc);
bool is_modified(const Document& doc);

// The two steps run for every applied EditOp; exposed for the history's own tests.
void apply_edit_to_rope(Document& doc, const EditOp& op);
void shift_bookmarks(Document& doc, const EditOp& op, std::uint64_t line_count_before);

}  // namespace penwright::doc
