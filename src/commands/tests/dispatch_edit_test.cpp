// The edit and clipboard commands: registers and history, cut with carets, paste, hex requests and
// the hex switch, undo, deletion to the line edges.
#include <gtest/gtest.h>

#include "app/document_entry.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/typing.hpp"

namespace penwright::commands {
namespace {

using testing::TestWindow;

using testing::select;

TEST(DispatchClipboard, CopyGoesToTheActiveRegisterAndItsHistory) {
  TestWindow w;
  w.open_text("abc def");
  select(w, {{0, 3}});
  // Slot numbers start at 1 and 0 means the system clipboard, so active 3 is stored in
  // registers[2]. The preset system text shows that a copy to a user register leaves it alone.
  w.app.clipboards->active = 3;
  *w.system_clipboard = "untouched";
  EXPECT_EQ(w.run("edit.copy"), DispatchResult::Done);
  EXPECT_EQ(w.app.clipboards->registers[2], "abc");
  EXPECT_EQ(*w.system_clipboard, "untouched");
  EXPECT_EQ(w.status_text(), "");
  EXPECT_EQ(w.app.clipboards->history, std::vector<std::string>{"abc"});

  // Append joins the selection to what the register already holds, so "xy" and the selected "abc"
  // give "xyabc".
  w.app.clipboards->registers[2] = "xy";
  EXPECT_EQ(w.run("edit.copy-append"), DispatchResult::Done);
  EXPECT_EQ(w.app.clipboards->registers[2], "xyabc");

  // With slot 0 the copy lands in two places, the platform clipboard and the app's own
  // system_clipboard_text. It also reports the character count, which the copy to register 3 did
  // not.
  w.app.clipboards->active = 0;
  EXPECT_EQ(w.run("edit.copy"), DispatchResult::Done);
  EXPECT_EQ(*w.system_clipboard, "abc");
  EXPECT_EQ(w.app.system_clipboard_text, "abc");
  EXPECT_EQ(w.status_text(), "Copied 3 characters");
}

// Copy and cut are disabled without a selection; nothing changes either way.
TEST(DispatchClipboard, CopyWithNothingSelectedChangesNothing) {
  TestWindow w;
  w.open_text("abc");
  w.app.clipboards->active = 1;
  // The preset text would reveal a cut that overwrites the register with an empty string before
  // being refused.
  w.app.clipboards->registers[0] = "kept";
  EXPECT_EQ(w.run("edit.cut"), DispatchResult::Refused);
  EXPECT_EQ(w.run("edit.copy-append"), DispatchResult::Refused);
  EXPECT_EQ(w.app.clipboards->registers[0], "kept");
  EXPECT_EQ(w.text(), "abc");
}

TEST(DispatchClipboard, CutRemovesSelectionsAndTheCharBeforeAnEmptyCaret) {
  TestWindow w;
  w.open_text("ab-z-");
  // The range 0 to 2 covers "ab", and the caret at 4 sits just after "z". Cut takes both away and
  // leaves the two hyphens, but only the selected "ab" reaches the register; the "z" is deleted
  // without being copied.
  select(w, {{0, 2}, {4, 4}});
  w.app.clipboards->active = 1;
  EXPECT_EQ(w.run("edit.cut"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "--");
  EXPECT_EQ(w.app.clipboards->registers[0], "ab");
}

TEST(DispatchClipboard, PasteFromAUserRegisterGivesEachCaretItsLine) {
  TestWindow w;
  w.open_text("a\nb\n");
  // Offsets 1 and 3 are the ends of the two lines, just before each newline.
  select(w, {{1, 1}, {3, 3}});
  w.app.clipboards->active = 2;
  // Two lines for two carets: "1" goes to the first and "2" to the second. The final newline
  // neither counts as a third line nor gets inserted, otherwise the result would have extra line
  // breaks.
  w.app.clipboards->registers[1] = "1\n2\n";
  EXPECT_EQ(w.run("edit.paste"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "a1\nb2\n");
}

TEST(DispatchClipboard, HistoryKeepsThirtyDistinctTextsNewestFirst) {
  ClipboardState state;
  // Pushing "0" to "30" is one text more than the limit of 30, so the oldest, "0", drops out and
  // "1" becomes the last entry.
  for (int i = 0; i < 31; ++i) push_clipboard_history(state, std::to_string(i));
  ASSERT_EQ(state.history.size(), 30u);
  EXPECT_EQ(state.history.front(), "30");
  EXPECT_EQ(state.history.back(), "1");
  // "5" is already in the list, so it moves to the front instead of being added twice. The empty
  // text after it is ignored, which is why "5" is still in front and the size is still 30.
  push_clipboard_history(state, "5");
  push_clipboard_history(state, "");
  EXPECT_EQ(state.history.size(), 30u);
  EXPECT_EQ(state.history.front(), "5");
  EXPECT_EQ(std::count(state.history.begin(), state.history.end(), "5"), 1);
}

TEST(DispatchClipboard, RegisterChoiceReadsTheNumberAfterTheLastHyphen) {
  // Whatever does not give a usable slot falls back to 0, the system clipboard: the word
  // "clipboard", the number 12 and an empty ending. A leading plus sign is accepted, so "+4" gives
  // 4.
  const std::pair<std::string_view, std::uint8_t> cases[] = {
      {"edit.clipboards.system-clipboard", 0}, {"edit.clipboards.user-clipboard-1", 1},
      {"edit.clipboards.user-clipboard-9", 9}, {"edit.clipboards.user-clipboard-+4", 4},
      {"edit.clipboards.user-clipboard-12", 0}, {"edit.clipboards.user-clipboard-", 0}};
  for (auto [id, slot] : cases) EXPECT_EQ(register_for_command(id), slot) << id;

  TestWindow w;
  EXPECT_EQ(w.run("edit.clipboards.user-clipboard-3"), DispatchResult::Done);
  EXPECT_EQ(w.app.clipboards->active, 3);
  EXPECT_EQ(w.status_text(), "Using user clipboard 3");
  EXPECT_EQ(w.run("edit.clipboards.system-clipboard"), DispatchResult::Done);
  EXPECT_EQ(w.status_text(), "Using the system clipboard");
}

TEST(DispatchClipboard, PasteCopySwapsTheSelectionWithTheRegister) {
  TestWindow w;
  w.open_text("hello");
  w.app.clipboards->active = 4;
  EXPECT_EQ(w.run("edit.paste-copy"), DispatchResult::Done);  // empty selection, empty register
  EXPECT_EQ(w.text(), "hello");
  EXPECT_EQ(w.app.clipboards->registers[3], "");

  // The caret is at 0 with nothing selected, so "XY" is inserted there and the register receives
  // the empty selection in exchange.
  w.app.clipboards->registers[3] = "XY";
  EXPECT_EQ(w.run("edit.paste-copy"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "XYhello");
  EXPECT_EQ(w.app.clipboards->registers[3], "");

  // In "XYhello" the range 2 to 7 is "hello".
  select(w, {{2, 7}});
  w.app.clipboards->active = 0;
  // The two system texts differ on purpose. The swap pastes system_clipboard_text, not what the
  // platform clipboard holds at that moment, and then writes the replaced "hello" to the platform
  // clipboard.
  w.app.system_clipboard_text = "last copy";
  *w.system_clipboard = "changed by another program";
  EXPECT_EQ(w.run("edit.paste-copy"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "XYlast copy");
  EXPECT_EQ(*w.system_clipboard, "hello");
  EXPECT_EQ(w.status_text(), "Copied 5 characters");
}

TEST(DispatchHex, ClipboardCommandsInTheHexViewOnlySetItsRequests) {
  TestWindow w;
  w.open_text("abc");
  select(w, {{0, 3}});
  w.app.clipboards->active = 2;
  // This has to succeed before the next line, which dereferences the hex view that the command
  // creates.
  ASSERT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  hex::HexView& hex = *w.app.documents->begin()->second.hex_view;
  hex.anchor = 0;
  hex.caret = 2;
  EXPECT_EQ(w.run("edit.copy"), DispatchResult::Done);
  // In the hex view the dispatcher only raises a flag. The text selection 0 to 3 still exists, so
  // an empty register 2 proves that the text copy did not run as well.
  EXPECT_TRUE(hex.pending_copy);
  EXPECT_EQ(w.app.clipboards->registers[1], "");
  EXPECT_EQ(w.run("edit.paste"), DispatchResult::Done);
  EXPECT_TRUE(hex.pending_paste);
}

TEST(DispatchHex, SwitchingTwiceWithoutEditsGivesTheSameText) {
  TestWindow w;
  w.open_text("caf\xC3\xA9\n");
  // Taken before the first switch, because the round trip may add one undo step but not more.
  const std::size_t undo_before = w.document().undo_stack.size();
  EXPECT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  ASSERT_TRUE(w.app.documents->begin()->second.hex_view);
  // The accented letter takes two bytes, C3 A9, so the five characters including the newline make
  // 6 bytes.
  EXPECT_EQ(hex::view_size(*w.app.documents->begin()->second.hex_view), 6u);
  EXPECT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  EXPECT_FALSE(w.app.documents->begin()->second.hex_view);
  EXPECT_EQ(w.text(), "caf\xC3\xA9\n");
  EXPECT_LE(w.document().undo_stack.size(), undo_before + 1);
}

// A byte buffer without the text's unencodable characters would replace the whole text on save.
TEST(DispatchHex, TextTheEncodingCannotHoldIsRefusedAsBytes) {
  TestWindow w;
  w.open_text("a\xCE\xB1z", "WIN-1252");  // Greek alpha has no byte in Windows-1252
  EXPECT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Refused);
  EXPECT_FALSE(w.app.documents->begin()->second.hex_view);
  EXPECT_EQ(w.status_text(), "Cannot show this document as bytes: \xCE\xB1 cannot be written in WIN-1252");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
}

TEST(DispatchHex, InsertDeletePromptStartsAtOne) {
  TestWindow w;
  w.open_text("abc");
  // Another modal is left pending so that the test shows the prompt replacing it. If it stayed,
  // get_if below would return null, since it matches only the alternative currently held.
  w.app.pending_modal = app::RevertToSaved{"x", 1};
  EXPECT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  EXPECT_EQ(w.run("edit.hex-functions.hex-insert-delete"), DispatchResult::Done);
  ASSERT_TRUE(w.app.pending_modal);
  const auto* prompt = std::get_if<app::HexInsertDelete>(&*w.app.pending_modal);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->count_text, "1");
}

TEST(DispatchEdit, UndoWithNothingToUndoKeepsTheSelections) {
  TestWindow w;
  w.open_text("abcdef");
  select(w, {{1, 4}});
  // The result is not checked; what matters is that the selection 1 to 4 survives an undo with an
  // empty history.
  w.run("edit.undo");
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{1, 4}}));
}

TEST(DispatchEdit, UndoAndRedoRestoreTheStepsSelections) {
  TestWindow w;
  w.open_text("abc");
  select(w, {{3, 3}});
  // The edit goes straight to the editor to record one typing step. Undo returns to the caret
  // before that step, 3, and redo to the caret after it, 4.
  editor::insert_text_at_carets(w.document(), w.view(), "d", doc::TransactionKind::Typing);
  EXPECT_EQ(w.run("edit.undo"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "abc");
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{3, 3}}));
  EXPECT_EQ(w.run("edit.redo"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "abcd");
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{4, 4}}));
}

