// The caret, window, view, transformation and file commands on a real App.
#include <gtest/gtest.h>

#include <fstream>

#include "app/editor_focus.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_state.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "platform/testing/support.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"

namespace penwright::commands {
namespace {

using testing::TestWindow;
using Sel = std::vector<doc::Selection>;

using testing::select;

// The commands queue motions on the view instead of moving the caret themselves. Of those run
// here, the jump to the file end adds a history entry, while paging and the word step do not.
TEST(DispatchCaret, QueuedMotionsCarryThePageAndHistoryOnlyWhereGiven) {
  TestWindow w;
  w.open_text("a\nb\nc\n");
  w.app.dispatch->page_lines = 7;
  w.view().column_anchor = editor::ColumnAnchor{1, 1};
  EXPECT_EQ(w.run("editor.page-down"), DispatchResult::Done);
  EXPECT_EQ(w.run("editor.page-down"), DispatchResult::Done);
  // The page size is copied into each motion as it is queued. The last member says whether the
  // motion extends the selection: false for page-down, true for the select commands.
  const editor::PendingMotion page{editor::Motion::PageDown, 7, false};
  EXPECT_EQ(w.view().pending_motions, (std::vector<editor::PendingMotion>{page, page}));
  EXPECT_FALSE(w.view().column_anchor);
  EXPECT_EQ(w.run("editor.select-word-right"), DispatchResult::Done);
  EXPECT_TRUE(w.app.back_history.empty());
  EXPECT_EQ(w.run("editor.select-file-end"), DispatchResult::Done);
  EXPECT_EQ(w.app.back_history.size(), 1u);
  EXPECT_EQ(w.view().pending_motions.back(), (editor::PendingMotion{editor::Motion::FileEnd, 7, true}));
}

TEST(DispatchCaret, ScrollingFormulas) {
  struct Case {
    const char* id;
    float row_before;
    std::uint64_t caret_line;
    float row_after;
  };
  // Ten lines, a page of four.
  const Case cases[] = {{"editor.scroll-bottom-file", 0, 0, 6},  {"editor.screen-page-down", 8, 0, 9},
                        {"editor.screen-page-up", 2, 0, 0},      {"editor.line-to-center", 5, 3, 1},
                        {"editor.line-to-bottom", 0, 2, 0},      {"editor.line-to-top", 0, 5, 5},
                        {"editor.screen-line-down", 9, 0, 10},   {"editor.scroll-top-file", 4, 0, 0}};
  for (const Case& c : cases) {
    TestWindow w;
    w.open_text("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    w.app.dispatch->page_lines = 4;
    w.view().scroll_row = c.row_before;
    const std::uint64_t p = doc::line_start_char(w.document(), c.caret_line);
    select(w, {{p, p}});
    // Cleared just before the run, so the check afterwards sees only what the command did:
    // scrolling must not ask for the caret to be revealed.
    w.view().reveal_caret = false;
    EXPECT_EQ(w.run(c.id), DispatchResult::Done) << c.id;
    EXPECT_EQ(w.view().scroll_row, c.row_after) << c.id;
    EXPECT_FALSE(w.view().reveal_caret) << c.id;
  }
}

TEST(DispatchCaret, CaretRemoval) {
  TestWindow w;
  w.open_text("abcdefgh");
  EXPECT_EQ(w.run("editor.remove-last-caret"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections.size(), 1u);
  select(w, {{1, 1}, {3, 3}, {5, 6}});
  // The "last" caret is the primary one, not the final entry of the list. With primary 1 the entry
  // {3, 3} goes, index 1 then names {5, 6}, and removing the others keeps that one.
  w.view().primary = 1;
  EXPECT_EQ(w.run("editor.remove-last-caret"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{1, 1}, {5, 6}}));
  EXPECT_EQ(w.view().primary, 1u);
  EXPECT_EQ(w.run("editor.remove-all-carets"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{5, 6}}));
}

TEST(DispatchCaret, BookmarksStepWithoutWrapping) {
  TestWindow w;
  w.open_text("0\n1\n2\n3\n4\n");
  select(w, {{2, 2}});
  EXPECT_EQ(w.run("search.toggle-bookmark"), DispatchResult::Done);
  w.document().bookmarks.insert(3);
  EXPECT_EQ(w.run("search.next-bookmark"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{6, 6}}));
  EXPECT_EQ(w.app.back_history.size(), 1u);
  EXPECT_EQ(w.run("search.next-bookmark"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{6, 6}}));
  // The anchor stays at 6 and the head moves back to 2, so the selection is stored reversed.
  EXPECT_EQ(w.run("search.previous-bookmark-select"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{6, 2}}));
  EXPECT_EQ(w.run("search.delete-all-bookmarked-lines"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "0\n2\n4\n");
  EXPECT_EQ(w.run("search.clear-all-bookmarks"), DispatchResult::Done);
  EXPECT_TRUE(w.document().bookmarks.empty());
}

