// Select Range, Set Column Marker and Bookmarks in headless frames, by keyboard: typed ranges selected
// or refused with the window kept, the marker set or refused, bookmarks visited, renamed and deleted;
// the toggle commands check their menu items.
#include <gtest/gtest.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/command_context.hpp"
#include "commands/command_state.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "extras_frames.hpp"
#include "extras/extras_state.hpp"
#include "settings/store.hpp"

namespace penwright::extras {
namespace {

using brisa::ui::ToolkitKey;
using commands::DispatchResult;

class NavigationWindows : public ::testing::Test, public testing::ExtrasFrames {};

TEST_F(NavigationWindows, SelectRangeOpensOnTheCaretAndSelectsTheTypedRange) {
  w.open_text("zero\none two\nthree\nfour\nfive\n");
  commands::testing::select(w, {{8, 8}});
  run_and_settle("edit.select.select-range");
  ASSERT_TRUE(state().select_range);
  const RangeEntry& entry = *state().select_range;
  EXPECT_EQ(std::tie(entry.from_line, entry.from_column, entry.to_line, entry.to_column),
            std::tie("2", "4", "2", "4"));
  // Each field's text is selected as the keyboard reaches it, so typing replaces it.
  type("2");
  press(ToolkitKey::Tab);
  type("3");
  press(ToolkitKey::Tab);
  type("5");
  press(ToolkitKey::Tab);
  type("999");
  press(ToolkitKey::Enter);
  EXPECT_FALSE(state().select_range);
  EXPECT_EQ(selection().anchor, 7u);
  EXPECT_EQ(selection().head, 28u);
  EXPECT_EQ(w.app.focus_countdown, 3);
}

TEST_F(NavigationWindows, SelectRangeRefusesBadNumbersAndLinesPastTheEndAndStaysOpen) {
  w.open_text("a\nb\nc\nd\ne\nf\ng\nh\ni\nj");
  run_and_settle("edit.select.select-range");
  type("0");
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.status_text(), "Enter line and column numbers starting at 1");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  ASSERT_TRUE(state().select_range);
  EXPECT_EQ(state().select_range->from_line, "0");
  // The refused Enter needs a further frame before typing, in which the field takes the keyboard
  // back. Had its text not been selected, the typed 2 would join the old 0 instead of replacing
  // it.
  frame();
  type("2");
  EXPECT_EQ(state().select_range->from_line, "2") << "From line has the keyboard again, its text selected";
  state().select_range = RangeEntry{"1", "1", "11", "1"};
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.status_text(), "The range is outside the document");
  ASSERT_TRUE(state().select_range);
  // A refused range leaves the caret where it was.
  EXPECT_EQ(selection().head, 0u);
  state().select_range->to_line = "10";
  state().select_range->to_column = "999";
  press(ToolkitKey::Enter);
  EXPECT_FALSE(state().select_range);
  EXPECT_EQ(selection().head, 19u);
}

TEST_F(NavigationWindows, SelectRangeWithoutADocumentOpensOnOnesAndCloses) {
  // No tab is open, so there is no caret to read and the fields start at 1. Enter then has nothing
  // to select in, but it still closes the window.
  run_and_settle("edit.select.select-range");
  ASSERT_TRUE(state().select_range);
  EXPECT_EQ(state().select_range->to_column, "1");
  press(ToolkitKey::Enter);
  EXPECT_FALSE(state().select_range);
}

TEST_F(NavigationWindows, ColumnMarkerSetsFromOneToAThousand) {
  w.open_text("x");
  run_and_settle("view.column-markers.set-column-markers");
  // With no marker set the field proposes 80. Once one is set, the field opens on the stored
  // value, as the second opening below shows.
  EXPECT_EQ(state().column_marker, "80");
  type("1001");
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.status_text(), "Enter a column from 1 to 1000");
  EXPECT_EQ(state().column_marker, "1001");
  // The setting is an optional that must still be empty: a refused entry stays in the field and
  // never reaches the preferences.
  EXPECT_FALSE(w.app.settings->prefs.appearance.column_guide);
  frame();
  type("72");
  EXPECT_EQ(state().column_marker, "72") << "the field has the keyboard again, its text selected";
  press(ToolkitKey::Enter);
  EXPECT_FALSE(state().column_marker);
  EXPECT_EQ(w.app.settings->prefs.appearance.column_guide, 72u);
  run_and_settle("view.column-markers.set-column-markers");
  EXPECT_EQ(state().column_marker, "72");
  // Escape drops the entry. The state is an optional, and its being empty is what marks the window
  // as closed.
  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().column_marker);
}

