// Read-only reports of a keymap: chords held by several commands, the key index, and binding membership.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap {

// Two commands that share a chord; each binding with its scope absent where it is its command's.
struct DuplicateChord {
  Chord chord;  // folded, with its double flag
  CommandCall first_call;
  Binding first;
  CommandCall second_call;
  Binding second;
  bool other_scope = false;   // different scopes that do not overlap: one works where the other does not
  bool both_default = false;  // each binding is among its own command's defaults
};

inline constexpr std::size_t kMaxDuplicates = 4096;

// In chord order (cmd, ctrl, alt, shift, key, double; clear before set), at most 4096 records.
std::vector<DuplicateChord> find_duplicate_chords(const Keymap& keymap);

// One use of a key by a current binding.
struct KeyUse {
  CommandCall call;
  Binding binding;
  std::string scope;  // always present
};

// Uses of every key: folded chord without its double flag (chord_bits) to the uses of its single
// and double presses, in command order, then binding order. `saved` is the copy of the overrides
// it was made from.
struct KeyIndex {
  std::unordered_map<std::uint64_t, std::vector<KeyUse>> uses;
  KeymapOverrides saved;
};

// The cached index while its overrides equal the keymap's, else a new one, stored in the slot.
std::shared_ptr<const KeyIndex> commands_by_key(std::shared_ptr<const KeyIndex>& slot, const Keymap& keymap);
// The uses of one key (any double flag) in the index; empty when none.
const std::vector<KeyUse>& key_uses(const KeyIndex& index, const Keymap& keymap, Chord keys);

struct KeyUseSummary {
  bool in_application = false;  // some use is in "Application"
  bool in_other_scope = false;  // some use is in another scope
};
KeyUseSummary summarize_key_uses(const std::vector<KeyUse>& uses);

// Whether the list holds a binding with the same six chord fields and the same scope (both absent,
// or equal texts). No folding.
bool contains_binding(const Binding& binding, const std::vector<Binding>& list);

}  // namespace brisa::keymap
