// View state: selections, folds, following document edits, tabs and splitting.
#include "editor/view_state.hpp"

#include <string>

#include <gtest/gtest.h>

#include "doc/history.hpp"
#include "editor/tab.hpp"

namespace penwright::editor {
namespace {

using doc::Document;
using doc::LineEnding;
using doc::TransactionKind;

// Checks the state a view keeps beside its document: selections, folds, and the panes of a tab.
// Fold tests edit a document of numbered lines through replace, which does not touch the view, and
// then call sync_view_with_document to carry the folds over the edits made since seen_revision.
// The text has no terminator after its last line, so it has exactly n lines.
Document numbered_lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line" + std::to_string(i) + (i + 1 < n ? "\n" : "");
  return Document::from_text(text, LineEnding::Lf, "UTF-8");
}

void replace(Document& doc, std::uint64_t a, std::uint64_t b, std::string text) {
  // A failed assertion here ends only this helper, and the calling test runs on.
  ASSERT_TRUE(doc::replace_ranges(doc, TransactionKind::Standalone, {{a, b}}, {std::move(text)}));
}

TEST(EditorView, NewViewDefaults) {
  EditorView v = new_editor_view(7);
  EXPECT_EQ(v.document_id, 7u);
  ASSERT_EQ(v.selections.size(), 1u);
  EXPECT_EQ(v.selections[0], (Selection{0, 0}));
  EXPECT_TRUE(v.reveal_caret);
  EXPECT_FALSE(v.overwrite);
  EXPECT_FALSE(v.goal_column);
  EXPECT_TRUE(v.folds.empty());
}

TEST(EditorView, SetSelectionsMergesAndKeepsPrimary) {
  EditorView v = new_editor_view(1);
  // The index refers to the list as it is passed below, before sorting, so it names {2, 5}.
  v.primary = 2;
  v.reveal_caret = false;
  set_selections(v, {{10, 12}, {0, 3}, {2, 5}});
  ASSERT_EQ(v.selections.size(), 2u);
  EXPECT_EQ(v.selections[0], (Selection{0, 5}));
  EXPECT_EQ(v.selections[1], (Selection{10, 12}));
  EXPECT_EQ(v.primary, 0u);  // {2, 5} was primary and merged into the first
  EXPECT_TRUE(v.reveal_caret);
  // An empty list becomes one caret at 0, so the view still has a selection to work from.
  set_selections(v, {});
  ASSERT_EQ(v.selections.size(), 1u);
  EXPECT_EQ(v.selections[0], (Selection{0, 0}));
}

TEST(EditorView, PrimaryPastTheEndReadsAsLast) {
  EditorView v = new_editor_view(1);
  // Written directly, without set_selections, so that the primary index can be left out of range.
  v.selections = {{1, 1}, {4, 6}};
  v.primary = 9;
  EXPECT_EQ(primary_selection(v), (Selection{4, 6}));
  // At a length of 5, {4, 6} is cut to {4, 5} and is still a selection.
  clamp_selections(v, 5);
  EXPECT_EQ(v.selections[1], (Selection{4, 5}));
  EXPECT_TRUE(has_selection(v));
  set_selection(v, 3, 3);
  EXPECT_FALSE(has_selection(v));
  EXPECT_EQ(v.primary, 0u);
}

TEST(EditorView, QueueMotionClosesTypingGroupAndEndsColumnSelection) {
  Document doc = numbered_lines(2);
  doc.group_closed = false;
  EditorView v = new_editor_view(doc.id);
  v.column_anchor = ColumnAnchor{1, 3};
  // The motion is only stored for later, but the typing group closes and the column selection ends
  // at once.
  queue_motion(doc, v, {Motion::PageDown, 20, true});
  EXPECT_TRUE(doc.group_closed);
  EXPECT_FALSE(v.column_anchor);
  ASSERT_EQ(v.pending_motions.size(), 1u);
  // Holds the numeric value of PageDown in place; reordering the enumerators so that it changes
  // fails here.
  EXPECT_EQ(static_cast<std::uint64_t>(v.pending_motions[0].motion), 11u);
}

TEST(Folds, Toggle) {
  EditorView v = new_editor_view(1);
  // A fold hides the lines after its first, so an end equal to or before the start would hide
  // nothing, and no fold is added.
  toggle_fold(v, 5, 5);
  toggle_fold(v, 7, 3);
  EXPECT_TRUE(v.folds.empty());
  toggle_fold(v, 4, 8);
  toggle_fold(v, 10, 30);
  toggle_fold(v, 2, 20);  // swallows (4, 8), keeps the overlapping (10, 30)
  EXPECT_EQ(v.folds, (std::vector<Fold>{{2, 20}, {10, 30}}));
  toggle_fold(v, 2, 0);  // a fold starts here: unfold, whatever the end
  EXPECT_EQ(v.folds, (std::vector<Fold>{{10, 30}}));
}

TEST(Folds, HiddenAndNextVisibleLines) {
  EditorView v = new_editor_view(1);
  toggle_fold(v, 10, 15);
  toggle_fold(v, 16, 20);
  EXPECT_FALSE(is_line_hidden(v, 10));
  EXPECT_TRUE(is_line_hidden(v, 11));
  EXPECT_TRUE(is_line_hidden(v, 15));
  EXPECT_FALSE(is_line_hidden(v, 16));
  struct Case {
    std::uint64_t from;
    std::optional<std::uint64_t> next;
  };
  for (Case c : {Case{9, 10}, Case{10, 16}, Case{16, 21}, Case{28, 29}, Case{29, std::nullopt}})
    EXPECT_EQ(next_visible_line(v, c.from, 30), c.next) << "from " << c.from;
}

// One fold (10, 15) in a 30-line document, then one edit.
struct FoldEdit {
  const char* what;
  std::uint64_t line;     // where the edit starts
  std::uint64_t column;
  std::uint64_t removed;  // chars removed there
  const char* inserted;
  // The fold expected after the sync; no value means that the edit drops it.
  std::optional<Fold> after;
};

TEST(Folds, FollowEdits) {
  const FoldEdit cases[] = {
      {"two breaks typed on line 3", 3, 0, 0, "a\nb\n", Fold{12, 17}},
      {"break at the end of line 9 deleted", 9, 5, 1, "", std::nullopt},
      {"text typed on line 10", 10, 2, 0, "xyz", Fold{10, 15}},
      {"break typed on line 10", 10, 2, 0, "\n", std::nullopt},
      {"text typed on line 11", 11, 0, 0, "x", std::nullopt},
      {"text typed on line 15", 15, 1, 0, "x", std::nullopt},
      {"break typed on line 16", 16, 0, 0, "\n", Fold{10, 15}},
  };
  for (const FoldEdit& c : cases) {
    Document doc = numbered_lines(30);
    EditorView v = new_editor_view(doc.id);
    toggle_fold(v, 10, 15);
    std::uint64_t at = doc::line_start_char(doc, c.line) + c.column;
    replace(doc, at, at + c.removed, c.inserted);
    sync_view_with_document(v, doc);
    // The revision must catch up even when the fold is dropped, or the same edits would be mapped
    // again at the next sync.
    EXPECT_EQ(v.seen_revision, doc.revision) << c.what;
    if (c.after) EXPECT_EQ(v.folds, std::vector<Fold>{*c.after}) << c.what;
    else EXPECT_TRUE(v.folds.empty()) << c.what;
  }
}

TEST(Folds, SeveralEditsAreMappedInOrder) {
  Document doc = numbered_lines(30);
  EditorView v = new_editor_view(doc.id);
  toggle_fold(v, 10, 15);
  toggle_fold(v, 20, 25);
  replace(doc, 0, 0, "\n\n");                              // both move down by two
  replace(doc, doc::line_start_char(doc, 14), doc::line_start_char(doc, 14), "\n");  // hits the first
  sync_view_with_document(v, doc);
  EXPECT_EQ(v.folds, (std::vector<Fold>{{23, 28}}));
  sync_view_with_document(v, doc);  // nothing new: unchanged
  EXPECT_EQ(v.folds, (std::vector<Fold>{{23, 28}}));
}

TEST(Folds, ViewBehindTheTrimmedLogLosesItsFolds) {
  Document doc = numbered_lines(30);
  EditorView v = new_editor_view(doc.id);
  toggle_fold(v, 20, 25);
  // The view is not synced in between, so it falls further behind than the document's edit log
  // reaches. With edits missing the folds can't be mapped, and they are dropped.
  for (int i = 0; i < 300; ++i) replace(doc, 0, 0, "x");  // edits on line 0 would keep the fold
  sync_view_with_document(v, doc);
  EXPECT_TRUE(v.folds.empty());
  EXPECT_EQ(v.seen_revision, doc.revision);
}

TEST(Folds, FoldPastTheLastLineIsDropped) {
  Document doc = numbered_lines(30);
  EditorView v = new_editor_view(doc.id);
  toggle_fold(v, 2, 5);
  toggle_fold(v, 20, 29);
  replace(doc, doc::line_end_char(doc, 27), doc::char_count(doc), "");  // lines 28 and 29 go
  sync_view_with_document(v, doc);
  EXPECT_EQ(v.folds, (std::vector<Fold>{{2, 5}}));

  toggle_fold(v, 20, 40);  // reaches past the end; an edit that keeps it by the mapping
  replace(doc, 0, 0, "x");
  sync_view_with_document(v, doc);
  EXPECT_EQ(v.folds, (std::vector<Fold>{{2, 5}}));
}

TEST(Tab, NewTabAndActivePane) {
  Tab tab = new_tab(42);
  ASSERT_EQ(tab.panes.size(), 1u);
  // Panes and caches are matched by index, so the two lists must grow and shrink together.
  EXPECT_EQ(tab.pane_caches.size(), 1u);
  EXPECT_EQ(tab.split, PaneSplit::NotSplit);
  EXPECT_EQ(tab.panes[0].document_id, 42u);
  EXPECT_EQ(tab.panes[0].selections, std::vector<Selection>{Selection{}});
  toggle_split(tab, PaneSplit::SideBySide);
  // An index past the end reads as the last pane, here pane 1 of two.
  tab.active_pane_index = 5;
  EXPECT_EQ(&active_pane(tab), &tab.panes[1]);
}

TEST(Tab, SplitToggles) {
  Tab tab = new_tab(1);
  set_selections(tab.panes[0], {{3, 3}, {8, 9}});
  tab.panes[0].scroll_row = 12.5f;
  // Cleared in the source, so that the true value in the new pane must come from the split itself.
  tab.panes[0].reveal_caret = false;
  toggle_split(tab, PaneSplit::TopBottom);
  ASSERT_EQ(tab.panes.size(), 2u);
  ASSERT_EQ(tab.pane_caches.size(), 2u);
  EXPECT_EQ(tab.split, PaneSplit::TopBottom);
  EXPECT_EQ(tab.panes[1].selections, tab.panes[0].selections);
  EXPECT_EQ(tab.panes[1].scroll_row, 12.5f);
  EXPECT_TRUE(tab.panes[1].reveal_caret);
  // The copy is independent of the source.
  set_selection(tab.panes[1], 0, 0);
  EXPECT_EQ(tab.panes[0].selections.size(), 2u);

  // The second pane is made active to show that a change of orientation keeps the index, while
  // closing the split resets it to 0 because pane 1 is gone.
  tab.active_pane_index = 1;
  toggle_split(tab, PaneSplit::SideBySide);  // other mode: only the orientation changes
  EXPECT_EQ(tab.split, PaneSplit::SideBySide);
  EXPECT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(tab.active_pane_index, 1u);
  toggle_split(tab, PaneSplit::SideBySide);  // same mode: back to pane 0 alone
  EXPECT_EQ(tab.split, PaneSplit::NotSplit);
  EXPECT_EQ(tab.panes.size(), 1u);
  EXPECT_EQ(tab.pane_caches.size(), 1u);
  EXPECT_EQ(tab.active_pane_index, 0u);
}

}  // namespace
}  // namespace penwright::editor