TEST(DispatchCaret, RecordedEditPositions) {
  TestWindow w;
  w.open_text("0123456789");
  // Kept in the order the edits were made, not sorted: 8 is the newest. From the caret at 8, going
  // back lands on 2 and not on the nearer 5, because 2 was recorded later. From 2, going forward
  // gives 5.
  w.document().edit_positions = {5, 2, 8};
  select(w, {{1, 1}});
  EXPECT_EQ(w.run("search.last-change"), DispatchResult::Done);  // none before the caret: the newest
  EXPECT_EQ(w.view().selections, (Sel{{8, 8}}));
  EXPECT_EQ(w.run("search.next-change"), DispatchResult::Done);  // none after the caret: nothing
  EXPECT_EQ(w.view().selections, (Sel{{8, 8}}));
  EXPECT_EQ(w.run("search.last-change"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{2, 2}}));
  EXPECT_EQ(w.run("search.next-change"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{5, 5}}));
}

TEST(DispatchCaret, BracesSelectFromTheCaretToJustAfterThePartner) {
  TestWindow w;
  // The outer braces sit at offsets 1 and 6. Selecting from 1 ends at 7 so that the closing brace
  // is included, while matching from 6 puts a bare caret at 1, before the opening one.
  w.open_text("x(a[b])y");
  select(w, {{1, 1}});
  EXPECT_EQ(w.run("search.select-brace"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{1, 7}}));
  select(w, {{6, 6}});
  EXPECT_EQ(w.run("search.match-brace"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{1, 1}}));
  select(w, {{0, 0}});
  EXPECT_EQ(w.run("search.goto-brace"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "No brace at the caret");
}

