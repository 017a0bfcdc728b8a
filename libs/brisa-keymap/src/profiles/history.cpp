// The dialog's undo history: snapshots before each change, trimmed by count and cost.
#include "brisa-keymap/history.hpp"

#include <utility>

namespace brisa::keymap {

// Keeps undo and redo stacks of whole override tables around edits to a keymap's saved table.
// record_change snapshots the table, runs the change and files the snapshot only when the
// overrides differ; undo_step and redo_step then swap tables between the stacks and the keymap.
// undo_cost is the running sum of snapshot_cost over the undo stack, so a push or pop there has to
// adjust it too.
std::size_t snapshot_cost(const KeymapSnapshot& snapshot) {
  std::size_t cost = 0;
  for (const auto& [id, texts] : snapshot.overrides) {
    cost += 88 + id.size();
    for (const std::string& text : texts) cost += 40 + text.size();
  }
  return cost;
}

void push_undo_snapshot(EditHistory& history, KeymapSnapshot snapshot) {
  history.undo_cost += snapshot_cost(snapshot);
  history.undo.push_back(std::move(snapshot));
  // Drops the oldest first, but keeps the newest even when it alone exceeds kMaxUndoCost.
  while (history.undo.size() > 1 &&
         (history.undo.size() > kMaxUndoEntries || history.undo_cost > kMaxUndoCost)) {
    history.undo_cost -= snapshot_cost(history.undo.front());
    history.undo.pop_front();
  }
}

bool record_change(EditHistory& history, Keymap& keymap, const std::function<void(Keymap&)>& change) {
  KeymapSnapshot before = keymap.saved;
  change(keymap);
  if (keymap.saved.overrides == before.overrides) return false;
  push_undo_snapshot(history, std::move(before));
  // Redo tables continue from the replaced state, so a real change makes them stale.
  history.redo.clear();
  return true;
}

bool record_keymap_edit(EditHistory& history, Keymap& keymap) {
  return record_change(history, keymap, [](Keymap& k) { reset_all_bindings(k); });
}

bool replace_overrides_with_undo(EditHistory& history, Keymap& keymap, KeymapOverrides overrides) {
  return record_change(history, keymap, [&](Keymap& k) { set_overrides(k, std::move(overrides)); });
}

bool undo_step(EditHistory& history, Keymap& keymap) {
  if (history.undo.empty()) return false;
  KeymapSnapshot entry = std::move(history.undo.back());
  history.undo.pop_back();
  // Taken before entry is moved into the keymap.
  history.undo_cost -= snapshot_cost(entry);
  history.redo.push_back(keymap.saved);
  set_overrides(keymap, std::move(entry));
  return true;
}

bool redo_step(EditHistory& history, Keymap& keymap) {
  if (history.redo.empty()) return false;
  KeymapSnapshot entry = std::move(history.redo.back());
  history.redo.pop_back();
  // Applies the limits without clearing the remaining redo steps.
  push_undo_snapshot(history, keymap.saved);
  set_overrides(keymap, std::move(entry));
  return true;
}

}  // namespace brisa::keymap
