// What the dialog's sets menu, set list, set form and prompts call: switching with the unsaved-changes
// question, creating, renaming, deleting, saving and reverting sets, and loading one. Failures go
// to the message line as set_error_text unless a result is returned.
#pragma once

#include <optional>
#include <string_view>

#include "brisa-keymap/set_dialog.hpp"

namespace brisa::keymap {

// A store is lent and the active set's table differs from the working overrides.
bool has_unsaved_set_changes(const ShortcutsContext& context);
// The working overrides become a copy of the active set's table (with a store); the history starts
// empty, the editing state and the prompt go, and the change notice is raised.
void load_active_set(SetDialogState& state, const ShortcutsContext& context);
void switch_to_set(SetDialogState& state, const ShortcutsContext& context, std::string_view name);
void begin_set_import(SetDialogState& state, const ShortcutsContext& context);
bool set_name_taken(const ShortcutsContext& context, std::string_view name);
void create_set_from_form(SetDialogState& state, const ShortcutsContext& context, std::string_view name,
                          const std::optional<std::string>& base);
void rename_active_set(SetDialogState& state, const ShortcutsContext& context, std::string_view name);
void begin_delete_set(SetDialogState& state, const ShortcutsContext& context);
SetResult<void> save_active_set(SetDialogState& state, const ShortcutsContext& context);
void revert_active_set(SetDialogState& state, const ShortcutsContext& context);
void request_set_action(SetDialogState& state, const ShortcutsContext& context, SetAction action);
void run_set_action(SetDialogState& state, const ShortcutsContext& context, const SetAction& action);
void apply_set_action(SetDialogState& state, const ShortcutsContext& context, int answer);
// The set made by an import and the completed report.
struct ImportedSet {
  std::string name;
  ImportReport report;
};

// Opens the review of a read file: the review is computed, the name field holds the file's set name
// (else "Imported"), and the editing state, the prompt and the message go.
void open_import_review(SetDialogState& state, const ShortcutsContext& context, ImportReviewInput input);
// The review's confirm: with a store, a new set from the review (the review stays open unchanged on
// failure); without, the planned changes go into the working overrides as one undoable step.
void import_into_set(SetDialogState& state, const ShortcutsContext& context);
// Applies the review to a copy of the keymap and stores the result as a new custom set, named by
// `name`, else the file's set name, else "Imported" (also when the name is not valid).
SetResult<ImportedSet> new_set_from_review(const ShortcutsContext& context, const ReviewResult& review,
                                           const std::optional<std::string>& name);
// Takes candidate `column` of suggestion row `row` as the user's choice for its item, recomputes the
// review and hands the choices to the host.
void choose_import_candidate(SetDialogState& state, const ShortcutsContext& context, std::size_t row,
                             std::size_t column);

// The dialog's change handling after the working overrides changed.
void commit_set_change(SetDialogState& state, const ShortcutsContext& context);

}  // namespace brisa::keymap
