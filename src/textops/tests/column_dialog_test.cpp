// The column dialogs: what "OK" does for each kind, their failures, and the window driven in
// headless frames by keyboard.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>

#include "textops/column_dialog.hpp"
#include "textops/textop_dialogs.hpp"
#include "textops/textop_state.hpp"
#include "textops_test_window.hpp"

namespace penwright::textops {
namespace {

using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using testing::TextOpsWindow;

TEST(ColumnDialog, WholeNumbers) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  // The cases cover blanks around the number, the ideographic space included, a single sign, and
  // both ends of the 64-bit range. One past the upper end gives no value instead of wrapping. The
  // literal is split before the 7 so that the digit does not join the hex escape.
  const Case cases[] = {
      {"7", 7},    {" 7 ", 7},          {"+7", 7},       {"-7", -7},         {"\xe3\x80\x80" "7\t", 7},
      {"7.5", {}}, {"seven", {}},       {"", {}},        {"+", {}},          {"-", {}},
      {"+-7", {}}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", {}}, {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
}

class ColumnDialogOk : public ::testing::Test {
protected:
  TextOpsWindow w;
  // Carries out the dialog and gives the status text (empty when none).
  std::string ok(const ColumnDialog& dialog) {
    // A message left by an earlier dialog would otherwise pass for the result of this one.
    w.app.status.reset();
    carry_out_column_dialog(w.app, dialog);
    return w.status();
  }
};

TEST_F(ColumnDialogOk, InsertNumberFromTheCaretToTheEndOrOnTheSelectedRows) {
  w.open("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10");
  w.select({{13, 13}});  // line 5, column 1
  EXPECT_EQ(ok(InsertNumber{}), "");
  // Each line before the caret's takes three characters with its break, so row 5 starts at 12 and
  // 13 is its column 1. Rows 5 to 10 get 1 to 6 there; the first four stay as they were.
  EXPECT_EQ(w.text(), "l1\nl2\nl3\nl4\nl15\nl26\nl37\nl48\nl59\nl610");

  w.open("aaaa\nbbbb\ncccc\ndddd\n");
  w.select({{1, 1}, {6, 6}, {11, 11}});  // a column selection over rows 0 to 2 without width
  EXPECT_EQ(ok(InsertNumber{"8", "+1", false, true}), "");
  // The numbers are 8, 9 and 10. The widest has two digits, so the others get a leading zero, and
  // the row below the selection is untouched.
  EXPECT_EQ(w.text(), "a08aaa\nb09bbb\nc10ccc\ndddd\n");

  w.open("aaaa\nbbbb\ncccc\n");
  w.select({{0, 3}, {5, 8}, {10, 13}});  // width 3: the cells are replaced
  EXPECT_EQ(ok(InsertNumber{" 7 ", "-1", true, false}), "");
  // Counting down by 1 gives 7, 6 and 5, each in place of the three selected characters of its
  // row.
  EXPECT_EQ(w.text(), "7a\n6b\n5c\n");
}

TEST_F(ColumnDialogOk, InsertNumberNeedsWholeNumbers) {
  w.open("abc\n");
  // Each bad text is tried once as the first number and once as the increment, and both give the
  // same message.
  for (const char* bad : {"7.5", "x", ""}) {
    EXPECT_EQ(ok(InsertNumber{bad, "1", false, false}), "Enter whole numbers for the first number and the increment");
    EXPECT_EQ(ok(InsertNumber{"1", bad, false, false}), "Enter whole numbers for the first number and the increment");
  }
  EXPECT_EQ(w.app.status->kind, app::StatusKind::Problem);
  EXPECT_EQ(w.text(), "abc\n");
  // Readable numbers go from the caret's row to the end, the empty row after the last break included.
  EXPECT_EQ(ok(InsertNumber{}), "");
  // The text has two rows, the second one empty, so it ends in a 2 without a break.
  EXPECT_EQ(w.text(), "1abc\n2");
}

TEST_F(ColumnDialogOk, InsertOrFill) {
  // No document is open yet, so there is no caret to work from.
  EXPECT_EQ(ok(InsertFillColumns{"x", false}), "No caret");
  w.open("abcd\nabcd\n");
  w.select({{2, 2}, {7, 7}});
  EXPECT_EQ(ok(InsertFillColumns{"|", true}), "");  // fill chosen, but no width: inserted at the column
  EXPECT_EQ(w.text(), "ab|cd\nab|cd\n");
  // The row is now "ab|cd", six characters with its break, so columns 1 to 3 of the second row are
  // 7 to 9. The selected "b|" gives way to the fill text.
  w.select({{1, 3}, {7, 9}});
  EXPECT_EQ(ok(InsertFillColumns{"-", true}), "");
  EXPECT_EQ(w.text(), "a-cd\na-cd\n");
}

TEST_F(ColumnDialogOk, ConversionsAndTheirMessages) {
  w.open("a\tbb\nccc\td\n");
  EXPECT_EQ(ok(ConvertToFixedColumn{"^t", true, false}), "");
  // The first column is as wide as "ccc", so "a" is padded with two blanks and the tabs go.
  EXPECT_EQ(w.text(), "a  bb\ncccd\n");
  w.open("a; b;c\n");
  EXPECT_EQ(ok(ConvertToFixedColumn{"; ", true, true}), "");  // the semicolon only
  EXPECT_EQ(w.text(), "a; b;c\n");
  EXPECT_EQ(ok(ConvertToFixedColumn{"", true, false}), "Enter one delimiter character");

  w.open("ab  c\nabcd\n");
  // The delimiter is empty as well, yet the message is about the widths: they are checked first.
  EXPECT_EQ(ok(ConvertToCharacterDelimited{"3,0", ""}), "Invalid widths: '3,0' is not a list of positive widths");
  EXPECT_EQ(ok(ConvertToCharacterDelimited{"4", ""}), "Enter one delimiter character");
  EXPECT_EQ(w.text(), "ab  c\nabcd\n");
  EXPECT_EQ(ok(ConvertToCharacterDelimited{"4", "^t"}), "");
  // The first four characters, "ab  ", lose their trailing blanks before the tab. The row "abcd"
  // fills that column exactly and has nothing after it, so it gets no delimiter.
  EXPECT_EQ(w.text(), "ab\tc\nabcd\n");
}

class ColumnDialogFrames : public ::testing::Test {
protected:
  TextOpsWindow w;
  brisa::ui::HeadlessDriver driver{1000, 700};

  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { draw_textop_dialogs(w.app, ui); });
  }
  static std::vector<brisa::ui::Event> press(ToolkitKey key) {
    // The release follows in the same frame, so the key is not still held in the next one.
    return {KeyEvent{key, key, true, false, {}}, KeyEvent{key, key, false, false, {}}};
  }
};

