// Creating tabs, reading their active pane, and splitting them.
#include "editor/tab.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace penwright::editor {

// Builds tabs and switches them between one pane and two, changing panes and pane_caches together
// so that one index fits both. The active pane is reached through a single clamped lookup.
Tab new_tab(std::uint64_t document_id) {
  Tab tab;
  tab.panes.push_back(new_editor_view(document_id));
  tab.pane_caches.emplace_back();
  tab.document_id = document_id;
  return tab;
}

std::size_t active_pane_position(const Tab& tab) {
  // Must come first, because size() - 1 would wrap for an empty list.
  if (tab.panes.empty()) {
    std::fprintf(stderr, "penwright: internal error: tab of document %llu has no pane\n",
                 static_cast<unsigned long long>(tab.document_id));
    std::abort();
  }
  return std::min(tab.active_pane_index, tab.panes.size() - 1);
}

const EditorView& active_pane(const Tab& tab) { return tab.panes[active_pane_position(tab)]; }

EditorView& active_pane_mut(Tab& tab) { return tab.panes[active_pane_position(tab)]; }

void toggle_split(Tab& tab, PaneSplit mode) {
  if (tab.split == mode) {
    tab.split = PaneSplit::NotSplit;
    // Pane 0 survives even when pane 1 was active, hence the index reset below.
    tab.panes.resize(1);
    tab.pane_caches.resize(1);
    tab.active_pane_index = 0;
    return;
  }
  tab.split = mode;
  if (tab.panes.size() == 1) {
    EditorView copy = tab.panes.front();
    // Set on the copy alone, so pane 0 keeps its own flag.
    copy.reveal_caret = true;
    tab.panes.push_back(std::move(copy));
    tab.pane_caches.emplace_back();
  }
}

}  // namespace penwright::editor
