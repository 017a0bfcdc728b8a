// Undo and redo of the shortcuts dialog: whole copies of the keymap's override state, bounded.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/overrides.hpp"

namespace brisa::keymap {

// The part of a keymap that set_overrides replaces: the override table with its problems.
using KeymapSnapshot = KeymapOverrides;

inline constexpr std::size_t kMaxUndoEntries = 500;
inline constexpr std::size_t kMaxUndoCost = 64u << 20;

// An estimate of the snapshot's size: 88 plus the id's bytes per entry, 40 plus the text's bytes per
// chord text. Problems do not count.
std::size_t snapshot_cost(const KeymapSnapshot& snapshot);

// `undo` oldest first, at most 500 entries and 64 MiB of cost but never fewer than one entry;
// `redo` holds the next entry to redo last and is unbounded.
struct EditHistory {
  std::deque<KeymapSnapshot> undo;
  std::vector<KeymapSnapshot> redo;
  std::size_t undo_cost = 0;
};

void push_undo_snapshot(EditHistory& history, KeymapSnapshot snapshot);
// Makes the change as one step: records the state before it, and empties redo, only when the
// override table changed. Returns whether it changed.
bool record_change(EditHistory& history, Keymap& keymap, const std::function<void(Keymap&)>& change);
// Reset All: every override and problem removed, the defaults rebuilt, as one step.
bool record_keymap_edit(EditHistory& history, Keymap& keymap);
bool replace_overrides_with_undo(EditHistory& history, Keymap& keymap, KeymapOverrides overrides);
bool undo_step(EditHistory& history, Keymap& keymap);
bool redo_step(EditHistory& history, Keymap& keymap);

}  // namespace brisa::keymap
