// Insert Color, ASCII Table, Tag List, Function List, Clipboard History and Process List in headless
// frames: what each inserts, wraps, pastes or jumps to by keyboard, and what the lists keep between
// frames.
#include <gtest/gtest.h>

#include <platform/channel.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "extras_frames.hpp"
#include "extras/extras_state.hpp"
#include "extras/insert_windows.hpp"
#include "extras/list_windows.hpp"
#include "find/find_in_files.hpp"
#include "update_ui/update_check.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::extras {
namespace {

using brisa::ui::ToolkitKey;
using commands::DispatchResult;
using commands::testing::select;

class InsertListWindows : public ::testing::Test, public testing::ExtrasFrames {};

TEST_F(InsertListWindows, InsertColorInsertsHexByEnterAndRgbAfterTabAtEveryCaret) {
  w.open_text("a\nb\n");
  // One caret at the end of each line: after "a" at 1 and after "b" at 3.
  select(w, {{1, 1}, {3, 3}});
  run_and_settle("edit.insert.insert-color");
  EXPECT_EQ(colour_hex(*state().insert_color), "#336699");
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "a#336699\nb#336699\n");
  EXPECT_FALSE(state().insert_color);
  run_and_settle("edit.insert.insert-color");
  // The keyboard starts on the hex button and Tab moves it to the rgb one. Hex 33, 66 and 99 are
  // 51, 102 and 153, so both insert the same colour.
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "a#336699rgb(51, 102, 153)\nb#336699rgb(51, 102, 153)\n");
  // Changes the colour in the open window and leaves by Escape, so that the next opening would
  // show a colour that was kept.
  state().insert_color = Rgb{1, 2, 3};
  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().insert_color);
  run_and_settle("edit.insert.insert-color");
  EXPECT_EQ(colour_hex(*state().insert_color), "#336699") << "each opening starts from the same colour";
}

TEST_F(InsertListWindows, AsciiTableArrowsFromCodeZeroAndEnterInserts) {
  w.open_text("");
  run_and_settle("view.toolbars-windows.ascii-table");
  // Code 233 is in row 58 (four codes a row), column 1.
  for (int i = 0; i < 58; ++i) press(ToolkitKey::ArrowDown);
  press(ToolkitKey::ArrowRight);
  press(ToolkitKey::Enter);
  // 58 times 4 plus 1 is 233, which is é and goes in as two UTF-8 bytes. One step left is 232, è,
  // and it lands behind the first because the caret moved along.
  EXPECT_EQ(w.text(), "\xc3\xa9");
  press(ToolkitKey::ArrowLeft);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "\xc3\xa9\xc3\xa8");
  EXPECT_TRUE(state().ascii_table.open) << "the table stays open";
  press(ToolkitKey::Escape);
  EXPECT_FALSE(state().ascii_table.open);
}

TEST_F(InsertListWindows, TagListWrapsThePrimarySelectionOnly) {
  // The bar in a snippet marks where the selected text goes and is not inserted itself. The caret
  // ends behind that text: for "<p>|</p>" around 2 to 5 that is 2 + 3 + 3 = 8, and for "<br>|" it
  // is 2 + 4 + 3 = 9.
  struct Case {
    const char* name;
    std::vector<doc::Selection> selections;
    std::string_view snippet, want;
    std::uint64_t caret;
  } cases[] = {
      {"paragraph around abc", {{2, 5}}, "<p>|</p>", "x <p>abc</p> y", 8},
      {"no selection", {{2, 2}}, "<p>|</p>", "x <p></p>abc y", 5},
      {"line break after a backward selection", {{5, 2}}, "<br>|", "x <br>abc y", 9},
      {"three carets", {{0, 0}, {2, 5}, {7, 7}}, "<em>|</em>", "x <em>abc</em> y", 9},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A window of its own for each case, so that no text or selection carries over.
    commands::testing::TestWindow t;
    t.open_text("x abc y");
    select(t, cases[i].selections);
    // Makes the middle selection the primary one. The carets at 0 and 7 must get no text, and they
    // are gone afterwards.
    if (cases[i].selections.size() == 3) t.view().primary = 1;
    ASSERT_TRUE(wrap_primary_selection(t.app, cases[i].snippet)) << cases[i].name;
    EXPECT_EQ(t.text(), cases[i].want) << cases[i].name;
    ASSERT_EQ(t.view().selections.size(), 1u) << cases[i].name;
    EXPECT_EQ(editor::primary_selection(t.view()).head, cases[i].caret) << cases[i].name;
    // Anchor and head agree, so nothing stays selected and typing goes on inside the tag.
    EXPECT_EQ(editor::primary_selection(t.view()).anchor, cases[i].caret) << cases[i].name;
  }
}

TEST_F(InsertListWindows, TagListByKeyboardAndAReadOnlyDocumentUnchanged) {
  w.open_text("abc");
  select(w, {{0, 3}});
  run_and_settle("view.toolbars-windows.tag-list");
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "<p>abc</p>");
  // Between the text and the closing tag: three characters of "<p>" and three of "abc".
  EXPECT_EQ(selection().head, 6u);
  press(ToolkitKey::ArrowDown);
  // Set while the window is open, so Enter on the next row has to respect the state at that moment
  // and leave text and caret alone.
  w.document().read_only = true;
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "<p>abc</p>");
  EXPECT_EQ(selection().head, 6u);
}

