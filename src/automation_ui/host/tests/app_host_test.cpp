// The UI-thread host on a real App: documents and tabs, selections in bytes, inserted line breaks,
// keys, registers, prompts and the output switches, saving and closing.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/tests/app_test_support.hpp"
#include "automation_ui/automation_state.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/tab.hpp"
#include "host_test_window.hpp"
#include "settings/store.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using automation::DocumentId;
using testing::HostWindow;
namespace oa = automation::output_action;

TEST(AppHost, RaisesTheCallDepthWhileItLives) {
  // The expected depths of 2 and 0 count only the two hosts made below, so this test takes a plain
  // window instead of HostWindow, which brings a host member of its own.
  commands::testing::TestWindow w;
  {
    AppHost outer(w.app, w.ui);
    AppHost inner(w.app, w.ui);
    // The depth is a counter and not a flag: two hosts alive at once give 2, and leaving the block
    // destroys both, inner first, which must bring it back to 0.
    EXPECT_EQ(w.app.automation->host_call_depth, 2u);
  }
  EXPECT_EQ(w.app.automation->host_call_depth, 0u);
}

TEST(AppHost, ClosedAndUntabbedDocumentsAreNotOpen) {
  HostWindow w;
  const DocumentId shown = w.open_text("shown");
  const DocumentId closed = w.open_text("closed");
  app::close_document(w.app, closed);
  // A document in the map that no tab shows.
  const DocumentId untabbed = w.open_text("loose");
  // The new document's tab is the last one, so popping it leaves the document in the map without a
  // tab. The active index is then set to the one tab that remains, because an index kept from the
  // removed tab would point past the end.
  w.app.tabs->pop_back();
  w.app.active_tab = 0;

  EXPECT_EQ(w.host.documents(), std::vector<DocumentId>{shown});
  for (const DocumentId id : {closed, untabbed}) {
    const std::string not_open = fmt::format("document {} is not open", id);
    EXPECT_EQ(w.host.document_info(id).error(), not_open);
    EXPECT_EQ(w.host.select(id, 0, 0).error(), not_open);
    EXPECT_EQ(w.host.insert_text(id, "x").error(), not_open);
    EXPECT_EQ(w.host.find(id, "o", {}).error(), not_open);
    EXPECT_EQ(w.host.replace(id, "o", "0", {}).error(), not_open);
    EXPECT_EQ(w.host.activate_document(id).error(), not_open);
    // These two calls have no result to check; the test only requires that they accept an id that
    // is not open.
    w.host.begin_undo_group(id);
    w.host.end_undo_group(id);
  }
  EXPECT_EQ(w.host.document_text(closed).error(), fmt::format("document {} is not open", closed));
  // Reading the text is the one operation here that does not need a tab: the untabbed document is
  // still in the map and answers "loose", while the closed one is refused like everywhere else.
  EXPECT_EQ(w.host.document_text(untabbed).value(), "loose");
}

TEST(AppHost, DocumentInfoCountsBytesLinesAndCharacters) {
  HostWindow w;
  // Byte offsets: a, b and the line break take 0 to 2, ç takes 3 and 4, é takes 5 and 6, 日 takes 7
  // to 9 and x is 10, which makes 11 bytes.
  const DocumentId id = w.open_text("ab\nçé日x");
  ASSERT_TRUE(w.host.select(id, 3, 8));  // from the start of line 2 to after 日
  const auto info = w.host.document_info(id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->file_size, 11u);
  EXPECT_EQ(info->anchor_offset, 3u);
  EXPECT_EQ(info->caret_offset, 7u);  // 8 lies inside 日, which begins at 7
  EXPECT_EQ(info->line, 2u);
  // The column counts characters from zero, while the line counts from one. Between line start 3
  // and caret 7 lie ç and é, so the column is 2, where counting bytes would give 4.
  EXPECT_EQ(info->column, 2u);
  EXPECT_FALSE(info->modified);
}

TEST(AppHost, SelectChecksTheAnchorFirstAndAcceptsTheEnd) {
  HostWindow w;
  const DocumentId id = w.open_text("abc");
  // An offset equal to the size is valid, since it is the caret position after the last byte.
  EXPECT_TRUE(w.host.select(id, 3, 3));
  // Both offsets are too large here, so the 9 in the message shows that the anchor is checked
  // first. The next call has a good anchor and must name the caret's 4.
  EXPECT_EQ(w.host.select(id, 9, 4).error(), "offset 9 is past the end of the document (3 bytes)");
  EXPECT_EQ(w.host.select(id, 1, 4).error(), "offset 4 is past the end of the document (3 bytes)");
}