TEST(DispatchEdit, DeleteToTheLineEdgesStartsAtTheHead) {
  TestWindow w;
  w.open_text("0123456789\nabc");
  // The head is 3, so "3456789" goes and "012" stays. Starting at the anchor, 7, would leave
  // "0123456". The newline is kept.
  select(w, {{7, 3}});  // anchor after the head
  EXPECT_EQ(w.run("edit.delete.delete-to-end-of-line"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "012\nabc");
  // In "012\nabc" caret 2 removes "01" and caret 6 removes "ab", each stopping at its own line
  // start. Both deletions form one undo step, so the stack holds two after the two commands.
  select(w, {{2, 2}, {6, 6}});
  EXPECT_EQ(w.run("edit.delete.delete-to-start-of-line"), DispatchResult::Done);
  EXPECT_EQ(w.text(), "2\nc");
  EXPECT_EQ(w.document().undo_stack.size(), 2u);
}

TEST(DispatchEdit, SelectionCommands) {
  TestWindow w;
  w.open_text("one two_three four\nnext");
  // The caret is inside "two_three", and the underscore counts as part of the word, giving 4 to
  // 13. The line selection includes its newline at 18 and so ends at 19.
  select(w, {{6, 6}});
  EXPECT_EQ(w.run("edit.select.select-word"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{4, 13}}));
  EXPECT_EQ(w.run("edit.select.select-line"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, 19}}));
  EXPECT_EQ(w.run("edit.select.select-all"), DispatchResult::Done);
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{0, 23}}));
}

TEST(DispatchEdit, ReadOnlyRefusesLaterEdits) {
  TestWindow w;
  w.open_text("abc");
  EXPECT_EQ(w.run("edit.read-only"), DispatchResult::Done);
  EXPECT_TRUE(w.document().read_only);
  EXPECT_EQ(w.run("edit.delete.delete"), DispatchResult::Refused);  // disabled while read-only
  EXPECT_EQ(w.text(), "abc");
}

TEST(DispatchEdit, CopyFilePathGoesToTheSystemClipboardOnly) {
  TestWindow w;
  w.open_text("abc");
  w.document().path = "/tmp/some file.txt";
  // A user register is active to show that this command ignores the choice and leaves registers[4]
  // empty.
  w.app.clipboards->active = 5;
  EXPECT_EQ(w.run("edit.copy-file-path-name"), DispatchResult::Done);
  EXPECT_EQ(*w.system_clipboard, "/tmp/some file.txt");
  EXPECT_EQ(w.app.clipboards->registers[4], "");
  EXPECT_EQ(w.status_text(), "Copied the file path");
}

}  // namespace
}  // namespace penwright::commands
