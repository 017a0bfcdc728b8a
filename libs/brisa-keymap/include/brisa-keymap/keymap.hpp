// The keymap: commands with default and current bindings, the chord index, lookup and saved overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/command_call.hpp"
#include "brisa-keymap/overrides.hpp"
#include "brisa-keymap/scope.hpp"

namespace brisa::keymap {

// Commands of one group may share a chord; a chord shared by them offers a choice. Unnamed has no name.
struct ChoiceGroup {
  std::optional<std::string> name;

  friend bool operator==(const ChoiceGroup&, const ChoiceGroup&) = default;
};

// One command as registered. The keymap reads call, label, menu_paths, scope, defaults and
// choice_group; the other fields are carried for the host.
struct CommandSpec {
  CommandCall call;
  std::string label;
  std::vector<std::vector<std::string>> menu_paths;  // each path: menu titles, then the item's label
  std::vector<std::vector<std::string>> more_menu_paths;
  std::vector<std::string> other_names;
  std::string scope = std::string(kApplicationScope);
  std::vector<Binding> defaults;
  std::optional<ChoiceGroup> choice_group;  // set for external-tool slots
  bool toggle_label = false;                // the label is a show/hide toggle
};

// A binding with its scope resolved: a default without a scope takes its command's scope.
struct ResolvedBinding {
  Chord chord;
  std::string scope;

  friend bool operator==(const ResolvedBinding&, const ResolvedBinding&) = default;
};

// One entry of a chord's set in the index: a command and a position in its current bindings.
struct ChordSlot {
  std::uint32_t command;
  std::uint32_t position;

  friend auto operator<=>(const ChordSlot&, const ChordSlot&) = default;
};

inline constexpr std::size_t kMaxCommands = 4096;

// Plain data, copied whole by the dialog (its working copy and undo states). Read the fields
// freely; change them only through the operations of this library, which keep the invariants: one
// element per command in each per-command list, `by_text` holds exactly the command texts, and
// `chord_index` holds exactly the (command, position) of every current binding under its folded
// chord (double flag included), each set sorted, none empty. Only one thread uses a keymap.
struct Keymap {
  std::vector<CommandSpec> specs;                        // registration order; the index is the position
  std::vector<std::string> texts;                        // command_text per command
  std::vector<std::vector<ResolvedBinding>> defaults;    // at most 16, no two the same
  std::vector<std::vector<ResolvedBinding>> current;     // the bindings in force, at most 16
  std::vector<std::optional<std::string>> entry_keys;    // key of the saved entry that supplied current
  ScopeConfig config;
  std::vector<Chord> reserved_chords;                    // no double press; empty in this program
  KeymapOverrides saved;                                 // the overrides in force
  std::unordered_map<std::string, std::uint32_t> by_text;
  std::unordered_map<std::uint64_t, std::vector<ChordSlot>> chord_index;  // key: chord_bits of folded chord
  std::set<std::string> scope_names;                     // scopes of every command and default binding
  bool noncanonical_keys = false;                        // a saved key names its command in another form
  ChordLayout layout = ChordLayout::Pc;
  // Which chords fire while a text field has focus: 0 those with Cmd, Ctrl or Alt, and F-keys;
  // 1 those with Cmd or Ctrl, and F-keys; 2 none. Text-editing chords never do (undo, redo and
  // select all do when the context says the field has no history of its own).
  std::uint8_t text_input_policy = 0;
};

// Registers the specs in order. Dropped without a message: specs past the 4096th, command texts over
// 256 bytes or already registered (the first wins), repeated defaults and defaults past the 16th.
Keymap build_keymap(std::vector<CommandSpec> specs, ScopeConfig config, ChordLayout layout);

std::optional<std::uint32_t> find_command(const Keymap& keymap, const CommandCall& call);
// The command's bindings with the scope absent where it equals the command's; empty when unknown.
std::vector<Binding> default_bindings(const Keymap& keymap, const CommandCall& call);
std::vector<Binding> effective_bindings(const Keymap& keymap, const CommandCall& call);
// "Application", declared in the config, or the scope of some command or default binding.
bool is_known_scope_name(const Keymap& keymap, std::string_view scope);
// Converts a binding held by command `index` to the form callers see (scope absent when it is the command's).
Binding visible_binding(const Keymap& keymap, std::uint32_t index, const ResolvedBinding& binding);

// The answer of lookup_chord.
struct ChordLookup {
  enum Kind : std::uint8_t { None, Command, Choice };
  Kind kind = None;
  std::vector<CommandCall> calls;  // one for Command; the candidates in keymap order for Choice
};

// Which command the chord (the double flag apart) runs in the context. Under the PC layout Ctrl is
// folded into Cmd. With a text field focused, text-editing chords and those the policy keeps for
// typing reach only bindings of active overlay scopes. The most specific applying scope wins; of
// several commands, a shared choice group gives a Choice, else the first command wins.
ChordLookup lookup_chord(const Keymap& keymap, Chord keys, bool double_press, const ScopeContext& context);

// Replaces the overrides in force and rebuilds every command's current bindings from them.
void set_overrides(Keymap& keymap, KeymapOverrides saved);
// Current bindings = defaults, with each saved entry's usable texts in place of them; entries whose
// key is exactly a command text come first, and of two entries naming one command the first serves.
// An entry whose texts are all unusable leaves the defaults; an empty entry leaves no shortcut.
void rebuild_bindings(Keymap& keymap);
// Empties the overrides (entries and problems) and gives every command its defaults.
void reset_all_bindings(Keymap& keymap);
// The command an entry key names: by its exact text, else by the command text of its parsed form.
std::optional<std::uint32_t> resolve_command_key(const Keymap& keymap, std::string_view key);
// The problems the overrides carry, then those found against the registered commands.
std::vector<KeymapProblem> check_saved_overrides(const Keymap& keymap);

}  // namespace brisa::keymap
