// The Keyboard Shortcuts dialog's model: its state, options and host record, the edits it makes
// with their conflict checks and undo, key capture, and the outcomes it hands to the host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brisa-keymap/dialog_rows.hpp"
#include "brisa-keymap/edits.hpp"
#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/reports.hpp"
#include "brisa-keymap/set_dialog.hpp"

namespace brisa::keymap {

enum class ConflictPolicy : std::uint8_t { Ask = 0, Take = 1, KeepBoth = 2 };

// Given a command and a proposed binding; a text refuses the binding with that warning.
using BindingVeto = std::function<std::optional<std::string>(const CommandSpec&, const Binding&)>;
// A widget's rectangle in points: left, top, right, bottom.
struct WidgetBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Told every frame of each named widget drawn: its "shortcuts." id, rectangle and label.
using AutomationHook = std::function<void(std::string_view id, WidgetBox box, std::string_view label)>;

struct ShortcutsDialogOptions {
  SetDialogOptions sets;  // title, custom set name, import and export formats, show_summarize
  GroupConfig groups;     // custom groups, fixed keys, command_filter
  BindingVeto binding_veto;
  AutomationHook automation_hook;
  std::optional<std::array<std::uint32_t, 9>> palette;  // RGBA; absent: the theme's colours
  bool area_tabs = false;
  bool keyboard_view = false;
  bool allow_key_capture = true;
  bool allow_keep_both = true;
  bool wait_for_double_press = false;
  bool backspace_removes = false;
  bool enter_saves = false;
  bool sort_rows_by_label = false;
  ConflictPolicy conflict_policy = ConflictPolicy::Ask;
};

// The host's shortcut-set state: its store and its built-in sets.
struct ShortcutSets {
  SetStore& store;
  Builtins builtins;
};

// Built by the host for each frame; borrowed, never stored.
struct ShortcutsHost {
  Keymap& keymap;
  const ShortcutsDialogOptions* options = nullptr;  // none: the defaults
  const KeymapTexts& texts;
  ShortcutSets* sets = nullptr;

  const ShortcutsDialogOptions& settings() const;
};

using BindingConflict = Conflict;

struct PendingChord {
  CommandCall command;
  std::vector<BindingConflict> conflicts;  // holders in an overlapping scope
  std::vector<BindingConflict> shared;     // holders where both keep working
  Binding binding;

  friend bool operator==(const PendingChord&, const PendingChord&) = default;
};

struct ConflictPrompt {
  CommandCall command;
  std::optional<Binding> replaced;
  Binding binding;
  std::vector<BindingConflict> conflicts;
  std::string chord_text;
  std::string question;

  friend bool operator==(const ConflictPrompt&, const ConflictPrompt&) = default;
};

// The captured chord becomes a new binding of the command (in place of `replaced`, keeping its scope).
struct AddOrReplace {
  CommandCall command;
  std::optional<Binding> replaced;

  friend bool operator==(const AddOrReplace&, const AddOrReplace&) = default;
};
// The captured chord becomes the command's pending chord.
struct PendingFor {
  CommandCall command;

