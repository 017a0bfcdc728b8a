// The tab and pane records as the commands use them: new tabs, the active pane, copies of views and
// the documents of other tabs.
#include <gtest/gtest.h>

#include "commands/tab_helpers.hpp"

namespace penwright::commands {
namespace {

// Checks the tab and pane records: a fresh tab has one pane, one pane cache and a caret at 0, a
// cloned view shares no selections or folds with its source, and the list of other documents drops
// tabs by document id.
TEST(TabRecords, NewTabAndActivePane) {
  editor::Tab tab = editor::new_tab(7);
  ASSERT_EQ(tab.panes.size(), 1u);
  EXPECT_EQ(tab.pane_caches.size(), 1u);
  EXPECT_EQ(tab.split, editor::PaneSplit::NotSplit);
  const editor::EditorView& view = tab.panes[0];
  EXPECT_EQ(view.selections, (std::vector<doc::Selection>{{0, 0}}));
  EXPECT_TRUE(view.reveal_caret);
  EXPECT_EQ(view.document_id, 7u);

  tab.panes.push_back(editor::new_editor_view(7));
  tab.panes[1].primary = 42;
  // Index 5 is past the end of the two panes, so active_pane must fall back to the last one,
  // marked by primary 42.
  tab.active_pane_index = 5;
  EXPECT_EQ(editor::active_pane(tab).primary, 42u);
}

TEST(TabRecords, ClonedViewChangesIndependently) {
  editor::EditorView source = editor::new_editor_view(1);
  source.folds.push_back({2, 5});
  source.pending_motions.push_back({editor::Motion::LineDown, 1, true});
  editor::EditorView copy = clone_view(source);
  EXPECT_EQ(copy.folds, source.folds);
  EXPECT_EQ(copy.pending_motions, source.pending_motions);
  editor::set_selection(copy, 3, 9);
  copy.folds.clear();
  EXPECT_EQ(source.selections, (std::vector<doc::Selection>{{0, 0}}));
  EXPECT_EQ(source.folds.size(), 1u);
}

TEST(TabRecords, OtherTabDocumentIds) {
  const std::vector<editor::Tab> tabs = {editor::new_tab(1), editor::new_tab(2), editor::new_tab(1), editor::new_tab(3)};
  EXPECT_EQ(other_tab_document_ids(tabs, std::nullopt), (std::vector<std::uint64_t>{1, 2, 1, 3}));
  // The argument is a document id, not a tab index: 1 drops both tabs showing document 1 and
  // leaves 2 and 3.
  EXPECT_EQ(other_tab_document_ids(tabs, 1), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(other_tab_document_ids(tabs, 9), (std::vector<std::uint64_t>{1, 2, 1, 3}));
  EXPECT_TRUE(other_tab_document_ids({}, 1).empty());
}

}  // namespace
}  // namespace penwright::commands
