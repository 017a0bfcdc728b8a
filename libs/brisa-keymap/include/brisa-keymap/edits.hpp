// Changing a command's bindings: assign, add, remove, clear, restore, with the clash rule and stored texts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap {

// What an edit does with the bindings of other commands that clash with it.
enum class EditMode : std::uint8_t {
  Take = 0,      // remove them from the other commands
  KeepBoth = 1,  // leave them; report them as shared
  Refuse = 2,    // fail with Conflicts
};

// A binding of another command (scope absent where it equals that command's own).
struct Conflict {
  CommandCall call;
  Binding binding;

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

struct EditOutcome {
  std::vector<Conflict> taken;   // Take: removed from other commands ("{chord} was removed from {label}")
  std::vector<Conflict> shared;  // KeepBoth: still also used ("Also used by {label}")
};

// Why an edit did not happen; the keymap is then unchanged. The dialog's texts:
//   UnknownCommand    "This command is unknown"
//   Reserved          "{chord} is reserved by the system"
//   TooMany           "A command can have at most {n} shortcuts" ({n} is 16)
//   Conflicts         the dialog's conflict prompt
//   UnknownScope      "The scope {scope} is unknown"
//   TooManyOverrides  "Too many shortcuts are assigned"
struct EditError {
  enum Kind : std::uint8_t { UnknownCommand, Reserved, TooMany, Conflicts, UnknownScope, TooManyOverrides };
  Kind kind = UnknownCommand;
  Chord chord;                       // Reserved
  std::vector<Conflict> conflicts;   // Conflicts
  std::string scope;                 // UnknownScope
};

using EditResult = std::expected<EditOutcome, EditError>;

// Every edit names the command by its call; bindings without a scope take the command's scope.
// Successful edits write the command's bindings back as stored texts (binding_text, PC style under
// the PC layout) under its command text, or drop its entry when it has its defaults again; the
// entry's unusable saved texts are kept after the new ones while room remains.

// Gives the command exactly these bindings (repeats dropped).
EditResult set_command_bindings(Keymap& keymap, const CommandCall& call, const std::vector<Binding>& bindings,
                                EditMode mode);
// Adds one binding; one the command holds already (same scope, equal after folding) changes nothing.
EditResult add_command_binding(Keymap& keymap, const CommandCall& call, const Binding& binding, EditMode mode);
// Removes every binding equal to this one after folding, in the same scope. False when the command is
// unknown, holds no such binding, or the 4096-entry limit refused the change.
bool remove_command_binding(Keymap& keymap, const CommandCall& call, const Binding& binding);
// Leaves the command without shortcuts; its unusable saved texts go too.
bool clear_command_bindings(Keymap& keymap, const CommandCall& call);
// Drops the command's saved entry (and every other entry naming it) and restores its defaults.
bool restore_default_bindings(Keymap& keymap, const CommandCall& call);

// The bindings of other commands that these bindings would clash with; nothing changes.
std::vector<Conflict> binding_conflicts(const Keymap& keymap, const CommandCall& call,
                                        const std::vector<Binding>& bindings);
// Whether binding a of command a and binding b of command b clash.
bool bindings_conflict(const Keymap& keymap, const CommandCall& call_a, const Binding& a, const CommandCall& call_b,
                       const Binding& b);
// Whether the folded chord is among the defaults of both commands (scopes not compared).
bool shared_default(const Keymap& keymap, std::uint32_t a, std::uint32_t b, const Chord& folded);

}  // namespace brisa::keymap