TEST(AppHost, InsertedLineBreaksBecomeTheDocumentsOwn) {
  HostWindow w;
  const DocumentId id = w.open_text("");
  w.doc(id).line_ending = doc::LineEnding::Crlf;
  // The input mixes both kinds of break. The bare \n gains a \r, while the \r\n must stay one
  // break and not turn into \r\r\n.
  ASSERT_TRUE(w.host.insert_text(id, "a\nb\r\nc"));
  EXPECT_EQ(w.text_of(id), "a\r\nb\r\nc");
  const DocumentId lf = w.open_text("");
  // This document keeps the line ending it was opened with, and the text goes in unchanged: \r\n
  // is not shortened to \n.
  ASSERT_TRUE(w.host.insert_text(lf, "a\nb\r\nc"));
  EXPECT_EQ(w.text_of(lf), "a\nb\r\nc");
}

TEST(AppHost, OverwriteModeOverwritesUntilInsertModeIsSet) {
  HostWindow w;
  const DocumentId id = w.open_text("abcdef");
  w.host.set_insert_mode(false);
  EXPECT_FALSE(w.host.insert_mode());
  // XY replaces a and b and leaves the caret at 2, which is where the Z goes once insert mode is
  // back, pushing c along instead of replacing it.
  ASSERT_TRUE(w.host.insert_text(id, "XY"));
  EXPECT_EQ(w.text_of(id), "XYcdef");
  w.host.set_insert_mode(true);
  ASSERT_TRUE(w.host.insert_text(id, "Z"));
  EXPECT_EQ(w.text_of(id), "XYZcdef");
}

TEST(AppHost, KeysAreCanonicalAndReadOnlyDocumentsOnlyMove) {
  HostWindow w;
  const DocumentId id = w.open_text("one\ntwo\nthree");
  w.doc(id).read_only = true;
  w.app.dispatch->page_lines = 0;
  ASSERT_TRUE(w.host.press_key(id, "arrowDOWN", false));
  EXPECT_EQ(w.host.document_info(id)->line, 2u);
  ASSERT_TRUE(w.host.press_key(id, "pagedown", false));
  EXPECT_EQ(w.host.document_info(id)->line, 3u);
  ASSERT_TRUE(w.host.press_key(id, "control+home", true));
  EXPECT_EQ(w.selection_bytes(id), (std::pair<std::uint64_t, std::uint64_t>{8, 0}));
  // An unknown key is reported as such even on a read-only document, with the name spelled as the
  // caller gave it. Backspace is known but edits, so it gets the read-only error.
  EXPECT_EQ(w.host.press_key(id, "Enter", false).error(), "unknown key Enter");
  EXPECT_EQ(w.host.press_key(id, "backspace", false).error(), fmt::format("{} is read-only", doc::document_title(w.doc(id))));
  EXPECT_EQ(w.text_of(id), "one\ntwo\nthree");
}

TEST(AppHost, ClipboardRegisters) {
  HostWindow w;
  EXPECT_EQ(w.host.select_clipboard(10).error(), "clipboard 10 does not exist (0\u20139)");
  ASSERT_TRUE(w.host.select_clipboard(9));
  EXPECT_EQ(w.host.clipboard_index(), 9);
  w.host.set_clipboard_text("nine");
  EXPECT_EQ(w.host.clipboard_text(), "nine");
  // Registers other than 0 are kept apart from the system clipboard, so text set in register 9
  // must not reach it. Register 0 is the system clipboard itself.
  EXPECT_EQ(*w.system_clipboard, "");
  ASSERT_TRUE(w.host.select_clipboard(0));
  w.host.set_clipboard_text("system");
  EXPECT_EQ(*w.system_clipboard, "system");
  EXPECT_EQ(w.host.clipboard_text(), "system");
}

TEST(AppHost, OutputSwitchesPromptsAndMessages) {
  HostWindow w;
  workspace::OutputPanel& panel = *w.app.output_panel;
  w.host.output(oa::Write{"dropped"});  // writing starts switched off
  EXPECT_TRUE(panel.lines.empty());
  // The prompt answers with no value and logs its question as an error line. That line appears
  // although writing is still switched off, while the earlier "dropped" does not.
  EXPECT_FALSE(w.host.prompt_number("How many?"));
  EXPECT_EQ(panel.lines, (std::vector<workspace::OutputLine>{{"A prompt cannot be shown here: How many?", true}}));

  w.host.output(oa::ShowOutput{true});
  w.host.output(oa::ShowWindow{false});
  w.host.output(oa::Write{"quiet"});
  EXPECT_FALSE(w.host.output_visible());  // hidden by the script: writes do not show it
  w.host.output(oa::ShowWindow{true});
  w.host.output(oa::Write{"loud"});
  EXPECT_TRUE(w.host.output_visible());
  // Copy joins all panel lines with \n, without a break after the last one, and includes the error
  // line from the prompt.
  w.host.output(oa::Copy{});
  EXPECT_EQ(*w.system_clipboard, "A prompt cannot be shown here: How many?\nquiet\nloud");
  w.host.output(oa::Clear{});
  EXPECT_TRUE(panel.lines.empty());

  // The message is queued in the automation state. The queued entry holds the second argument
  // first and the text after it.
  w.host.message_box("Done", "");
  EXPECT_EQ(w.app.automation->messages, (std::vector<QueuedMessage>{{"", "Done"}}));
}

