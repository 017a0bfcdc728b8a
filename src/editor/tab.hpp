// The tab record: one entry of the tab strip, showing one document in one pane or two.
//
// This is the one definition of Tab. The command layer (tab helpers, split and navigation commands)
// adds its helpers beside these; keep the fields here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/view_state.hpp"

namespace penwright::editor {

// How two panes are laid out. The numbers are stored.
enum class PaneSplit : std::uint8_t {
  SideBySide = 0,  // left and right of a vertical divider
  TopBottom = 1,   // above and below a horizontal divider
  NotSplit = 2,
};

// The tab's name for a pane's widget memory.
using PaneCache = EditorPaneState;

// Owned by the App's tab list; refers to its document by id only. Invariants: `panes` is never
// empty and `pane_caches` has the same length and order.
struct Tab {
  std::vector<EditorView> panes;
  std::vector<PaneCache> pane_caches;
  std::uint64_t document_id = 0;
  std::size_t active_pane_index = 0;  // the pane with the keyboard; readers clamp it
  PaneSplit split = PaneSplit::NotSplit;
};

// One pane made by new_editor_view, one fresh pane cache, pane 0 active, not split.
Tab new_tab(std::uint64_t document_id);

// The pane at active_pane_index clamped to the last pane. A tab without panes aborts.
std::size_t active_pane_position(const Tab& tab);
const EditorView& active_pane(const Tab& tab);
EditorView& active_pane_mut(Tab& tab);

// The split toggle: asking for the mode the tab already has goes back to pane 0 alone, active;
// otherwise the tab takes the mode, and a one-pane tab gets a copy of pane 0 (caret revealed) with
// a fresh pane cache. Switching between the two modes keeps both panes.
void toggle_split(Tab& tab, PaneSplit mode);

}  // namespace penwright::editor