TEST(DispatchCaret, WordCountAndCharacterReport) {
  TestWindow w;
  // The euro sign is one character but three bytes, hence 9 characters against 11 bytes. The
  // selection set next covers only the first letter, yet the count is for the whole text.
  w.open_text("A b\xE2\x82\xAC c\n\td");
  select(w, {{0, 1}});
  EXPECT_EQ(w.run("search.word-count"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "4 words, 9 characters, 2 lines, 11 bytes");
  select(w, {{0, 0}});
  EXPECT_EQ(w.run("search.character-properties"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "'A' U+0041, decimal 65, UTF-8 [41], byte offset 0");
  select(w, {{3, 3}});
  EXPECT_EQ(w.run("search.character-properties"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "'\xE2\x82\xAC' U+20AC, decimal 8364, UTF-8 [E2, 82, AC], byte offset 3");
}

TEST(DispatchCaret, GoToOpensAnEmptyPrompt) {
  TestWindow w;
  w.open_text("abc");
  // A prompt that is open holds a string, even an empty one. The stale input must therefore be
  // replaced by "" and not by an empty optional.
  w.app.goto_prompt = "12";
  EXPECT_EQ(w.run("search.goto"), DispatchResult::Done);
  EXPECT_EQ(w.app.goto_prompt, std::optional<std::string>(""));
}

TEST(DispatchWindow, TabCyclingWraps) {
  TestWindow w;
  w.open_text("1");
  EXPECT_EQ(w.run("window.next"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 0u);
  w.open_text("2");
  w.open_text("3");
  // Opening the third text made tab 2 active, so next goes round to 0, and previous from 0 goes
  // back to 2.
  EXPECT_EQ(w.run("window.next-active-document"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 0u);
  EXPECT_EQ(w.run("window.previous"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 2u);
}

// The old pane still holds the keyboard focus when the command runs; the new editor must take it now,
// since the focus countdown only steps in while nothing is focused.
TEST(DispatchWindow, NewFileAndTabCyclingMoveTheFocusToTheNewActiveEditor) {
  TestWindow w;
  w.open_text("1");
  w.ui.request_focus(*app::active_editor_id(w.app));
  EXPECT_EQ(w.run("file.new-file"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 1u);
  // The id is asked for again, since it depends on the active tab, which the command has just
  // changed.
  EXPECT_TRUE(w.ui.has_focus(*app::active_editor_id(w.app)));
  EXPECT_EQ(w.run("window.next"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 0u);
  EXPECT_TRUE(w.ui.has_focus(*app::active_editor_id(w.app)));
}

TEST(DispatchWindow, BackAndForwardReplayPositions) {
  TestWindow w;
  const std::uint64_t first = w.open_text("0123456789");
  w.open_text("abcdef");
  // Entries pair a document id with an offset and are taken from the back, so {first, 100} is
  // replayed before {first, 4}. Each step back also saves the place being left, so two steps
  // forward return to offset 10 and then to offset 2 in the second document.
  w.app.back_history = {{first, 4}, {first, 100}};
  select(w, {{2, 2}});
  EXPECT_EQ(w.run("search.back-last-position"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 0u);
  EXPECT_EQ(w.view().selections, (Sel{{10, 10}}));  // clamped to the shortened text
  EXPECT_EQ(w.run("search.back-last-position"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{4, 4}}));
  EXPECT_EQ(w.run("search.forward-next-position"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (Sel{{10, 10}}));
  EXPECT_EQ(w.run("search.forward-next-position"), DispatchResult::Done);
  EXPECT_EQ(w.app.active_tab, 1u);
  EXPECT_EQ(w.view().selections, (Sel{{2, 2}}));

  // Such an entry is used up without switching tabs, so it does not stay behind and block the
  // history.
  w.app.back_history = {{999, 1}};  // a closed tab's document
  EXPECT_EQ(w.run("search.back-last-position"), DispatchResult::Done);
  EXPECT_TRUE(w.app.back_history.empty());
  EXPECT_EQ(w.app.active_tab, 1u);
}

TEST(DispatchWindow, SplitTogglesAndDuplicateWindow) {
  TestWindow w;
  w.open_text("abc");
  select(w, {{1, 2}});
  editor::Tab& tab = (*w.app.tabs)[0];
  EXPECT_EQ(w.run("view.split-vertically"), DispatchResult::Done);
  ASSERT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(tab.split, editor::PaneSplit::SideBySide);
  EXPECT_EQ(tab.panes[1].selections, (Sel{{1, 2}}));
  // Asking for the other direction turns the existing split and keeps both panes; asking for the
  // same direction again closes it.
  EXPECT_EQ(w.run("view.split-horizontally"), DispatchResult::Done);
  EXPECT_EQ(tab.split, editor::PaneSplit::TopBottom);
  EXPECT_EQ(tab.panes.size(), 2u);
  EXPECT_EQ(w.run("view.split-horizontally"), DispatchResult::Done);
  EXPECT_EQ(tab.panes.size(), 1u);
  EXPECT_EQ(w.run("view.duplicate-window"), DispatchResult::Done);
  EXPECT_EQ(tab.split, editor::PaneSplit::SideBySide);
  EXPECT_EQ(w.run("view.duplicate-window"), DispatchResult::Done);
  EXPECT_EQ(tab.split, editor::PaneSplit::NotSplit);
}

TEST(DispatchWindow, WindowFlagsAndRequests) {
  TestWindow w;
  EXPECT_EQ(w.run("view.always-on-top"), DispatchResult::Done);
  // The command leaves a request in the dispatch state. Being optional, it tells "nothing asked"
  // apart from a request to turn the setting off.
  EXPECT_EQ(w.app.dispatch->always_on_top_request, std::optional<bool>(true));
  EXPECT_EQ(w.run("file.exit"), DispatchResult::Done);
  EXPECT_TRUE(w.app.dispatch->close_requested);
}

TEST(DispatchView, SettingsChangesClampAndSetters) {
  TestWindow w;
  // 48 is the upper limit and, further down, 7 the lower one; a step past either leaves the size
  // as it was.
  w.app.settings->prefs.appearance.font_size = 48.0f;
  EXPECT_EQ(w.run("view.increase-font-size"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.appearance.font_size, 48.0f);
  w.app.settings->prefs.appearance.font_size = 7.0f;
  EXPECT_EQ(w.run("view.decrease-font-size"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.appearance.font_size, 7.0f);
  EXPECT_EQ(w.run("view.toolbars-windows.toolbars.large-icons"), DispatchResult::Done);
  // The second run must leave the flag set, which a toggle would not.
  EXPECT_EQ(w.run("view.toolbars-windows.toolbars.large-icons"), DispatchResult::Done);
  EXPECT_TRUE(w.app.settings->prefs.appearance.toolbar_large);
  EXPECT_EQ(w.run("view.spacing.1-1-2-spacing"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.appearance.line_spacing, 1.5f);
  EXPECT_EQ(w.run("view.toolbars-windows.toolbars.text-only"), DispatchResult::Done);
  EXPECT_EQ(w.app.settings->prefs.appearance.toolbar_style, "text");
  EXPECT_EQ(w.run("view.toggle-word-wrap"), DispatchResult::Done);
  EXPECT_TRUE(w.app.settings->prefs.appearance.word_wrap);
  // Reaches state in two places: the web toolbar is a preference, while the HTML and Git toolbars
  // are flags of the dispatch state.
  EXPECT_EQ(w.run("view.toolbars-windows.toolbars.show-all-toolbars"), DispatchResult::Done);
  EXPECT_TRUE(w.app.settings->prefs.appearance.show_web_toolbar);
  EXPECT_TRUE(w.app.dispatch->html_toolbar && w.app.dispatch->git_toolbar);
}

TEST(DispatchView, ColumnModeMessages) {
  TestWindow w;
  EXPECT_EQ(w.run("column.column-mode"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "Column mode: drag to select a rectangle (word wrap is paused)");
  EXPECT_EQ(w.run("column.column-mode"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "Column mode off");
  EXPECT_FALSE(w.app.column_mode);
}

TEST(DispatchView, HideShowSelectionFoldsThenUnfolds) {
  TestWindow w;
  w.open_text("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  const std::uint64_t start = doc::line_start_char(w.document(), 4);
  select(w, {{start, doc::line_end_char(w.document(), 9)}});
  EXPECT_EQ(w.run("view.hide-show-lines.hide-show-selection"), DispatchResult::Done);
  EXPECT_EQ(w.view().folds, (std::vector<editor::Fold>{{4, 9}}));
  EXPECT_EQ(w.view().selections, (Sel{{start + 1, start + 1}}));
  EXPECT_EQ(w.run("view.hide-show-lines.hide-show-selection"), DispatchResult::Done);
  EXPECT_TRUE(w.view().folds.empty());
}

TEST(DispatchView, CollapseAllFoldsTheOuterRegions) {
  TestWindow w;
  w.open_text("plain\ntext\n");
  EXPECT_EQ(w.run("view.hide-show-lines.collapse-all"), DispatchResult::Done);
  EXPECT_TRUE(w.view().folds.empty());
  w.open_text("f() {\n  g() {\n  }\n}\nh() {\n}\n");
  w.document().language = "c";
  EXPECT_EQ(w.run("view.hide-show-lines.collapse-all"), DispatchResult::Done);
  EXPECT_EQ(w.view().folds, (std::vector<editor::Fold>{{0, 2}, {4, 5}}));
  EXPECT_EQ(w.run("view.hide-show-lines.expand-all"), DispatchResult::Done);
  EXPECT_TRUE(w.view().folds.empty());
}

TEST(DispatchTransform, WholeTextConversions) {
  // Only leading spaces convert: six become one tab and two spaces, three are too few for a tab,
  // and the double space inside the line stays.
  EXPECT_EQ(spaces_to_tabs("      x  y\n   z\r\n\tq", 4), "\t  x  y\n   z\r\n\tq");
  // Each tab fills up to the next multiple of 4, so after one character it becomes three spaces. A
  // lone CR restarts the column, and the two-byte character after it counts as one column.
  EXPECT_EQ(tabs_to_spaces("a\tb\r\xC3\xA9\tc\t", 4), "a   b\r\xC3\xA9   c   ");
  EXPECT_EQ(tabs_to_spaces("\tx", 0), " x");

  TestWindow w;
  w.open_text("ab  \ncd\t\n");
  // Offset 9 is the end of the text. Three blanks are removed before it, so the caret ends at 6.
  select(w, {{9, 9}});
  EXPECT_EQ(w.run("format.trim-trailing-spaces"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "ab\ncd\n");
  EXPECT_EQ(w.view().selections, (Sel{{6, 6}}));
}

TEST(DispatchTransform, DecodeBase64ChangesNothingUnlessEverySelectionDecodes) {
  TestWindow w;
  w.open_text("aGk= !!");
  // The first selection is valid Base64, the second is not. Even the valid part must stay as it
  // is; the failure shows in the status kind, while the result is still Done.
  select(w, {{0, 4}, {5, 7}});
  EXPECT_EQ(w.run("edit.decode-base64"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "aGk= !!");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  select(w, {{0, 4}});
  EXPECT_EQ(w.run("edit.decode-base64"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "hi !!");
}

TEST(DispatchTransform, CommentAddAndRemoveNeverDoTheOpposite) {
  TestWindow w;
  w.open_text("// a\n// b\n");
  w.document().language = "c";
  // Both lines already carry the marker, which a toggle would strip; adding must leave them alone.
  select(w, {{0, 9}});
  EXPECT_EQ(w.run("edit.comment-add"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "// a\n// b\n");
  EXPECT_EQ(w.run("edit.comment-remove"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a\nb\n");
  w.open_text("// a\nb\n");
  w.document().language = "c";
  // With one of the two lines uncommented, removal changes neither, not even the line that has a
  // marker.
  select(w, {{0, 6}});
  EXPECT_EQ(w.run("edit.uncomment-selection"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "// a\nb\n");
}

TEST(DispatchFile, PlainSortKeepsTheFinalBreakAndHonoursTheSelectedLines) {
  TestWindow w;
  // The final break ends the last line and does not start an empty one; otherwise an empty line
  // would sort to the top.
  w.open_text("b\na\n");
  EXPECT_EQ(w.run("file.sort.sort-file"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a\nb\n");
  w.open_text("9\n5\n4\n3\n1\n0\n");
  const std::uint64_t from = doc::line_start_char(w.document(), 1);
  select(w, {{from, doc::line_start_char(w.document(), 4)}});
  EXPECT_EQ(w.run("file.sort.sort-file"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "9\n3\n4\n5\n1\n0\n");
}

TEST(DispatchFile, LineTerminatorsRewriteEveryBreak) {
  TestWindow w;
  // Mixes CR LF, CR and LF. The pair must count as one break, or an empty line would appear after
  // "a".
  w.open_text("a\r\nb\rc\nd\r");
  // Lies past the 9 characters of the text; the caret ends up at 8, the end of the shorter result.
  select(w, {{11, 11}});
  EXPECT_EQ(w.run("file.convert-to.line-terminator.unix-lf"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a\nb\nc\nd\n");
  EXPECT_EQ(w.view().selections, (Sel{{8, 8}}));
  EXPECT_EQ(w.run("file.convert-to.line-terminator.windows-crlf"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(w.document().line_ending, doc::LineEnding::Crlf);
}

TEST(DispatchFile, SaveEncoding) {
  TestWindow w;
  w.open_text("caf\xC3\xA9 \xCE\xB1");
  doc::mark_saved(w.document());
  // The name is matched without regard to case. The document has this encoding already, so
  // choosing it must not mark the document as modified.
  EXPECT_EQ(w.run("file.convert-to.encoding", R"({"encoding":"utf-8"})"), DispatchResult::Done);
  EXPECT_FALSE(doc::is_modified(w.document()));
  EXPECT_EQ(w.status_text(), "Will save as UTF-8");
  // The accented e exists in this encoding but the Greek alpha does not, so one character would be
  // lost. The document keeps UTF-8 and the question waits in a pending dialog; the command itself
  // is Done.
  EXPECT_EQ(w.run("file.convert-to.encoding", R"({"encoding":"WIN-1252"})"), DispatchResult::Done);
  EXPECT_EQ(w.document().encoding, "UTF-8");
  ASSERT_TRUE(w.app.pending_modal);
  const auto* lost = std::get_if<app::CharactersWouldBeLost>(&*w.app.pending_modal);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->count, 1u);
  EXPECT_EQ(lost->encoding_name, "WIN-1252");
  // An unknown name, a value that is not a string and missing arguments are refused outright,
  // unlike the lossy case above, which asks.
  EXPECT_EQ(w.run("file.convert-to.encoding", R"({"encoding":"no-such"})"), DispatchResult::Refused);
  EXPECT_EQ(w.run("file.convert-to.encoding", R"({"encoding":7})"), DispatchResult::Refused);
  EXPECT_EQ(w.run("file.convert-to.encoding"), DispatchResult::Refused);
}

TEST(DispatchFile, ViewAsEncodingRereadsAnUnmodifiedFile) {
  platform::testing::TempDir dir;
  const std::filesystem::path path = dir.path() / "latin.txt";
  std::ofstream(path, std::ios::binary) << "caf\xE9";
  TestWindow w;
  // Looks like the file read as UTF-8, with its invalid byte E9 shown as the replacement
  // character. The right letter can come only from reading the file again, not from converting the
  // text in memory.
  w.open_text("caf\xEF\xBF\xBD");
  w.document().path = path;
  doc::mark_saved(w.document());
  EXPECT_EQ(w.run("view.view-as-file-encoding", R"({"encoding":"WIN-1252"})"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "caf\xC3\xA9");
  EXPECT_EQ(w.document().encoding, "WIN-1252");
  EXPECT_FALSE(doc::is_modified(w.document()));
  w.document().forced_modified = true;
  EXPECT_EQ(w.run("view.view-as-file-encoding", R"({"encoding":"UTF-8"})"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "Save or revert your changes before reading the file in another encoding");
  EXPECT_EQ(w.text(), "caf\xC3\xA9");
}

TEST(DispatchFile, CloseCommandsQueueTheRightDocuments) {
  TestWindow w;
  const std::uint64_t a = w.open_text("a");
  const std::uint64_t b = w.open_text("b");
  w.app.tabs->push_back(editor::new_tab(b));  // a second tab on the active document
  w.app.active_tab = 1;
  // The tabs are a, b, b with the first b active. What to spare is decided by document, not by
  // tab, so the second b is not queued either. Closing everything queues one id per tab, which
  // gives b twice.
  EXPECT_EQ(w.run("file.close-all-files-except-this"), DispatchResult::Done);
  ASSERT_TRUE(w.app.close_queue);
  EXPECT_EQ(w.app.close_queue->ids, (std::deque<std::uint64_t>{a}));
  EXPECT_FALSE(w.app.close_queue->exit_when_done);
  EXPECT_EQ(w.run("file.close-all-files"), DispatchResult::Done);
  EXPECT_EQ(w.app.close_queue->ids, (std::deque<std::uint64_t>{a, b, b}));
  w.document().path = "/tmp/b.txt";  // revert is offered for modified files only
  w.document().forced_modified = true;
  EXPECT_EQ(w.run("file.revert-to-saved"), DispatchResult::Done);
  ASSERT_TRUE(w.app.pending_modal);
  EXPECT_EQ(std::get<app::RevertToSaved>(*w.app.pending_modal).document_id, b);
}

TEST(DispatchFile, RecentFilesReadsAnIntegerIndex) {
  platform::testing::TempDir dir;
  const std::filesystem::path first = dir.path() / "first.txt";
  const std::filesystem::path second = dir.path() / "second.txt";
  std::ofstream(first) << "one";
  std::ofstream(second) << "two";
  TestWindow w;
  w.app.settings->prefs.session.recent_files = {first.string(), second.string()};
  // The index has to be a JSON number, counted from zero. The string "1" is not converted, and the
  // first file opens; the number 1 then opens the second. An index past the end opens nothing, so
  // the tab count stays at 2.
  EXPECT_EQ(w.run("file.recent-files", R"({"index":"1"})"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "one");
  EXPECT_EQ(w.run("file.recent-files", R"({"index":1})"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "two");
  EXPECT_EQ(w.run("file.recent-files", R"({"index":9})"), DispatchResult::Done);
  EXPECT_EQ(w.app.tabs->size(), 2u);
}

}  // namespace
}  // namespace penwright::commands
