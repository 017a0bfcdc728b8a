// Command steps with parameters: Go To, bookmarks, insert line, paste, column mode, the hex steps,
// named conversions, the dispatcher's refusals, the active tab around a step, and the column steps.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/document_entry.hpp"
#include "host_test_window.hpp"

namespace penwright::automation_ui {
namespace {

using automation::DocumentId;
using nlohmann::json;
using testing::HostWindow;
using Bytes = std::pair<std::uint64_t, std::uint64_t>;

// Passing "null" means a step without parameters. Text that is not valid JSON makes json::parse
// throw, which fails the test at that call.
automation::HostStatus step(HostWindow& w, DocumentId id, std::string_view command, std::string_view params) {
  return w.host.run_command_step(id, command, json::parse(params));
}

TEST(CommandStep, GoToLinesColumnsAndPages) {
  struct Case {
    std::string_view params;
    std::uint64_t caret;  // bytes
  };
  // Ten lines "l0".."l9" (one form feed after "l4"), all ASCII, so bytes are characters.
  const Case cases[] = {
      {R"({"line": 0, "column": 2})", 1},      // stays on the caret's line (the first)
      {R"({"line": 1000})", 28},               // the last line's start
      {R"({"line": 2, "column": 500})", 5},    // the end of line 2's content
      {R"({"page": 1})", 0},
      {R"({"page": 2})", 15},                  // just after the form feed
      {R"({"page": 3})", 30},                  // fewer form feeds: the end
      {R"({"line": 4, "page": "x"})", 9},
  };
  for (const Case& c : cases) {
    HostWindow w;
    const DocumentId id = w.open_text("l0\nl1\nl2\nl3\nl4\f\nl5\nl6\nl7\nl8\nl9");
    ASSERT_TRUE(step(w, id, "search.goto", c.params)) << c.params;
    EXPECT_EQ(w.selection_bytes(id).second, c.caret) << c.params;
  }
}

TEST(CommandStep, BookmarksWrapAndIndexFallsBackToTheFirst) {
  HostWindow w;
  const DocumentId id = w.open_text("0\n1\n2\n3\n4\n5");
  EXPECT_TRUE(step(w, id, "search.next-bookmark", R"({"index": 0})"));  // none: nothing changes
  w.doc(id).bookmarks = {1, 3, 4};
  ASSERT_TRUE(step(w, id, "search.next-bookmark", R"({"index": 5})"));
  EXPECT_EQ(w.host.document_info(id)->line, 2u);
  ASSERT_TRUE(step(w, id, "search.next-bookmark", R"({"index": -1})"));
  EXPECT_EQ(w.host.document_info(id)->line, 4u);
  ASSERT_TRUE(w.host.select(id, 0, 0));
  // No bookmark lies before the first line, so the search wraps to the last one, index 4. Each
  // line takes two bytes, so the selection runs from 0 to 8.
  ASSERT_TRUE(step(w, id, "search.previous-bookmark-select", "null"));
  EXPECT_EQ(w.selection_bytes(id), (Bytes{0, 8}));
}

TEST(CommandStep, InsertLineAndPaste) {
  HostWindow w;
  const DocumentId id = w.open_text("abc\ndef");
  ASSERT_TRUE(w.host.select(id, 5, 5));
  // The caret stands inside def, yet the line is not split: the new line goes in after it and the
  // caret moves there.
  ASSERT_TRUE(step(w, id, "edit.insert.line", "null"));
  EXPECT_EQ(w.text_of(id), "abc\ndef\n");
  EXPECT_EQ(w.host.document_info(id)->line, 3u);
  ASSERT_TRUE(w.host.select_clipboard(2));
  w.host.set_clipboard_text("xy");
  // Overwrite mode is switched on so that the paste can show it ignores the mode.
  w.host.set_insert_mode(false);
  ASSERT_TRUE(w.host.select(id, 0, 0));
  ASSERT_TRUE(step(w, id, "edit.paste", "null"));
  EXPECT_EQ(w.text_of(id), "xyabc\ndef\n");  // a paste never overwrites
  w.doc(id).read_only = true;
  EXPECT_EQ(step(w, id, "edit.paste", "null").error(), fmt::format("{} is read-only", doc::document_title(w.doc(id))));
}

TEST(CommandStep, SwitchesConversionsAndRefusals) {
  HostWindow w;
  const DocumentId id = w.open_text("abc");
  ASSERT_TRUE(step(w, id, "column.column-mode", R"({"on": true})"));
  EXPECT_TRUE(w.app.column_mode);
  // A value that is not a boolean counts as false; it neither fails nor keeps the current state,
  // so the mode goes from on to off.
  ASSERT_TRUE(step(w, id, "column.column-mode", R"({"on": "yes"})"));
  EXPECT_FALSE(w.app.column_mode);
  // The conversion has to be given as text. A number yields an empty name, which is why the
  // message ends right after the space.
  EXPECT_EQ(step(w, id, "file.convert-to.encoding", R"({"conversion": 5})").error(), "unknown conversion ");
  EXPECT_EQ(step(w, id, "edit.hex-functions.hex-insert-delete", R"({"insert": 2})").error(),
            "the document is not in hex mode");
  EXPECT_EQ(step(w, id, "no.such-command", "null").error(), "no.such-command is not available here");
  // A step may also run without a document id, and here it must succeed.
  EXPECT_EQ(w.host.run_command_step(std::nullopt, "editor.top-file", nullptr), automation::HostStatus{});
}

TEST(CommandStep, HexInsertIsLimitedToWhatThePromptAllows) {
  HostWindow w;
  const DocumentId id = w.open_text("abcd");
  ASSERT_TRUE(step(w, id, "edit.hex-functions.hex-edit", R"({"on": true})"));
  ASSERT_TRUE(w.app.documents->at(id).hex_view);
  ASSERT_TRUE(step(w, id, "edit.hex-functions.hex-edit", R"({"on": true})"));  // already: no toggle
  EXPECT_TRUE(w.app.documents->at(id).hex_view);
  // The number is one above the limit. The step must refuse it before making room for the bytes.
  EXPECT_EQ(step(w, id, "edit.hex-functions.hex-insert-delete", R"({"insert": 1073741825})").error(),
            "at most 1073741824 bytes can be inserted at once");
  EXPECT_TRUE(step(w, id, "edit.hex-functions.hex-insert-delete", R"({"insert": -1})"));  // deletes 0
  // The document holds four bytes, so deleting nine is refused.
  EXPECT_FALSE(step(w, id, "edit.hex-functions.hex-insert-delete", R"({"delete": 9})"));
}

TEST(CommandStep, TheFormerTabIsActiveAgainAfterwards) {
  HostWindow w;
  const DocumentId background = w.open_text("one\ntwo");
  const DocumentId front = w.open_text("front");
  // The step addresses a document that is not in front. The tab in front must be active again
  // afterwards, while the caret move stays with the background document: 7 is the end of its text.
  ASSERT_TRUE(step(w, background, "editor.bottom-file", "null"));
  EXPECT_EQ(w.host.active_document(), front);
  EXPECT_EQ(w.selection_bytes(background).second, 7u);
}

TEST(ColumnStep, InsertNumbersFromTheCaretToTheEnd) {
  struct Case {
    std::string_view params;
    std::string_view expected;
  };
  // The step defaults to an increment of 1, and a start of 1.5 gives 1. Numbers are padded on the
  // left to the widest one, so 8 after 10 becomes " 8" and the text behind stays aligned.
  const Case cases[] = {
      {R"({"start": 5})", "a\nb\n5c\n6d"},
      {R"({"start": 1.5})", "a\nb\n1c\n2d"},
      {R"({"start": 10, "increment": -2})", "a\nb\n10c\n 8d"},
  };
  for (const Case& c : cases) {
    HostWindow w;
    const DocumentId id = w.open_text("a\nb\nc\nd");
    // Offset 4 is the start of the line c, so the rows a and b above the caret must stay as they
    // are.
    ASSERT_TRUE(w.host.select(id, 4, 4));
    ASSERT_TRUE(step(w, id, "column.insert-number", c.params)) << c.params;
    EXPECT_EQ(w.text_of(id), c.expected) << c.params;
  }
}

TEST(ColumnStep, DeleteAndCutCountColumnsFromTheCaret) {
  HostWindow w;
  const DocumentId id = w.open_text("abcdef\nghijkl\nmnopqr");
  ASSERT_TRUE(w.host.select(id, 8, 8));  // line 2, column 1
  // Without a selected block the count decides the width, and a count of 0 leaves nothing to
  // delete.
  EXPECT_EQ(step(w, id, "column.delete-columns", R"({"count": 0})").error(), "select a block first");
  // The cut takes columns 1 and 2 of each row from the caret's line down: hi and no. The first
  // line lies above the caret and is kept.
  ASSERT_TRUE(step(w, id, "column.cut-columns", R"({"count": 2})"));
  EXPECT_EQ(w.text_of(id), "abcdef\ngjkl\nmpqr");
  EXPECT_EQ(w.host.clipboard_text(), "hi\nno");
  ASSERT_TRUE(w.host.select(id, 0, 0));
  ASSERT_TRUE(step(w, id, "column.delete-columns", R"({"count": 3})"));
  EXPECT_EQ(w.text_of(id), "def\nl\nr");
  // The text has shrunk to 7 bytes, so the caret must not be left beyond that.
  EXPECT_LE(w.selection_bytes(id).second, 7u);

  // A final line break: the empty line after it is no row to cut from.
  const DocumentId ended = w.open_text("abc\nd\n");
  ASSERT_TRUE(w.host.select(ended, 1, 1));
  ASSERT_TRUE(step(w, ended, "column.cut-columns", R"({"count": 1})"));
  EXPECT_EQ(w.text_of(ended), "ac\nd\n");
  // The row d is too short to have a column 1 and adds an empty piece, so the clipboard is b, a
  // break and nothing. Counting the line after the final break as a row would add a second break.
  EXPECT_EQ(w.host.clipboard_text(), "b\n");
}

TEST(ColumnStep, FillOrInsertOnTheSelectedRows) {
  HostWindow w;
  const DocumentId id = w.open_text("abcd\nefgh\nijkl");
  // A zero-width block from line 1 to line 3 at column 1, as a column selection gives it.
  w.view().selections = {{1, 1}, {6, 6}, {11, 11}};
  ASSERT_TRUE(step(w, id, "column.insert-fill-columns", R"({"text": "|"})"));
  EXPECT_EQ(w.text_of(id), "a|bcd\ne|fgh\ni|jkl");
  // Each row is now one byte longer and they start at 0, 6 and 12. The block covers two characters
  // per row, and the single # replaces both, so the rows become shorter.
  w.view().selections = {{1, 3}, {7, 9}, {13, 15}};
  ASSERT_TRUE(step(w, id, "column.insert-fill-columns", R"({"text": "#"})"));
  EXPECT_EQ(w.text_of(id), "a#cd\ne#gh\ni#kl");
}

TEST(ColumnStep, ReadOnlyDocumentsAreLeftAloneWithTheClipboard) {
  HostWindow w;
  const DocumentId id = w.open_text("abc\ndef");
  w.host.set_clipboard_text("kept");
  w.doc(id).read_only = true;
  // The refusal must come before the cut copies anything, or the clipboard text set above would be
  // lost along with the failed edit.
  EXPECT_EQ(step(w, id, "column.cut-columns", R"({"count": 1})").error(),
            fmt::format("{} is read-only", doc::document_title(w.doc(id))));
  EXPECT_EQ(w.host.clipboard_text(), "kept");
}

}  // namespace
}  // namespace penwright::automation_ui