  friend bool operator==(const PendingFor&, const PendingFor&) = default;
};
// The captured chord's text becomes the search text (the search bar's key capture).
struct SearchKeyTarget {
  friend bool operator==(const SearchKeyTarget&, const SearchKeyTarget&) = default;
};
using CaptureTarget = std::variant<AddOrReplace, PendingFor, SearchKeyTarget>;

struct TimedChord {
  Chord chord;
  double time = 0;
};

struct OpenSnapshot {
  KeymapSnapshot overrides;
  std::optional<SetStore> sets;
};

struct SetForm {
  enum Mode : std::uint8_t { Rename, NewFromCurrent, NewFromSet };
  std::string name;
  Mode mode = NewFromCurrent;
  std::string base;  // NewFromSet
  bool focus_request = true;
};

enum class DialogPhase : std::uint8_t { Fresh = 0, Open = 1, Finished = 2 };

struct Applied {};
struct Cancelled {};
struct Changed {};
// In enumeration order: Applied, Cancelled, Changed, then the set requests ImportSet, ExportSet,
// SetSnapshot, Summary and ImportReview.
using ShortcutsOutcome =
    std::variant<Applied, Cancelled, Changed, OpenSetFile, SaveSetFile, ExportSetSnapshot, Summary, ImportChoices>;

// Owned by the host while the dialog exists. The embedded set state holds the message line, the set
// prompt, the set request, the change flag, the undo history and the import review.
struct ShortcutsDialogState : SetDialogState {
  DialogPhase phase = DialogPhase::Fresh;
  std::optional<ShortcutsOutcome> outcome;
  // Table.
  CommandGroup group;
  std::vector<CommandGroup> groups;
  RowCache row_cache;
  std::string search;
  std::set<std::string> collapsed;
  ShortcutFilter filter = ShortcutFilter::All;
  std::optional<CommandCall> selected;
  std::size_t shortcut_focus = 0;
  std::array<std::size_t, 2> visible_rows{};
  bool scroll_to_selection = false;
  // Editing.
  std::optional<std::string> capture_scope;
  std::optional<PendingChord> pending;
  std::optional<ConflictPrompt> conflict_prompt;
  std::optional<CaptureTarget> capture;
  std::optional<TimedChord> held_press;
  std::optional<TimedChord> last_press;
  std::optional<std::string> typed_text;
  std::optional<std::string> typed_error;
  std::optional<OpenSnapshot> open_snapshot;
  std::optional<SetForm> set_form;
  bool typing_text = false;
  // Keyboard view.
  KeyCode selected_key = kNoKey;
  std::array<bool, 4> modifier_toggles{};  // Cmd, Ctrl, Alt, Shift
  std::shared_ptr<const KeyIndex> key_usage_cache;
  bool keyboard_hidden = false;
  // Layout.
  float split = 0.62f;
  float bars_height = 0;
};

// The set actions' context for this frame, with the dialog's follow-ups as its callbacks.
ShortcutsContext make_shortcuts_context(ShortcutsDialogState& state, const ShortcutsHost& host);

// Selection and the table's query.
void select_command(ShortcutsDialogState& state, const CommandCall& command);
void go_to_command(ShortcutsDialogState& state, const CommandCall& command);
void set_group_selection(ShortcutsDialogState& state, CommandGroup group);
void set_search_text(ShortcutsDialogState& state, std::string text);
void collapse_group(ShortcutsDialogState& state, const std::string& key);
void open_reset_all_prompt(ShortcutsDialogState& state);
const RowSet& dialog_rows(ShortcutsDialogState& state, const ShortcutsHost& host);

// The chord waiting to be assigned.
void set_capture_scope(ShortcutsDialogState& state, const ShortcutsHost& host, std::optional<std::string> scope);
// The error text when the text is not a binding; nothing else changes then.
std::optional<std::string> enter_chord_text(ShortcutsDialogState& state, const ShortcutsHost& host,
                                            const CommandCall& command, std::string_view text);
void assign_pending_chord(ShortcutsDialogState& state, const ShortcutsHost& host);
void refresh_pending_chord(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                           const Chord& chord);

// Key capture. The presses carry four modifier flags and a key; `now` is the input's time in
// seconds. Returns after how many seconds a repaint is needed while a press is held.
void start_capture(ShortcutsDialogState& state, const ShortcutsHost& host, CaptureTarget target);
void cancel_capture(ShortcutsDialogState& state);
void finish_capture(ShortcutsDialogState& state, const ShortcutsHost& host, const Chord& chord);
std::optional<double> process_capture_keys(ShortcutsDialogState& state, const ShortcutsHost& host,
                                           std::span<const Chord> presses, double now);

// Conflicts.
void propose_binding(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                     const std::optional<Binding>& replaced, const Binding& binding, ConflictPolicy policy);
void propose_binding_with_policy(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                                 const std::optional<Binding>& replaced, const Binding& binding);
std::optional<EditOutcome> apply_binding_change(ShortcutsDialogState& state, const ShortcutsHost& host,
                                                const CommandCall& command, const std::optional<Binding>& replaced,
                                                const Binding& binding, EditMode mode);
void apply_binding_resolving(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                             const std::optional<Binding>& replaced, const Binding& binding, bool keep_both);
void take_conflicting_chord(ShortcutsDialogState& state, const ShortcutsHost& host);
void take_and_go_to_conflict(ShortcutsDialogState& state, const ShortcutsHost& host);
void keep_both_bindings(ShortcutsDialogState& state, const ShortcutsHost& host);
void cancel_conflict_prompt(ShortcutsDialogState& state);

// Direct changes of one command, each one undo step.
void use_default_bindings(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command);
void clear_bindings(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command);
void remove_binding(ShortcutsDialogState& state, const ShortcutsHost& host, const CommandCall& command,
                    const Binding& binding);
bool command_is_overridden(const Keymap& keymap, const CommandCall& command);
void commit_pending_edit(ShortcutsDialogState& state, const ShortcutsHost& host);

// Recorded edits: the keymap change as one undo step (nothing recorded when the table is unchanged).
EditResult recorded_add(EditHistory& history, Keymap& keymap, const CommandCall& command, const Binding& binding,
                        EditMode mode);
EditResult recorded_replace(EditHistory& history, Keymap& keymap, const CommandCall& command,
                            const Binding& replaced, const Binding& binding, EditMode mode);
bool recorded_remove(EditHistory& history, Keymap& keymap, const CommandCall& command, const Binding& binding);
bool recorded_use_default(EditHistory& history, Keymap& keymap, const CommandCall& command);
bool recorded_clear(EditHistory& history, Keymap& keymap, const CommandCall& command);
void undo_keymap_edit(ShortcutsDialogState& state, const ShortcutsHost& host);
void redo_keymap_edit(ShortcutsDialogState& state, const ShortcutsHost& host);

// Lifecycle.
void start_dialog(ShortcutsDialogState& state, const ShortcutsHost& host);
void close_dialog(ShortcutsDialogState& state, ShortcutsOutcome outcome);
void save_and_close(ShortcutsDialogState& state, const ShortcutsHost& host);
void confirm_dialog(ShortcutsDialogState& state, const ShortcutsHost& host);
void cancel_dialog(ShortcutsDialogState& state, const ShortcutsHost& host);
void escape_dialog(ShortcutsDialogState& state, const ShortcutsHost& host);
// The stored outcome, else a set request, else Changed when the keymap changed since the last call.
std::optional<ShortcutsOutcome> take_dialog_outcome(ShortcutsDialogState& state);

}  // namespace brisa::keymap
