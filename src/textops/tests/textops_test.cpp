// The text-operation handler: its ids, the Column commands on real documents and views, the block
// of a pane, whole-text replacement and the sum's text.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/dispatcher.hpp"
#include "doc/history.hpp"
#include "textops/handler.hpp"
#include "textops/textop_state.hpp"
#include "textops_test_window.hpp"

namespace penwright::textops {
namespace {

using testing::TextOpsWindow;
using text::ColumnBlock;

// NotMine lets another handler take the command, so it must come without side effects: the text
// stays as it was and no status is set. "bold." and "html.bold" show that an id has to match
// exactly.
TEST(TextOpHandler, IdsOfOtherHandlersAndOfLaterFeaturesAreNotMine) {
  TextOpsWindow w;
  // These run before a document is opened, so an unknown id is not mistaken for a command that
  // merely lacks a document.
  for (std::string_view id : {"no.such.command", "column.column-mode", "bold.", "html.bold", ""})
    EXPECT_EQ(run_textop_command(w.app, w.ui, id), HandlerResult::NotMine) << id;
  w.open("abc\n");
  EXPECT_EQ(run_textop_command(w.app, w.ui, "edit.select-all"), HandlerResult::NotMine);
  EXPECT_EQ(w.text(), "abc\n");
  EXPECT_FALSE(w.app.status);
}

TEST(TextOpHandler, TheDispatcherReportsItsAnswers) {
  TextOpsWindow w;
  w.open("abc\ndef\n");
  // Goes through the dispatcher instead of calling the handler, to see how the handler's answers
  // are translated: NotRun becomes Refused and Ran becomes Done.
  const auto run = [&](const char* id) { return commands::run_command(w.app, w.ui, brisa::keymap::make_command_call(id)); };
  EXPECT_EQ(run("column.delete-columns"), commands::DispatchResult::Refused);  // NotRun: no block
  // The two selections cover column 0 to 1 on rows 0 and 1, so "a" and "d" are deleted.
  w.select({{0, 1}, {4, 5}});
  EXPECT_EQ(run("column.delete-columns"), commands::DispatchResult::Done);
  EXPECT_EQ(w.text(), "bc\nef\n");
}

// The block holds first row, last row, first column and end column. The rows are inclusive and the
// end column is exclusive.
TEST(TextOpHandler, ColumnSelectionGivesItsRectangleInDisplayColumns) {
  TextOpsWindow w;
  w.open("a\tb\ncd\n\xe6\xbc\xa2xyz\ne\xcc\x81z\n");
  // Tab width 4: the tab ends at column 4; the wide character takes two; e and its accent are one cluster.
  w.select({{2, 1}, {5, 6}, {8, 9}});  // a backward selection, then two forward ones
  // The selections span columns 1 to 4, 1 to 2 and 2 to 3. The rectangle takes the smallest start
  // and the largest end, whichever way a selection runs.
  EXPECT_EQ(active_column_block(w.app), (ColumnBlock{0, 2, 1, 4}));
  w.select({{15, 14}});
  // Offsets 14 and 15 lie on either side of "z". The accented e before it is two chars but one
  // column, which gives columns 1 to 2.
  EXPECT_EQ(active_column_block(w.app), (ColumnBlock{3, 3, 1, 2}));
  w.select({{1, 5}});  // one selection over two lines: its ends' lines and columns
  // Both ends are at column 1 of their lines, so the block spans two rows and has no width.
  EXPECT_EQ(active_column_block(w.app), (ColumnBlock{0, 1, 1, 1}));
  EXPECT_FALSE(active_column_block(TextOpsWindow().app));
}

// A caret gives a block of zero width. Delete and cut answer NotRun, while justify answers Ran and
// reports the problem in the status. In both cases the document and its undo history stay
// unchanged.
TEST(TextOpHandler, BlockCommandsWithoutWidthRefuseOrSaySo) {
  TextOpsWindow w;
  w.open("abc\n");
  w.select({{1, 1}});
  EXPECT_EQ(w.run("column.delete-columns"), HandlerResult::NotRun);
  EXPECT_EQ(w.status(), "Select a block (column mode or Alt+drag) first");
  EXPECT_EQ(w.run("column.cut-columns"), HandlerResult::NotRun);
  EXPECT_EQ(w.run("column.center-justify"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "Select a block first");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  EXPECT_EQ(w.text(), "abc\n");
  EXPECT_TRUE(w.document().undo_stack.empty());
}

TEST(TextOpHandler, DeleteAndJustifyAreOneUndoStepWithTheCaretKept) {
  TextOpsWindow w;
  w.open("abcd\nefgh\nijkl\n");
  // Columns 1 to 3 of the first two rows, so "bc" and "fg" go and the third row is left alone.
  w.select({{1, 3}, {6, 8}});
  EXPECT_EQ(w.run("column.delete-columns"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "ad\neh\nijkl\n");
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{3, 3}}));  // the former head (of the first) clamped
  ASSERT_EQ(w.document().undo_stack.size(), 1u);
  doc::undo(w.document());
  EXPECT_EQ(w.text(), "abcd\nefgh\nijkl\n");