TEST_F(ColumnDialogFrames, TypingGoesToTheFirstFieldAndEnterIsOk) {
  w.open("a\nb\nc");
  w.select({{0, 0}});
  w.app.text_op_dialogs->column_dialog = InsertNumber{};
  // Two frames pass before the text is sent, so that the dialog is up and its first field has the
  // keyboard.
  frame();
  frame();
  frame({brisa::ui::TextEvent{"9"}});
  frame();
  ASSERT_TRUE(w.app.text_op_dialogs->column_dialog);
  // The typed digit replaces the field's initial text; it is not appended to it.
  EXPECT_EQ(std::get<InsertNumber>(*w.app.text_op_dialogs->column_dialog).first, "9");
  frame(press(ToolkitKey::Enter));
  EXPECT_FALSE(w.app.text_op_dialogs->column_dialog);
  // The numbers run from 9 to 11, so 9 is padded on the left to the width of two digits.
  EXPECT_EQ(w.text(), " 9a\n10b\n11c");
}

TEST_F(ColumnDialogFrames, EscapeClosesWithoutRunning) {
  w.open("a,b\n");
  w.app.text_op_dialogs->column_dialog = ConvertToFixedColumn{};
  frame();
  frame();
  frame(press(ToolkitKey::Escape));
  EXPECT_FALSE(w.app.text_op_dialogs->column_dialog);
  EXPECT_EQ(w.text(), "a,b\n");
}

}  // namespace
}  // namespace penwright::textops