TEST(AppHost, DialectsPastPerlAreStoredAsPerl) {
  HostWindow w;
  w.host.set_dialect(1);
  EXPECT_EQ(w.host.dialect(), 1);
  // A number above 2 is not refused; it is stored as 2, so 7 reads back as 2.
  w.host.set_dialect(7);
  EXPECT_EQ(w.host.dialect(), 2);
}

TEST(AppHost, SaveAllNamesOnlyTheDocumentsItCouldNotSave) {
  app::testing::TempDir dir;
  HostWindow w;
  const DocumentId untitled = w.open_text("");
  ASSERT_TRUE(w.host.insert_text(untitled, "new"));
  std::vector<DocumentId> saved;
  for (const char* name : {"a.txt", "b.txt"}) {
    const auto path = dir.path() / name;
    app::testing::write_text(path, "old");
    ASSERT_TRUE(w.host.open_file(path.string()));
    // Opening a file makes its document the active one, which is how its id is found here. The
    // insertion then goes in at the start, giving "more old".
    saved.push_back(*w.host.active_document());
    ASSERT_TRUE(w.host.insert_text(saved.back(), "more "));
  }
  // One document that cannot be saved must not keep the others from being written. The untitled
  // one was opened first, so giving up at the first failure would leave both files at "old".
  EXPECT_EQ(w.host.save_all().error(), fmt::format("not saved: {}", doc::document_title(w.doc(untitled))));
  EXPECT_EQ(platform::testing::read_text(dir.path() / "a.txt"), "more old");
  EXPECT_EQ(platform::testing::read_text(dir.path() / "b.txt"), "more old");
  // Mode 1 saves before closing. Without a file name there is nothing to save to, so the call
  // fails and the document has to stay open.
  EXPECT_EQ(w.host.close_document(untitled, 1).error(),
            fmt::format("{} has no file name; use saveAs", doc::document_title(w.doc(untitled))));
  EXPECT_TRUE(w.app.documents->contains(untitled));
}

TEST(AppHost, ClosingTheLastTabOpensANewOneWhenSetTo) {
  HostWindow w;
  w.app.settings->prefs.files.last_tab_closed = "new";
  const DocumentId only = w.open_text("x");
  ASSERT_TRUE(w.host.insert_text(only, "changed "));
  // Mode 2 closes despite the unsaved change and discards it. The preference set above then puts
  // one empty document in the tab's place.
  ASSERT_TRUE(w.host.close_document(only, 2));
  EXPECT_FALSE(w.app.documents->contains(only));
  ASSERT_EQ(w.app.tabs->size(), 1u);
  EXPECT_EQ(w.text_of(*w.host.active_document()), "");
}

TEST(AppHost, OpenFileResolvesAgainstTheActiveDocumentsFolder) {
  app::testing::TempDir dir;
  HostWindow w;
  app::testing::write_text(dir.path() / "first.txt", "1");
  app::testing::write_text(dir.path() / "second.txt", "2");
  ASSERT_TRUE(w.host.open_file((dir.path() / "first.txt").string()));
  // A bare name is resolved against the folder of first.txt, the document made active by the call
  // before.
  const auto second = w.host.open_file("second.txt");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(w.text_of(*second), "2");
  std::filesystem::create_directory(dir.path() / "folder");
  const auto folder = w.host.open_file("folder");
  ASSERT_FALSE(folder);
  // The start of the message must be the full resolved path; the rest of it is not compared.
  EXPECT_TRUE(folder.error().starts_with((dir.path() / "folder").string() + ": ")) << folder.error();
}

TEST(AppHost, RunToolNamedLooksUpProjectToolsFirst) {
  HostWindow w;
  EXPECT_EQ(w.host.run_tool_named("lint").error(), "no tool is configured for lint");
  automation::ToolSpec lint;
  lint.name = "lint";
  w.app.automation->stored.tools.tools.push_back(lint);
  // The tool is found now, but a spec with nothing except a name must still fail to run, with some
  // other error. error() is read without a check, so a success here would break the test.
  EXPECT_NE(w.host.run_tool_named("lint").error(), "no tool is configured for lint");
  // Tool names are compared with case, so Lint does not find lint.
  EXPECT_EQ(w.host.run_tool_named("Lint").error(), "no tool is configured for Lint");
}

}  // namespace
}  // namespace penwright::automation_ui
