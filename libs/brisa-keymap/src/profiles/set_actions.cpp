// The set actions of the shortcuts dialog, with their prompts and the rules for working without a store.
#include "brisa-keymap/set_actions.hpp"

#include <algorithm>

#include "brisa-keymap/rows.hpp"
#include "brisa-keymap/template.hpp"

namespace brisa::keymap {
namespace {

// Carries out the set actions of the shortcuts dialog on the dialog state, the working keymap and
// an optional store. An action that could lose unsaved edits goes through request_set_action,
// which parks it in state.prompt; apply_set_action later takes the answer, saves or discards, and
// resumes it through run_set_action. load_active_set is the step that copies the active set's
// table into the keymap, so the store's active name has to be set before it. Failures become a
// warning in state.message, and work for the host, such as opening a file, is left in
// state.request.
void show(SetDialogState& state, const ShortcutsContext& context, const SetError& error) {
  state.message = DialogMessage::warning(set_error_text(error, context.texts));
}

constexpr SetError kNotFound{SetError::NotFound, 0};

EditHistory& history_of(SetDialogState& state) {
  // The history is made on first use, so callers can record a change without checking for one.
  if (!state.history) state.history.emplace();
  return *state.history;
}

// Runs the action; the message line is left to the caller.
SetResult<void> carry_out(SetDialogState& state, const ShortcutsContext& context, const SetAction& action) {
  switch (action.kind) {
    case SetAction::Switch: {
      if (!context.store) return std::unexpected(kNotFound);
      // Selecting comes first because load_active_set reads whichever table the store calls
      // active. A failed selection returns before the keymap is touched.
      if (auto selected = select_set(*context.store, context.builtins, action.name); !selected) return selected;
      load_active_set(state, context);
      return {};
    }
    case SetAction::New: {
      // Both creators are laxer than this check: create_set overwrites a custom set of exactly
      // this name, and create_set_based_on would number the name instead of refusing it. It is
      // tested again here because a save prompt, and the save itself, can come between the form
      // and this point.
      if (set_name_taken(context, action.name)) return std::unexpected(SetError{SetError::NameExists, 0});
      if (!context.store) return std::unexpected(kNotFound);
      SetStore& store = *context.store;
      // With a base the new set copies that set's table; without one it takes the working table,
      // unsaved edits included.
      auto created = action.base ? create_set_based_on(store, context.builtins, *action.base, action.name)
                                 : create_set(store, context.builtins, action.name, context.keymap.saved);
      if (!created) return std::unexpected(created.error());
      // *created is the name as stored, trimmed and perhaps numbered, so it is used here rather
      // than action.name.
      if (auto selected = select_set(store, context.builtins, *created); !selected) return selected;
      load_active_set(state, context);
      return {};
    }
    case SetAction::Import: {
      // Importing only asks for a file at this stage; neither the keymap nor the store changes
      // yet. The formats offered are the own one first, then those the host supplies.
      OpenSetFile open{{"brisa-keymap"}};
      for (const HostFormat& format : context.options.import_formats) open.formats.push_back(format.name);
      state.request = std::move(open);
      return {};
    }
  }
  return {};
}

}  // namespace

std::string set_prompt_text(const SetPrompt& prompt, const KeymapTexts& texts) {
  switch (prompt.kind) {
    case SetPrompt::ResetAll: return fill_template(texts.text("Restore every default shortcut in this set?"), {});
    case SetPrompt::DeleteSet: return fill_template(texts.text("Delete the set “{set}”?"), {{"set", prompt.set}});
    case SetPrompt::SaveChanges: return fill_template(texts.text("Save changes to “{set}”?"), {{"set", prompt.set}});
  }
  return {};
}

// The order is a contract with apply_set_action, which gets the index of the chosen button: 0
// confirms, and for SaveChanges 1 discards the edits and 2 cancels.
std::vector<std::string> set_prompt_buttons(const SetPrompt& prompt, const KeymapTexts& texts) {
  switch (prompt.kind) {
    case SetPrompt::ResetAll: return {texts.text("Reset All"), texts.text("Cancel")};
    case SetPrompt::DeleteSet: return {texts.text("Delete"), texts.text("Cancel")};
    case SetPrompt::SaveChanges: return {texts.text("Save"), texts.text("Don't Save"), texts.text("Cancel")};
  }
  return {};
}

// Compares the working table with the stored one. Without a store there is nothing to compare
// with, so the answer is false and no save prompt comes up.
bool has_unsaved_set_changes(const ShortcutsContext& context) {
  if (!context.store) return false;
  return !same_set_table(active_set_overrides(*context.store, context.builtins), context.keymap.saved);
}

// The history is replaced, not kept, because its snapshots belong to the table shown before;
// undoing into them would put another set's shortcuts into this one. Without a store the keymap
// stays as it is and only the dialog state is reset.
void load_active_set(SetDialogState& state, const ShortcutsContext& context) {
  if (context.store) set_overrides(context.keymap, active_set_overrides(*context.store, context.builtins));
  state.history.emplace();
  if (context.drop_editing_state) context.drop_editing_state();
  state.prompt.reset();
  state.changed = true;
}

void commit_set_change(SetDialogState& state, const ShortcutsContext& context) {
  state.changed = true;
  if (context.commit_pending_edit) context.commit_pending_edit();
}

// Success clears the message, so a warning from an earlier attempt does not linger.
void run_set_action(SetDialogState& state, const ShortcutsContext& context, const SetAction& action) {
  if (auto done = carry_out(state, context, action); done) {
    state.message.reset();
  } else {
    show(state, context, done.error());
  }
}

void request_set_action(SetDialogState& state, const ShortcutsContext& context, SetAction action) {
  // A true result implies a store, which is what allows the dereference in the next statement.
  if (has_unsaved_set_changes(context)) {
    // The prompt owns the action, since the answer arrives in a later call when the caller's copy
    // is gone.
    state.prompt = SetPrompt{SetPrompt::SaveChanges, active_set_name(*context.store, context.builtins),
                             std::move(action)};
    return;
  }
  run_set_action(state, context, action);
}

void switch_to_set(SetDialogState& state, const ShortcutsContext& context, std::string_view name) {
  // Drops an older prompt together with the action parked in it, so that the latest choice counts.
  state.prompt.reset();
  request_set_action(state, context, SetAction{SetAction::Switch, std::string(name), std::nullopt});
}

void begin_set_import(SetDialogState& state, const ShortcutsContext& context) {
  request_set_action(state, context, SetAction{SetAction::Import, {}, std::nullopt});
}

bool set_name_taken(const ShortcutsContext& context, std::string_view name) {
  if (!context.store) return false;
  // Stored names are trimmed, so the text is cleaned before the lookup: " Mine " clashes with
  // "mine". An invalid name counts as not taken here; the creating functions reject it with their
  // own error.
  const auto cleaned = validate_set_name(name);
  return cleaned && set_name_exists(*context.store, context.builtins, *cleaned);
}

void create_set_from_form(SetDialogState& state, const ShortcutsContext& context, std::string_view name,
                          const std::optional<std::string>& base) {
  if (set_name_taken(context, name)) {
    show(state, context, SetError{SetError::NameExists, 0});
    return;
  }
  SetAction action{SetAction::New, std::string(name), base};
  // Starting from a base replaces the working table, so unsaved edits have to be settled first.
  // Without a base the working table itself becomes the new set and nothing is lost, so no prompt
  // is needed.
  if (base) {
    request_set_action(state, context, std::move(action));
  } else {
    run_set_action(state, context, action);
  }
}

void rename_active_set(SetDialogState& state, const ShortcutsContext& context, std::string_view name) {
  if (!context.store) {
    show(state, context, kNotFound);
    return;
  }
  const std::string active = active_set_name(*context.store, context.builtins);
  if (auto renamed = rename_set(*context.store, context.builtins, active, name); !renamed) {
    show(state, context, renamed.error());
    return;
  }
  // Only the name changed: the working table, its unsaved edits and the undo history stay.
  state.changed = true;
  state.message.reset();
}

void begin_delete_set(SetDialogState& state, const ShortcutsContext& context) {
  if (!context.store) return;
  const std::string active = active_set_name(*context.store, context.builtins);
  // Built-in sets are not in custom, so for them the request ends here without a prompt or a
  // message.
  if (!context.store->custom.contains(active)) return;
  state.prompt = SetPrompt{SetPrompt::DeleteSet, active, std::nullopt};
}

SetResult<void> save_active_set(SetDialogState& state, const ShortcutsContext& context) {
  // This early return also covers a missing store, so the dereference below relies on it.
  if (!has_unsaved_set_changes(context)) return {};
  const std::string fallback = context.texts.text(context.options.custom_set_name);
  // When a built-in set is active, this creates a custom set named after the fallback and makes it
  // active. The keymap already holds the saved table, so there is no reload and the undo history
  // survives.
  const auto saved = save_into_active_set(*context.store, context.builtins, context.keymap.saved, fallback);
  if (!saved) return std::unexpected(saved.error());
  state.changed = true;
  return {};
}

void revert_active_set(SetDialogState& state, const ShortcutsContext& context) {
  if (!context.store) return;
  state.message.reset();
  KeymapOverrides table = active_set_overrides(*context.store, context.builtins);
  // Goes through the history, unlike load_active_set, so a revert can be undone. If the tables are
  // already equal nothing is recorded or committed.
  if (replace_overrides_with_undo(history_of(state), context.keymap, std::move(table)))
    commit_set_change(state, context);
}

void apply_set_action(SetDialogState& state, const ShortcutsContext& context, int answer) {
  if (!state.prompt) return;
  // Moved to a local because load_active_set clears state.prompt while prompt.action is still
  // needed below. Clearing it at once also closes the prompt for every answer, cancel included.
  SetPrompt prompt = std::move(*state.prompt);
  state.prompt.reset();
  switch (prompt.kind) {
    case SetPrompt::ResetAll:
      if (answer != 0) return;
      state.message.reset();
      if (record_keymap_edit(history_of(state), context.keymap)) commit_set_change(state, context);
      return;
    case SetPrompt::DeleteSet: {
      if (answer != 0) return;
      if (!context.store) {
        show(state, context, kNotFound);
        return;
      }
      // Has to be read before the deletion, which moves the active name to the first built-in set.
      const bool was_active = active_set_name(*context.store, context.builtins) == prompt.set;
      if (auto deleted = delete_set(*context.store, context.builtins, prompt.set); !deleted) {
        show(state, context, deleted.error());
        return;
      }
      // Only deleting the active set changes the working table; after deleting another one,
      // unsaved edits and history stay.
      if (was_active) {
        load_active_set(state, context);
      } else {
        state.changed = true;
      }
      state.message.reset();
      return;
    }
    case SetPrompt::SaveChanges: {
      if (!prompt.action) return;
      if (answer == 0) {
        // If saving fails, the parked action is not run, because it could replace the edits that
        // were just not saved.
        if (auto saved = save_active_set(state, context); !saved) {
          show(state, context, saved.error());
          return;
        }
        run_set_action(state, context, *prompt.action);
      } else if (answer == 1) {
        if (!context.store) {
          show(state, context, kNotFound);
          return;
        }
        // Discarding means loading the stored table of the set again. This is needed even though a
        // switch would load its own table, because an import starts from the working keymap and
        // would otherwise carry the discarded edits along.
        if (auto selected = select_set(*context.store, context.builtins, prompt.set); !selected) {
          show(state, context, selected.error());
          return;
        }
        load_active_set(state, context);
        run_set_action(state, context, *prompt.action);
      }
      return;
    }
  }
}

void open_import_review(SetDialogState& state, const ShortcutsContext& context, ImportReviewInput input) {
  if (context.drop_editing_state) context.drop_editing_state();
  state.prompt.reset();
  state.message.reset();
  ImportReviewState review;
  // The result and the name field are both derived from input, so they have to be made before it
  // is moved away.
  review.result = build_import_review(input, context.keymap, input.options);
  review.name_field = input.file_set_name.value_or(context.texts.text("Imported"));
  review.input = std::move(input);
  state.review = std::move(review);
}

void import_into_set(SetDialogState& state, const ShortcutsContext& context) {
  if (!state.review) return;
  // The review is taken out while the import runs and put back on each path below: unchanged after
  // a failure, so the user can try again, or with its report and final name after success.
  ImportReviewState review = std::move(*state.review);
  state.review.reset();
  if (context.store) {
    std::optional<std::string> name;
    // An empty field passes no name, which lets new_set_from_review take the name from the file or
    // the default one.
    if (!review.name_field.empty()) name = review.name_field;
    auto made = new_set_from_review(context, review.result, name);
    if (!made) {
      show(state, context, made.error());
      state.review = std::move(review);
      return;
    }
    if (auto selected = select_set(*context.store, context.builtins, made->name); !selected)
      show(state, context, selected.error());
    // The import became a set of its own, so the history starts afresh here. The branch without a
    // store changes the working keymap directly and passes the existing history along instead.
    load_active_set(state, context);
    review.imported_as = std::move(made->name);
    review.applied = std::move(made->report);
  } else {
    state.message.reset();
    review.applied = apply_import_review(history_of(state), context.keymap, review.result);
    commit_set_change(state, context);
    review.imported_as = review.name_field;
  }
  state.review = std::move(review);
}

SetResult<ImportedSet> new_set_from_review(const ShortcutsContext& context, const ReviewResult& review,
                                           const std::optional<std::string>& name) {
  if (!context.store) return std::unexpected(kNotFound);
  SetStore& store = *context.store;
  // Colliding names are settled and the limit is checked before any copying or applying is done.
  normalize_set_store(store, context.builtins);
  if (store.custom.size() >= kMaxCustomSets) return std::unexpected(SetError{SetError::TooManySets, 0});
  // The changes are applied to a copy of the working keymap, so the new set is the current
  // shortcuts plus the import, and a failure leaves the dialog's keymap as it was.
  Keymap copy = context.keymap;
  ImportReport report = apply_review_changes(review, copy);
  const std::string fallback = context.texts.text("Imported");
  // The name typed in the form wins, then the one from the report, then the default. An invalid
  // choice is replaced by the default rather than reported.
  const std::string& wanted = name ? *name : report.set_name ? *report.set_name : fallback;
  const std::string cleaned = validate_set_name(wanted).value_or(fallback);
  // A taken name gets a number instead of an error, and the new set becomes the active one.
  auto inserted = insert_set_unique(store, context.builtins, cleaned, std::move(copy.saved));
  if (!inserted) return std::unexpected(inserted.error());
  return ImportedSet{std::move(*inserted), std::move(report)};
}

void choose_import_candidate(SetDialogState& state, const ShortcutsContext& context, std::size_t row,
                             std::size_t column) {
  if (!state.review) return;
  ImportReviewState& review = *state.review;
  const auto& rows = review.result.report.suggestions;
  // Indexes that no longer fit the current suggestions are ignored.
  if (row >= rows.size() || column >= rows[row].candidates.size()) return;
  const SuggestionRow& suggestion = rows[row];
  // Copied, because rows and suggestion refer into review.result, which is replaced below; neither
  // may be used after that.
  CommandCall pick = suggestion.candidates[column];
  // The review matched the capped items, so the row is found, and the choice keyed, by those.
  const std::size_t reviewed = std::min(review.input.items.size(), kMaxReviewItems);
  for (std::size_t i = 0; i < reviewed; ++i) {
    std::uint64_t ignored = 0;
    const ImportItem item = cap_import_item(review.input.items[i], ignored);
    // Line and path text both have to agree, since either alone could match a different item.
    if (item.line != suggestion.line || import_item_path_text(item.menu, item.path) != suggestion.path_text) continue;
    ImportOptions& options = review.input.options;
    // A second pick for the same item replaces the first. The review is then rebuilt with all
    // choices so far.
    options.choices.insert_or_assign(import_item_key(item.menu, item.path), std::move(pick));
    review.result = build_import_review(review.input, context.keymap, options);
    // The rows were made from the old result, so they are dropped.
    review.rows.reset();
    state.request = ImportChoices{options.choices};
    return;
  }
}

}  // namespace brisa::keymap
