// The dialog's recorded edits with undo and redo, and its life: start, finishing, Cancel, Escape
// and the outcomes handed to the host.
#include <utility>

#include "brisa-keymap/dialog_state.hpp"
#include "dialog_internal.hpp"
#include "brisa-keymap/set_actions.hpp"

namespace brisa::keymap {
namespace {

// A keymap edit whose result is returned; one step when the override table changed.
template <typename Edit>
auto recorded(EditHistory& history, Keymap& keymap, Edit edit) {
  // Carries the result out of the callback without needing a default constructor. record_change
  // has to run the callback before it returns, or there would be nothing to move out.
  std::optional<decltype(edit(keymap))> result;
  record_change(history, keymap, [&](Keymap& k) { result.emplace(edit(k)); });
  return std::move(*result);
}

// A set request of the embedded set state as the dialog's outcome.
ShortcutsOutcome as_outcome(SetRequest request) {
  // The visitor is generic, so a new kind of request must also be convertible to ShortcutsOutcome,
  // or this does not compile.
  return std::visit([](auto&& value) { return ShortcutsOutcome(std::forward<decltype(value)>(value)); },
                    std::move(request));
}

}  // namespace

EditResult recorded_add(EditHistory& history, Keymap& keymap, const CommandCall& command, const Binding& binding,
                        EditMode mode) {
  return recorded(history, keymap, [&](Keymap& k) { return add_command_binding(k, command, binding, mode); });
}

// Replaces in place and then sets the whole list, so the order is kept: A, B, C with B replaced by
// D becomes A, D, C. If the replaced binding is no longer there, the list is set as it was read.
EditResult recorded_replace(EditHistory& history, Keymap& keymap, const CommandCall& command,
                            const Binding& replaced, const Binding& binding, EditMode mode) {
  std::vector<Binding> bindings = effective_bindings(keymap, command);
  for (Binding& b : bindings)
    if (b == replaced) b = binding;
  return recorded(history, keymap, [&](Keymap& k) { return set_command_bindings(k, command, bindings, mode); });
}

bool recorded_remove(EditHistory& history, Keymap& keymap, const CommandCall& command, const Binding& binding) {
  return recorded(history, keymap, [&](Keymap& k) { return remove_command_binding(k, command, binding); });
}

bool recorded_use_default(EditHistory& history, Keymap& keymap, const CommandCall& command) {
  return recorded(history, keymap, [&](Keymap& k) { return restore_default_bindings(k, command); });
}

bool recorded_clear(EditHistory& history, Keymap& keymap, const CommandCall& command) {
  return recorded(history, keymap, [&](Keymap& k) { return clear_command_bindings(k, command); });
}

void undo_keymap_edit(ShortcutsDialogState& state, const ShortcutsHost& host) {
  state.message.reset();
  // With nothing to undo, the dialog is not marked as changed, though the message is cleared all
  // the same.
  if (undo_step(detail::history_of(state), host.keymap)) commit_pending_edit(state, host);
}

void redo_keymap_edit(ShortcutsDialogState& state, const ShortcutsHost& host) {
  state.message.reset();
  if (redo_step(detail::history_of(state), host.keymap)) commit_pending_edit(state, host);
}

void start_dialog(ShortcutsDialogState& state, const ShortcutsHost& host) {
  // Starts once per state. A second call would otherwise overwrite the snapshot that Cancel
  // restores and drop the undo steps.
  if (state.phase != DialogPhase::Fresh) return;
  state.phase = DialogPhase::Open;
  // Taken before the user can edit, as the state to return to on Cancel. The set store joins it
  // only if the host manages sets.
  OpenSnapshot snapshot{host.keymap.saved, std::nullopt};
  if (host.sets) snapshot.sets = host.sets->store;
  state.open_snapshot = std::move(snapshot);
  state.history = EditHistory{};
  state.groups = build_command_groups(host.keymap, host.settings().groups, host.texts);
}

void close_dialog(ShortcutsDialogState& state, ShortcutsOutcome outcome) {
  state.phase = DialogPhase::Finished;
  state.capture.reset();
  state.held_press.reset();
  state.last_press.reset();
  state.conflict_prompt.reset();
  state.prompt.reset();
  // The final outcome stands for the edits made so far, so no separate Changed should follow it.
  state.changed = false;
  state.outcome = std::move(outcome);
}

// A failed save keeps the dialog open with the error as its message, and the edits stay in place.
void save_and_close(ShortcutsDialogState& state, const ShortcutsHost& host) {
  const auto saved = save_active_set(state, make_shortcuts_context(state, host));
  if (saved) {
    close_dialog(state, Applied{});
  } else {
    state.message = DialogMessage::warning(set_error_text(saved.error(), host.texts));
  }
}

void confirm_dialog(ShortcutsDialogState& state, const ShortcutsHost& host) {
  // During a capture or while a prompt is open, the confirming key must not save the dialog.
  if (host.settings().enter_saves && !state.capture && !state.prompt) save_and_close(state, host);
}

void cancel_dialog(ShortcutsDialogState& state, const ShortcutsHost& host) {
  bool differs = false;
  if (state.open_snapshot) {
    OpenSnapshot snapshot = std::move(*state.open_snapshot);
    state.open_snapshot.reset();
    // Compared before the restore below, since afterwards the two would be equal.
    differs = host.keymap.saved.overrides != snapshot.overrides.overrides;
    set_overrides(host.keymap, std::move(snapshot.overrides));
    if (host.sets && snapshot.sets) {
      SetStore& store = host.sets->store;
      differs = differs || store.active != snapshot.sets->active || store.custom != snapshot.sets->custom;
      store = std::move(*snapshot.sets);
    }
  }
  close_dialog(state, Cancelled{});
  // Set after close_dialog, which clears the flag. The host then gets Cancelled first and, if
  // something was rolled back, Changed on the next call.
  state.changed = differs;
}

// Closes one layer per call. With a capture running over a pending chord, the first Escape ends
// the capture, the second drops the chord and the third cancels the dialog.
void escape_dialog(ShortcutsDialogState& state, const ShortcutsHost& host) {
  if (state.capture) {
    cancel_capture(state);
  } else if (state.conflict_prompt) {
    state.conflict_prompt.reset();
  } else if (state.prompt) {
    state.prompt.reset();
  } else if (state.set_form) {
    state.set_form.reset();
  } else if (state.review) {
    state.review.reset();
  } else if (state.pending) {
    state.pending.reset();
  } else {
    cancel_dialog(state, host);
  }
}

// Hands out one outcome per call, the final one before a set request and that before Changed, so
// the host can call until it gets nothing.
std::optional<ShortcutsOutcome> take_dialog_outcome(ShortcutsDialogState& state) {
  if (state.outcome) {
    ShortcutsOutcome outcome = std::move(*state.outcome);
    // Moving the value out leaves the optional engaged, so without the reset the next call would
    // report the outcome again.
    state.outcome.reset();
    return outcome;
  }
  if (state.request) {
    SetRequest request = std::move(*state.request);
    state.request.reset();
    return as_outcome(std::move(request));
  }
  if (!state.changed) return std::nullopt;
  state.changed = false;
  return Changed{};
}

}  // namespace brisa::keymap
