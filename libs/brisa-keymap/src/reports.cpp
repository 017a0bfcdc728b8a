// Duplicate-chord reports and the key index.
#include "brisa-keymap/reports.hpp"

#include <algorithm>

#include "keymap_internal.hpp"

namespace brisa::keymap {
namespace {

// Finds commands that share a chord, and answers which commands use a given key. The duplicate
// search walks chord_index, sorts each chord's live bindings into groups of equal scope and choice
// group, and decides group by group whether the members collide. The key index is built once per
// set of saved overrides, kept in a slot owned by the caller, and then read through key_uses and
// summarize_key_uses. Both halves fold chords to the keymap's layout before exposing or comparing
// them.
struct Member {
  std::size_t walk;  // position in the walk of the chord's set
  std::uint32_t command;
  std::uint32_t position;
};

// The pointers lead into keymap.current and keymap.specs, so a Group is valid only while the
// keymap stays unchanged.
struct Group {
  const std::string* scope;
  const std::optional<ChoiceGroup>* choice;
  std::vector<Member> members;
};

struct Pair {
  Member first;
  Member second;
  bool other_scope;
};

bool is_default(const Keymap& keymap, std::uint32_t c, const ResolvedBinding& b) {
  const auto& d = keymap.defaults[c];
  return std::find(d.begin(), d.end(), b) != d.end();
}

}  // namespace

std::vector<DuplicateChord> find_duplicate_chords(const Keymap& keymap) {
  std::vector<std::uint64_t> chords;
  chords.reserve(keymap.chord_index.size());
  for (const auto& [bits, slots] : keymap.chord_index) chords.push_back(bits);
  // Sorting makes the report order, and what the kMaxDuplicates cap cuts off, independent of the
  // iteration order of chord_index.
  std::sort(chords.begin(), chords.end());

  std::vector<DuplicateChord> out;
  for (const std::uint64_t bits : chords) {
    const auto& slots = keymap.chord_index.at(bits);
    if (slots.size() < 2) continue;
    std::vector<Group> groups;
    std::size_t walk = 0;
    for (const ChordSlot& slot : slots) {
      const auto& held = keymap.current[slot.command];
      // A slot whose position lies past the command's current list is skipped and takes no walk
      // number.
      if (slot.position >= held.size()) continue;
      const std::string& scope = held[slot.position].scope;
      const auto& choice = keymap.specs[slot.command].choice_group;
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const Group& gr) { return *gr.scope == scope && *gr.choice == choice; });
      if (g == groups.end()) {
        groups.push_back({&scope, &choice, {}});
        g = groups.end() - 1;
      }
      g->members.push_back({walk++, slot.command, slot.position});
    }
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = i; j < groups.size(); ++j) {
        const Group& a = groups[i];
        const Group& b = groups[j];
        // Commands of one choice group may share a chord, even across scopes. With i == j this
        // drops the whole group.
        if (*a.choice && *b.choice && **a.choice == **b.choice) continue;
        const ScopeRelation relation = scope_relation(keymap.config, *a.scope, *b.scope);
        // Unrelated scopes count only when others_active is set. A Never relation is still
        // reported, marked as other_scope.
        if (relation == ScopeRelation::Unrelated && !keymap.config.others_active) continue;
        const bool other_scope = relation != ScopeRelation::Overlap;
        for (std::size_t x = 0; x < a.members.size(); ++x) {
          // Within one group y starts after x, so each pair of members comes up once.
          for (std::size_t y = i == j ? x + 1 : 0; y < b.members.size(); ++y) {
            const Member& m = a.members[x];
            const Member& n = b.members[y];
            if (m.command == n.command) continue;
            pairs.push_back(m.walk < n.walk ? Pair{m, n, other_scope} : Pair{n, m, other_scope});
          }
        }
      }
    }
    // Pairs arise group by group, so walk order must be restored. With walks 0 and 2 in one group
    // and 1 in another, they arise as (0,2), (0,1), (1,2) and leave as (0,1), (0,2), (1,2).
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) {
      return std::pair(p.first.walk, p.second.walk) < std::pair(q.first.walk, q.second.walk);
    });
    for (const Pair& p : pairs) {
      if (out.size() == kMaxDuplicates) return out;
      const ResolvedBinding& first = keymap.current[p.first.command][p.first.position];
      const ResolvedBinding& second = keymap.current[p.second.command][p.second.position];
      DuplicateChord d;
      d.chord = fold_chord(first.chord, keymap.layout);
      d.first_call = keymap.specs[p.first.command].call;
      d.first = visible_binding(keymap, p.first.command, first);
      d.second_call = keymap.specs[p.second.command].call;
      d.second = visible_binding(keymap, p.second.command, second);
      d.other_scope = p.other_scope;
      d.both_default = is_default(keymap, p.first.command, first) && is_default(keymap, p.second.command, second);
      out.push_back(std::move(d));
    }
  }
  return out;
}

namespace {

// Clearing double_press files K and K K under the same key.
std::uint64_t key_bits(const Keymap& keymap, Chord chord) {
  chord = fold_chord(chord, keymap.layout);
  chord.double_press = false;
  return chord_bits(chord);
}

}  // namespace

std::shared_ptr<const KeyIndex> commands_by_key(std::shared_ptr<const KeyIndex>& slot, const Keymap& keymap) {
  // Only the saved overrides are compared, so a slot must stay with one keymap whose specs,
  // defaults and layout do not change.
  if (slot && slot->saved == keymap.saved) return slot;
  auto index = std::make_shared<KeyIndex>();
  index->saved = keymap.saved;
  for (std::uint32_t c = 0; c < keymap.current.size(); ++c) {
    for (const ResolvedBinding& b : keymap.current[c])
      index->uses[key_bits(keymap, b.chord)].push_back({keymap.specs[c].call, visible_binding(keymap, c, b), b.scope});
  }
  // A fresh index replaces the old one instead of being edited, so callers still holding the
  // earlier pointer keep a consistent index.
  slot = std::move(index);
  return slot;
}

// The result refers into the index, or to a shared empty list when the key has no uses, so the
// index must outlive it.
const std::vector<KeyUse>& key_uses(const KeyIndex& index, const Keymap& keymap, Chord keys) {
  static const std::vector<KeyUse> kNone;
  const auto it = index.uses.find(key_bits(keymap, keys));
  return it == index.uses.end() ? kNone : it->second;
}

KeyUseSummary summarize_key_uses(const std::vector<KeyUse>& uses) {
  KeyUseSummary s;
  for (const KeyUse& u : uses) (u.scope == kApplicationScope ? s.in_application : s.in_other_scope) = true;
  return s;
}

bool contains_binding(const Binding& binding, const std::vector<Binding>& list) {
  return std::find(list.begin(), list.end(), binding) != list.end();
}

}  // namespace brisa::keymap