TEST_F(NavigationWindows, BookmarksGoRenameAndDeleteByKeyboard) {
  w.open_text("zero\n  one  \ntwo\nthree\n");
  // Bookmarks and the keys of their names are line numbers counted from 0, so 1 and 3 are the
  // second and fourth lines, starting at characters 5 and 17.
  w.document().bookmarks = {1, 3};
  w.document().bookmark_names = {{1, "ab"}};
  run_and_settle("search.edit-bookmarks");
  ASSERT_TRUE(state().bookmarks.open);
  // The first row's link has the keyboard.
  press(ToolkitKey::Enter);
  // The caret goes to the start of the line, before its leading blanks, not to the first letter at
  // 7.
  EXPECT_EQ(selection().head, 5u);
  EXPECT_TRUE(state().bookmarks.open);
  press(ToolkitKey::Tab);
  // Tab reaches the name with its text selected. End drops that selection, so the c is appended to
  // "ab" instead of replacing it.
  press(ToolkitKey::End);
  type("c");
  EXPECT_EQ(w.document().bookmark_names.at(1), "abc");
  // Three presses empty "abc". The name's entry is then erased from the map, not kept as an empty
  // string, while the bookmark itself stays.
  for (int i = 0; i < 3; ++i) press(ToolkitKey::Backspace);
  EXPECT_FALSE(w.document().bookmark_names.contains(1)) << "an empty name is no name";
  EXPECT_EQ(w.document().bookmarks, (std::set<std::uint64_t>{1, 3}));
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.document().bookmarks, (std::set<std::uint64_t>{3}));
  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().bookmarks.open);
  // Opened again, line 4's link is the first.
  run_and_settle("view.toolbars-windows.bookmark-viewer");
  press(ToolkitKey::Enter);
  EXPECT_EQ(selection().head, 17u);
}

TEST_F(NavigationWindows, ToggleCommandsOpenCloseAndCheckTheirItems) {
  // Pointers to members let one loop run a command and then look at the very state that command
  // should toggle.
  const std::pair<const char*, ToggledWindow ExtrasState::*> toggles[] = {
      {"view.toolbars-windows.bookmark-viewer", &ExtrasState::bookmarks},
      {"view.toolbars-windows.ascii-table", &ExtrasState::ascii_table},
      {"view.toolbars-windows.function-list", &ExtrasState::function_list},
      {"view.toolbars-windows.clipboard-history", &ExtrasState::clipboard_history},
      {"view.toolbars-windows.tag-list", &ExtrasState::tag_list},
      {"view.toolbars-windows.process-list", &ExtrasState::process_list},
  };
  // The context is built anew on each call, so the result reflects the state after the latest
  // command and not an earlier snapshot.
  const auto checked = [&](const char* id) {
    commands::DocumentFacts facts;
    return commands::command_state(commands::command_context(w.app, facts), id).checked;
  };
  // No frame is drawn between the steps: the command itself flips the flag, and the menu's check
  // mark follows from it at once.
  for (const auto& [id, member] : toggles) {
    ASSERT_EQ(w.run(id), DispatchResult::Done) << id;
    EXPECT_TRUE((state().*member).open) << id;
    EXPECT_EQ(checked(id), 1) << id;
    ASSERT_EQ(w.run(id), DispatchResult::Done) << id;
    EXPECT_FALSE((state().*member).open) << id;
    EXPECT_EQ(checked(id), 0) << id;
  }
  // The loop left the bookmarks window closed. This other command opens the same window, so the
  // viewer's item must show as checked.
  ASSERT_EQ(w.run("search.edit-bookmarks"), DispatchResult::Done);
  EXPECT_EQ(checked("view.toolbars-windows.bookmark-viewer"), 1);
}

}  // namespace
}  // namespace penwright::extras