  w.select({{5, 5}, {10, 14}});  // rows 1 and 2, columns 0 to 4
  // The lines keep their lengths, so the offsets selected just before still mark the same rows and
  // columns. Row 0 keeps its trailing blanks because it lies outside the block.
  w.document().text = rope::Rope(std::string("ab  \n  x \nijkl\n"));
  EXPECT_EQ(w.run("column.right-justify"), HandlerResult::Ran);
  EXPECT_EQ(w.text(), "ab  \n   x\nijkl\n");
}

TEST(TextOpHandler, CutColumnsCopiesTheCellsWithTheDocumentsLineEnding) {
  TextOpsWindow w;
  w.open("ab\ncd\n");
  // The text itself holds plain "\n" breaks. The document's line ending shows up in the copied
  // cells, not in the text that remains.
  w.document().line_ending = doc::LineEnding::Crlf;
  w.system_clipboard = "before";
  // The block reaches the empty row after the final line break: the other rows' cells are copied
  // and deleted, and that row adds nothing.
  w.select({{0, 1}, {3, 4}, {6, 6}});
  EXPECT_EQ(w.run("column.cut-columns"), HandlerResult::Ran);
  // The line ending stands between the cells and not after the last one, so the empty third row
  // leaves no trace.
  EXPECT_EQ(w.system_clipboard, "a\r\nc");
  // The application's own copy of the clipboard text must match what was put on the system
  // clipboard.
  EXPECT_EQ(w.app.system_clipboard_text, "a\r\nc");
  EXPECT_EQ(w.text(), "b\nd\n");
}

TEST(TextOpHandler, SumShowsAndCopiesTheTrimmedSum) {
  TextOpsWindow w;
  w.open("1 2 x\n");
  // A bare caret is enough here: the numbers 1 and 2 are added and "x" is counted as a skipped
  // field.
  w.select({{0, 0}});
  EXPECT_EQ(w.run("column.sum-columns-selection"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "Sum 3 of 2 numbers (1 fields skipped); copied to the clipboard");
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Information);
  EXPECT_EQ(w.system_clipboard, "3");
  EXPECT_EQ(w.app.system_clipboard_text, "3");

  w.document().text = rope::Rope(std::string("a 1,000.5 z\nb 2.25   9\n"));
  // The second selection ends at column 6, but the block reaches column 9 on both rows. The end is
  // exclusive, so the 9 at column 9 stays out. The comma is read as a thousands separator: 1000.5
  // + 2.25 = 1002.75.
  w.select({{2, 9}, {14, 18}});  // columns 2 to 9 of both rows
  EXPECT_EQ(w.run("column.sum-columns-selection"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "Sum 1002.75 of 2 numbers; copied to the clipboard");

  w.document().text = rope::Rope(std::string("none here"));
  // Without a number the command still answers Ran but must not overwrite the clipboard.
  w.system_clipboard = "kept";
  w.select({{0, 0}});
  EXPECT_EQ(w.run("column.sum-columns-selection"), HandlerResult::Ran);
  EXPECT_EQ(w.status(), "The selection contains no numbers");
  EXPECT_EQ(w.system_clipboard, "kept");
}

TEST(TextOpHandler, DialogsOpenWithTheirFirstValuesAndReplaceEachOther) {
  TextOpsWindow w;
  w.open("ab,\"c,d\"\nabcd,e,f\n");
  w.select({{0, 0}});
  EXPECT_EQ(w.run("column.insert-fill-columns"), HandlerResult::Ran);
  ASSERT_TRUE(w.app.text_op_dialogs->column_dialog);
  // The first value follows the selection: a caret proposes inserting, a block with width proposes
  // filling. std::get throws if another dialog is held, so these calls also check which one is
  // open.
  EXPECT_FALSE(std::get<InsertFillColumns>(*w.app.text_op_dialogs->column_dialog).fill);
  w.select({{0, 2}});
  w.run("column.insert-fill-columns");
  EXPECT_TRUE(std::get<InsertFillColumns>(*w.app.text_op_dialogs->column_dialog).fill);

  w.run("column.insert-number");
  // This reference points into the dialog held by the state, so it must not be used once the next
  // command replaces that dialog.
  const auto& number = std::get<InsertNumber>(*w.app.text_op_dialogs->column_dialog);
  EXPECT_EQ(std::tie(number.first, number.increment, number.hex, number.leading_zero),
            std::make_tuple("1", "1", false, false));
  w.run("column.convert-to-fixed-column");
  const auto& fixed = std::get<ConvertToFixedColumn>(*w.app.text_op_dialogs->column_dialog);
  EXPECT_EQ(std::tie(fixed.delimiter, fixed.respect_quotes, fixed.keep_delimiters), std::make_tuple(",", true, false));
  w.run("column.convert-to-character-delimited");
  const auto& delimited = std::get<ConvertToCharacterDelimited>(*w.app.text_op_dialogs->column_dialog);
  // The widths are the longest field of each column: abcd gives 4, the quoted "c,d" gives 5 with
  // its quotes, and f gives 1. The comma inside the quotes does not split the field.
  EXPECT_EQ(delimited.widths, "4,5,1");
  EXPECT_EQ(delimited.delimiter, ",");
  EXPECT_EQ(w.text(), "ab,\"c,d\"\nabcd,e,f\n");
}

// The replacement does nothing in three situations: a read-only document, a document shown in hex,
// and no document at all. The flag is cleared before the hex view is set, so that each condition
// is tested alone.
TEST(ReplaceActiveText, ReadOnlyAndHexDocumentsStayAsTheyAre) {
  TextOpsWindow w;
  w.open("abc");
  w.document().read_only = true;
  replace_active_text(w.app, "x");
  EXPECT_EQ(w.text(), "abc");
  w.document().read_only = false;
  app::active_document_view(w.app)->entry.hex_view = hex::new_hex_view({'a', 'b', 'c'});
  replace_active_text(w.app, "x");
  EXPECT_EQ(w.text(), "abc");
  EXPECT_TRUE(w.document().undo_stack.empty());

  TextOpsWindow empty;
  replace_active_text(empty.app, "nothing to replace");  // no document: nothing happens
  EXPECT_TRUE(empty.app.documents->empty());
}

TEST(ReplaceActiveText, OneStepAndOneCaretAtTheFormerHead) {
  TextOpsWindow w;
  w.open("abcdef");
  w.select({{1, 4}, {5, 5}});
  replace_active_text(w.app, "xy");
  EXPECT_EQ(w.text(), "xy");
  // The first selection's head was at 4, past the end of the new text, so it is clamped to 2. The
  // second caret is dropped, and the primary index must then be 0.
  EXPECT_EQ(w.view().selections, (std::vector<doc::Selection>{{2, 2}}));
  EXPECT_EQ(w.view().primary, 0u);
  replace_active_text(w.app, "xy");  // equal: no step
  EXPECT_EQ(w.document().undo_stack.size(), 1u);
}

// The value is written with ten decimals and no exponent, then trailing zeros and a bare point are
// removed. 0.1 + 0.2 gives 0.3000000000 and then "0.3", and 1e-11 rounds to "0". Zeros before the
// point stay, as in "100", and negative zero keeps its sign.
TEST(FormatFloatTrimmed, TenDigitsThenTrimmed) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{2.5, "2.5"}, Case{100, "100"}, Case{0.1 + 0.2, "0.3"}, Case{-0.0, "-0"}, Case{0, "0"},
                        Case{1.23456789016, "1.2345678902"}, Case{-1e20, "-100000000000000000000"},
                        Case{1e-11, "0"}})
    EXPECT_EQ(format_float_trimmed(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace penwright::textops