TEST_F(InsertListWindows, FunctionListGoesToTheLineRecordsHistoryAndKeepsItsRows) {
  w.open_text("int a() {\n}\n\nint b() {\n}\n");
  w.document().language = "c";
  select(w, {{1, 1}});
  run_and_settle("view.toolbars-windows.function-list");
  ASSERT_TRUE(state().function_rows);
  ASSERT_EQ(state().function_rows->entries.size(), 2u);
  // Lines count from 0: "int b" is the fourth line and begins at character 10 + 2 + 1 = 13, where
  // the caret goes below.
  EXPECT_EQ(state().function_rows->entries[1].line, 3u);
  // The address of the rows is kept, not a copy: equal contents would not show whether the list
  // had been made again.
  const lang::FunctionEntry* kept = state().function_rows->entries.data();
  frame();
  EXPECT_EQ(state().function_rows->entries.data(), kept) << "an unchanged document keeps its rows";
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(selection().head, 13u);
  ASSERT_FALSE(w.app.back_history.empty());
  EXPECT_TRUE(state().function_list.open);
  // The jump recorded the place it left, so going back returns to the caret at 1.
  ASSERT_EQ(w.run("search.back-last-position"), DispatchResult::Done);
  EXPECT_EQ(selection().head, 1u);
  // Goes in at that caret and splits the first line into "iint c() {}" and "nt a() {". Both still
  // read as functions, which with "int b" makes three.
  editor::insert_text_at_carets(w.document(), w.view(), "int c() {}\n", doc::TransactionKind::Standalone);
  frame();
  EXPECT_EQ(state().function_rows->entries.size(), 3u) << "an edit makes the rows again";
}

TEST_F(InsertListWindows, ClipboardHistoryPastesTheChosenTextAndFollowsTheHistory) {
  w.open_text("\n\n");
  // The newest entry is listed first, so "one", pushed before the other, becomes number 2. A text
  // of several lines is labelled by its first line and an ellipsis.
  commands::push_clipboard_history(*w.app.clipboards, "one");
  commands::push_clipboard_history(*w.app.clipboards, "abc\ndef");
  select(w, {{0, 0}, {1, 1}});
  run_and_settle("view.toolbars-windows.clipboard-history");
  EXPECT_EQ(state().history_labels, (std::vector<std::string>{" 1  abc \u2026", " 2  one"}));
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "abc\ndef\n") << "two carets take a line each";
  commands::push_clipboard_history(*w.app.clipboards, "two");
  frame();
  EXPECT_EQ(state().history_labels.front(), " 1  two");
  // The history is now "two", "abc\ndef", "one", and the keys go down to the last. As a single
  // line it is pasted whole at both carets, where two lines were shared out.
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "abcone\ndefone\n");
}

// A palette window stays open after it inserts, and gives the keyboard back to the document: the
// text typed next follows the insert.
TEST_F(InsertListWindows, AnInsertFromAPaletteWindowGivesTheKeyboardToTheDocument) {
  w.open_text("x");
  commands::push_clipboard_history(*w.app.clipboards, "one");
  for (const char* id : {"view.toolbars-windows.ascii-table", "view.toolbars-windows.tag-list",
                         "view.toolbars-windows.clipboard-history"}) {
    run_and_settle(id);
    const auto editor = app::active_editor_id(w.app);
    ASSERT_TRUE(editor);
    driver.ui().surrender_focus(*editor);  // as the window shell does for a window that opens focused
    const std::string before = w.text();
    press(ToolkitKey::Enter);
    // Each window inserts something different, so the test asks only that the text changed; the
    // focus check after it is the point.
    EXPECT_NE(w.text(), before) << id;
    EXPECT_TRUE(driver.ui().has_focus(*editor)) << id;
    w.run(id);  // closes it
    frame();
  }
}

TEST_F(InsertListWindows, ProcessListRowsFollowTheRunningJobsInOrder) {
  EXPECT_TRUE(running_job_rows(w.app).empty());
  // Only the receiving end is kept and the sender is gone at once: a job is listed because its
  // receiver is there, not because a message came.
  w.app.update_check->update_install_rx = platform::make_channel<update::InstallResult>().second;
  EXPECT_EQ(running_job_rows(w.app), std::vector<std::string>{"Update check"});
  // A check and an install now run together but share one row, so "Update check" appears once in
  // the list below.
  w.app.update_check->update_check_rx = platform::make_channel<update::CheckResult>().second;
  w.app.extras->external_run = ExternalRun{platform::make_channel<ExternalResult>().second, 0, 0, 0, 0, "tidy", false};
  w.app.output_panel->title = "make";
  w.app.output_panel->job = workspace::ProcessJob{platform::make_channel<workspace::ProcessEvent>().second,
                                                  workspace::ProcessJobHandle(std::make_shared<workspace::ProcessJobShared>())};
  // Set last yet listed first: the rows have a fixed order that does not depend on which job began
  // earlier.
  w.app.find_in_files->receiver = platform::make_channel<find::FindInFilesMessage>().second;
  EXPECT_EQ(running_job_rows(w.app),
            (std::vector<std::string>{"Find in Files", "Output: make", "External formatter", "Update check"}));
}

}  // namespace
}  // namespace penwright::extras
