// The dialog's edits: selection, the pending chord, key capture, conflict checks and the direct
// changes of one command, each made as one recorded edit.
#include <algorithm>
#include <utility>

#include "brisa-keymap/dialog_state.hpp"
#include "brisa-keymap/dialog_texts.hpp"
#include "brisa-keymap/template.hpp"
#include "../keymap_internal.hpp"
#include "dialog_internal.hpp"

namespace brisa::keymap {
namespace {

// Turns the user's actions in the dialog into keymap edits and keeps the dialog state in step with
// them. A chord arrives as typed text or captured presses and becomes state.pending, goes to
// propose_binding, or fills the search. propose_binding refuses reserved and vetoed chords, then
// edits at once or leaves a conflict prompt whose answer runs the edit later. Edits go through the
// history, and a successful one is followed by commit_pending_edit, which flags the change for the
// host and checks the pending chord again. The window below limits the gap of a double press, in
// units of the caller's clock.
constexpr double kDoublePressWindow = 0.6;

std::string chord_display(const ShortcutsHost& host, const Chord& chord) {
  return chord_label(host.texts, chord, host.keymap.layout);
}

// Both sides are folded under the same layout first, so two chords that differ as stored but fold
// alike count as one.
bool same_chord(ChordLayout layout, const Chord& a, const Chord& b) {
  return fold_chord(a, layout) == fold_chord(b, layout);
}

std::string edit_error_text(const ShortcutsHost& host, const EditError& error, std::string_view chord) {
  const KeymapTexts& texts = host.texts;
  switch (error.kind) {
    case EditError::UnknownCommand: return texts.text("This command is unknown");
    case EditError::Reserved:
      return fill_template(texts.text("{chord} is reserved by the system"), {{"chord", chord}});
    case EditError::TooMany:
      // The limit is literal text here, not a value read from the keymap, so this message has to
      // be edited by hand if the limit changes.
      return fill_template(texts.text("A command can have at most {n} shortcuts"), {{"n", "16"}});
    case EditError::UnknownScope:
      return fill_template(texts.text("The scope {scope} is unknown"), {{"scope", error.scope}});
    case EditError::TooManyOverrides: return texts.text("Too many shortcuts are assigned");
    case EditError::Conflicts: break;  // Take and Keep Both never report it
  }
  // Reached for Conflicts, which leaves the switch without a text of its own.
  return {};
}

// Replaces whatever message was showing. Without chord_text the field is left empty, as for a
// veto, whose text comes ready from the host.
void warn(ShortcutsDialogState& state, std::string text, std::optional<std::string> chord_text = {}) {
  DialogMessage message = DialogMessage::warning(std::move(text));
  message.chord_text = std::move(chord_text);
  state.message = std::move(message);
}

}  // namespace

// The fallback is a function-local static, so the returned reference stays valid when the host has
// no options. With options it lives as long as they do.
const ShortcutsDialogOptions& ShortcutsHost::settings() const {
  static const ShortcutsDialogOptions defaults;
  return options ? *options : defaults;
}

ShortcutsContext make_shortcuts_context(ShortcutsDialogState& state, const ShortcutsHost& host) {
  ShortcutsContext context{host.keymap, host.texts, host.settings().sets};
  if (host.sets) {
    context.store = &host.sets->store;
    context.builtins = host.sets->builtins;
  }
  // Drops input that is still under way: the pending chord, the capture with its press times, the
  // conflict prompt and the typed text. Selection, search and message stay as they are.
  context.drop_editing_state = [&state] {
    state.pending.reset();
    state.capture.reset();
    state.held_press.reset();
    state.last_press.reset();
    state.conflict_prompt.reset();
    state.typed_text.reset();
    state.typed_error.reset();
  };
  // The host is captured by value, so the callback does not depend on the caller's host object.
  // The state is captured by reference here and above, so the context must not outlive it.
  context.commit_pending_edit = [&state, host] { commit_pending_edit(state, host); };
  return context;
}

void select_command(ShortcutsDialogState& state, const CommandCall& command) {
  // Selecting the same command again is a no-op, which lets enter_chord_text and start_capture
  // call this freely without losing the capture scope or the typed text.
  if (state.selected == command) return;
  // A capture for the detail pane's command would otherwise propose its chord for a command out of view.
  if (state.capture && std::holds_alternative<PendingFor>(*state.capture)) cancel_capture(state);
  state.selected = command;
  state.shortcut_focus = 0;
  state.capture_scope.reset();
  state.pending.reset();
  state.typed_text.reset();
  state.typed_error.reset();
}

// Clears the search, filter and collapsed headings, which could hide the command's row, and asks
// for a scroll to it. The scroll is requested even when the command was selected already.
void go_to_command(ShortcutsDialogState& state, const CommandCall& command) {
  select_command(state, command);
  // The first group is used only if it is the one that lists all commands; with no groups built or
  // another one in front, a default group takes its place.
  const bool listed = !state.groups.empty() && state.groups.front().kind == GroupKind::All;
  state.group = listed ? state.groups.front() : CommandGroup{};
  state.search.clear();
  state.filter = ShortcutFilter::All;
  state.collapsed.clear();
  state.scroll_to_selection = true;
}

void set_group_selection(ShortcutsDialogState& state, CommandGroup group) { state.group = std::move(group); }
void set_search_text(ShortcutsDialogState& state, std::string text) { state.search = std::move(text); }
void collapse_group(ShortcutsDialogState& state, const std::string& key) { state.collapsed.insert(key); }
void open_reset_all_prompt(ShortcutsDialogState& state) { state.prompt = SetPrompt{SetPrompt::ResetAll, {}, {}}; }

// Returns a reference into state.row_cache. The next call may overwrite the rows behind it, so it
// should not be kept across changes of the state.
const RowSet& dialog_rows(ShortcutsDialogState& state, const ShortcutsHost& host) {
  const ShortcutsDialogOptions& options = host.settings();
  return build_shortcut_rows(state.row_cache, host.keymap, options.groups, options.sort_rows_by_label, host.texts,
                             RowQuery{state.search, state.group, state.collapsed, state.filter});
}

// Rebuilds state.pending from scratch for the current capture scope. Conflicts come from
// binding_conflicts, and other commands holding an equal chord without conflicting go to shared.
// The result is moved into the state last, so it is never seen half filled.
void refresh_pending_chord(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                           const Chord& chord) {
  const Keymap& keymap = host.keymap;
  PendingChord pending{command, {}, {}, Binding{state.capture_scope, chord}};
  pending.conflicts = binding_conflicts(keymap, command, {pending.binding});
  // Holders of an equal chord come from the chord index, in command order.
  const auto slots = keymap.chord_index.find(chord_bits(fold_chord(chord, keymap.layout)));
  if (slots != keymap.chord_index.end()) {
    for (const ChordSlot& slot : slots->second) {
      const CommandCall& holder = keymap.specs[slot.command].call;
      if (holder == command) continue;
      const Binding held = visible_binding(keymap, slot.command, keymap.current[slot.command][slot.position]);
      // Keeps a holder from appearing both as a conflict and as shared. A held binding with a
      // scope must match the conflict's scope too; one without a scope is matched by command and
      // chord alone.
      const bool listed = std::any_of(pending.conflicts.begin(), pending.conflicts.end(), [&](const Conflict& c) {
        return c.call == holder && same_chord(keymap.layout, c.binding.chord, held.chord) &&
               (!held.scope || c.binding.scope == held.scope);
      });
      if (!listed) pending.shared.push_back({holder, held});
    }
  }
  state.pending = std::move(pending);
}

void set_capture_scope(ShortcutsDialogState& state, const ShortcutsHost& host, std::optional<std::string> scope) {
  state.capture_scope = std::move(scope);
  // The scope is part of the pending binding, so its conflicts are worked out again for the same
  // chord.
  if (state.pending) {
    const PendingChord pending = *state.pending;
    refresh_pending_chord(state, host, pending.command, pending.binding.chord);
  }
}

// Returns the text of the parse error, or nothing on success. A text that does not parse leaves
// the state untouched, so the previous pending chord remains.
std::optional<std::string> enter_chord_text(ShortcutsDialogState& state, const ShortcutsHost& host,
                                            const CommandCall& command, std::string_view text) {
  auto parsed = parse_chord(text);
  if (!parsed) return chord_error_text(parsed.error(), host.texts);
  // Must run before the scope is stored: selecting another command resets capture_scope and would
  // wipe the one just typed. A text without a scope keeps the scope that is set after the
  // selection.
  select_command(state, command);
  if (parsed->scope) state.capture_scope = parsed->scope;
  refresh_pending_chord(state, host, command, parsed->chord);
  return std::nullopt;
}

// Assigns without asking: the Ask policy is treated as Take here, since the conflicts are already
// listed with the pending chord.
void assign_pending_chord(ShortcutsDialogState& state, const ShortcutsHost& host) {
  if (!state.pending) return;
  const PendingChord pending = std::move(*state.pending);
  // Cleared before the proposal, because a successful edit ends in commit_pending_edit, which
  // would otherwise compute the assigned chord again as still pending. A refused chord is dropped
  // as well.
  state.pending.reset();
  const bool keep = host.settings().conflict_policy == ConflictPolicy::KeepBoth;
  propose_binding(state, host, pending.command, std::nullopt, pending.binding,
                  keep ? ConflictPolicy::KeepBoth : ConflictPolicy::Take);
}

void start_capture(ShortcutsDialogState& state, const ShortcutsHost& host, CaptureTarget target) {
  // allow_key_capture governs captures that lead to a binding; capturing a key for the search
  // works even when it is off.
  if (!std::holds_alternative<SearchKeyTarget>(target) && !host.settings().allow_key_capture) return;
  state.conflict_prompt.reset();
  state.message.reset();
  state.last_press.reset();
  // The selection comes before state.capture is set. select_command cancels a running PendingFor
  // capture when the command changes, so in the other order it would cancel the very capture being
  // started.
  if (const auto* add = std::get_if<AddOrReplace>(&target)) select_command(state, add->command);
  if (const auto* pending = std::get_if<PendingFor>(&target)) select_command(state, pending->command);
  state.capture = std::move(target);
  state.held_press.reset();
}

// The press times go together with the capture, so the first press of a later capture cannot pair
// up with a press from this one.
void cancel_capture(ShortcutsDialogState& state) {
  state.capture.reset();
  state.last_press.reset();
  state.held_press.reset();
}

void finish_capture(ShortcutsDialogState& state, const ShortcutsHost& host, const Chord& chord) {
  if (!state.capture) return;
  // The target is moved out because cancel_capture clears it. The branches below therefore run
  // with no capture active.
  const CaptureTarget target = std::move(*state.capture);
  cancel_capture(state);
  if (const auto* pending = std::get_if<PendingFor>(&target)) {
    refresh_pending_chord(state, host, pending->command, chord);
  } else if (std::holds_alternative<SearchKeyTarget>(target)) {
    state.search = chord_display(host, chord);
  } else {
    const auto& add = std::get<AddOrReplace>(target);
    // A replacement keeps the scope of the binding it replaces, and an added binding starts
    // without one. capture_scope plays no part here, as it belongs to the pending chord.
    const Binding binding{add.replaced ? add.replaced->scope : std::nullopt, chord};
    propose_binding_with_policy(state, host, add.command, add.replaced, binding);
  }
}

// Handles one batch of presses, all stamped with the same time. It returns how long the held press
// still has to wait, so that the caller can call again by then even without new keys, or nothing
// when no press is held.
std::optional<double> process_capture_keys(ShortcutsDialogState& state, const ShortcutsHost& host,
                                           std::span<const Chord> presses, double now) {
  // A held press finishes as a single press once the window has passed (or the clock went back).
  auto settle_held = [&] {
    if (state.held_press && (now < state.held_press->time || now - state.held_press->time >= kDoublePressWindow))
      finish_capture(state, host, state.held_press->chord);
  };
  if (!state.capture) return std::nullopt;
  settle_held();
  for (const Chord& raw : presses) {
    if (!state.capture) break;
    settle_held();
    if (!state.capture) break;
    Chord press = raw;
    // A flag set by the caller is dropped; a double press is recognised from the timing below
    // alone.
    press.double_press = false;
    const bool plain = !press.cmd && !press.ctrl && !press.alt && !press.shift;
    // Modifiers turn these keys into ordinary chords. With backspace_removes on, a bare Backspace
    // or Delete cannot be captured as a shortcut.
    if (plain && host.settings().backspace_removes && (press.key == key::Backspace || press.key == key::Delete)) {
      const CaptureTarget target = std::move(*state.capture);
      cancel_capture(state);
      // What is removed depends on the target: the binding being replaced, or the pending chord. A
      // capture that adds a binding or fills the search just ends.
      if (const auto* add = std::get_if<AddOrReplace>(&target); add && add->replaced) {
        remove_binding(state, host, add->command, *add->replaced);
      } else if (std::holds_alternative<PendingFor>(target)) {
        state.pending.reset();
      }
      continue;
    }
    // Bare Escape ends the capture and so cannot be assigned this way, while Escape with a
    // modifier can.
    if (plain && press.key == key::Escape) {
      cancel_capture(state);
      continue;
    }
    // With a window of 0.6, a press at 10.0 and the same chord at 10.4 differ by 0.4 and make a
    // double press. The check for a negative gap keeps a clock that went back from pairing them.
    if (state.last_press && state.last_press->chord == press && now - state.last_press->time >= 0 &&
        now - state.last_press->time < kDoublePressWindow) {
      press.double_press = true;
      finish_capture(state, host, press);
      continue;
    }
    state.last_press = TimedChord{press, now};
    // A different key within the window replaces the held one: K at 10.0 and J at 10.3 leave J
    // waiting until 10.9. Without waiting, the first press ends the capture, so there is no second
    // press to pair.
    if (host.settings().wait_for_double_press) {
      state.held_press = TimedChord{press, now};
    } else {
      finish_capture(state, host, press);
    }
  }
  // A press held at 10.0 with now at 10.25 leaves 0.35 to wait. The result is clamped so that it
  // does not go below zero.
  if (state.capture && state.held_press)
    return std::max(0.0, state.held_press->time + kDoublePressWindow - now);
  return std::nullopt;
}

// Checks run from the hardest refusal to the softest: reserved chord, host veto, then conflicts,
// which the policy decides. A refusal leaves a warning and no edit.
void propose_binding(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                     const std::optional<Binding>& replaced, const Binding& binding, ConflictPolicy policy) {
  state.conflict_prompt.reset();
  state.message.reset();
  const std::string chord = chord_display(host, binding.chord);
  if (detail::is_reserved(host.keymap, binding.chord)) {
    warn(state, fill_template(host.texts.text("{chord} is reserved by the system"), {{"chord", chord}}), chord);
    return;
  }
  const auto& veto = host.settings().binding_veto;
  // The veto takes the command's spec, so it is asked only when the command is found in the
  // keymap.
  if (const auto index = find_command(host.keymap, command); index && veto) {
    if (auto refusal = veto(host.keymap.specs[*index], binding)) {
      warn(state, std::move(*refusal));
      return;
    }
  }
  std::vector<Conflict> conflicts = binding_conflicts(host.keymap, command, {binding});
  if (conflicts.empty()) {
    apply_binding_change(state, host, command, replaced, binding, EditMode::Take);
    return;
  }
  switch (policy) {
    case ConflictPolicy::Ask: {
      const std::string labels = conflict_labels(host.texts, host.keymap, conflicts);
      std::string question =
          fill_template(host.texts.text("\u26A0 {chord} is used by {label}"), {{"chord", chord}, {"label", labels}});
      // The prompt stores everything the edit needs, and the keymap stays unchanged until it is
      // answered. The labels were built above because conflicts is moved away here.
      state.conflict_prompt = ConflictPrompt{command, replaced, binding, std::move(conflicts), chord, std::move(question)};
      return;
    }
    case ConflictPolicy::Take: apply_binding_resolving(state, host, command, replaced, binding, false); return;
    case ConflictPolicy::KeepBoth: apply_binding_resolving(state, host, command, replaced, binding, true); return;
  }
}

void propose_binding_with_policy(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                                 const std::optional<Binding>& replaced, const Binding& binding) {
  propose_binding(state, host, command, replaced, binding, host.settings().conflict_policy);
}

// Makes the edit as one history step. Returns the outcome with the commands that were affected, or
// nothing after leaving a warning; a failed edit does not mark the dialog as changed.
std::optional<EditOutcome> apply_binding_change(ShortcutsDialogState& state, const ShortcutsHost& host,
                                                const CommandCall& command, const std::optional<Binding>& replaced,
                                                const Binding& binding, EditMode mode) {
  const std::string chord = chord_display(host, binding.chord);
  EditHistory& history = detail::history_of(state);
  EditResult result = replaced ? recorded_replace(history, host.keymap, command, *replaced, binding, mode)
                               : recorded_add(history, host.keymap, command, binding, mode);
  if (!result) {
    warn(state, edit_error_text(host, result.error(), chord), chord);
    return std::nullopt;
  }
  commit_pending_edit(state, host);
  return std::move(*result);
}

void apply_binding_resolving(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                             const std::optional<Binding>& replaced, const Binding& binding, bool keep_both) {
  const std::string chord = chord_display(host, binding.chord);
  const auto report =
      apply_binding_change(state, host, command, replaced, binding, keep_both ? EditMode::KeepBoth : EditMode::Take);
  if (!report) return;
  // The outcome has one list per mode: commands that still share the chord, or commands that lost
  // it. With neither, the edit goes through without a message.
  const std::vector<Conflict>& holders = keep_both ? report->shared : report->taken;
  if (holders.empty()) return;
  const std::string labels = conflict_labels(host.texts, host.keymap, holders);
  DialogMessage message;
  message.text = keep_both ? fill_template(host.texts.text("Also used by {label}"), {{"label", labels}})
                           : fill_template(host.texts.text("{chord} was removed from {label}"),
                                           {{"chord", chord}, {"label", labels}});
  message.go_to = holders.front().call;
  message.chord_text = chord;
  // Undo is offered when other commands lost the chord, since that changes more than the command
  // being edited.
  message.offers_undo = !keep_both;
  state.message = std::move(message);
}

void take_conflicting_chord(ShortcutsDialogState& state, const ShortcutsHost& host) {
  if (!state.conflict_prompt) return;
  const ConflictPrompt prompt = std::move(*state.conflict_prompt);
  // Closed here and not left to commit_pending_edit, which does not run when the edit fails.
  state.conflict_prompt.reset();
  apply_binding_resolving(state, host, prompt.command, prompt.replaced, prompt.binding, false);
}

void take_and_go_to_conflict(ShortcutsDialogState& state, const ShortcutsHost& host) {
  if (!state.conflict_prompt) return;
  const ConflictPrompt prompt = std::move(*state.conflict_prompt);
  state.conflict_prompt.reset();
  apply_binding_resolving(state, host, prompt.command, prompt.replaced, prompt.binding, false);
  // Uses the conflicts noted when the question was asked, because after the edit the first holder
  // may no longer have the chord.
  if (!prompt.conflicts.empty()) go_to_command(state, prompt.conflicts.front().call);
}

void keep_both_bindings(ShortcutsDialogState& state, const ShortcutsHost& host) {
  // When keeping both is not allowed, the prompt stays open and waits for another answer.
  if (!state.conflict_prompt || !host.settings().allow_keep_both) return;
  const ConflictPrompt prompt = std::move(*state.conflict_prompt);
  state.conflict_prompt.reset();
  apply_binding_resolving(state, host, prompt.command, prompt.replaced, prompt.binding, true);
}

void cancel_conflict_prompt(ShortcutsDialogState& state) { state.conflict_prompt.reset(); }

// The old message goes in either case, but the dialog counts as changed only if the edit reports
// success. Clearing and removing below follow the same pattern.
void use_default_bindings(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command) {
  state.message.reset();
  if (recorded_use_default(detail::history_of(state), host.keymap, command)) commit_pending_edit(state, host);
}

void clear_bindings(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command) {
  state.message.reset();
  if (recorded_clear(detail::history_of(state), host.keymap, command)) commit_pending_edit(state, host);
}

void remove_binding(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                    const Binding& binding) {
  state.message.reset();
  if (recorded_remove(detail::history_of(state), host.keymap, command, binding)) commit_pending_edit(state, host);
}

// Tests for a saved entry, not for a difference from the defaults.
bool command_is_overridden(const Keymap& keymap, const CommandCall& command) {
  return keymap.saved.overrides.contains(command_text(command));
}

void commit_pending_edit(ShortcutsDialogState& state, const ShortcutsHost& host) {
  state.changed = true;
  // The prompt's conflicts were found in the keymap before this edit and may no longer hold, so
  // the question is withdrawn.
  state.conflict_prompt.reset();
  // The edit may have freed or taken the pending chord, so its conflicts are looked up again. Undo
  // and redo rely on this too.
  if (state.pending) {
    const PendingChord pending = *state.pending;
    refresh_pending_chord(state, host, pending.command, pending.binding.chord);
  }
}

}  // namespace brisa::keymap
