// Typing, overwrite, Enter, paste, delete and copying at carets.
#include "editor/typing.hpp"

#include <gtest/gtest.h>

#include "doc/history.hpp"
#include "editor/tests/fixture.hpp"

namespace penwright::editor {
namespace {

using doc::LineEnding;
using doc::TransactionKind;
using testing::make_scene;
using testing::render;

// Runs typing, newline, paste, delete and copy on scenes with one or more carets and compares the
// rendered text with its carets. Each edit returns whether the document changed, and a refused or
// empty edit must leave text, view and undo stack alone. Some tests also look at the undo stack
// and group_closed, which decide whether the next typed text joins the last undo step.
TEST(InsertText, ReplacesEverySelectionAndClearsTheGoalColumn) {
  auto s = make_scene("a|b[cd]e|");
  s.view.goal_column = 4;
  ASSERT_TRUE(insert_text_at_carets(s.doc, s.view, "XY", TransactionKind::Typing));
  EXPECT_EQ(render(s), "aXY|bXY|eXY|");
  EXPECT_FALSE(s.view.goal_column);
  EXPECT_TRUE(s.view.reveal_caret);
}

TEST(InsertText, TypingMergesIntoOneUndoStepUntilTheGroupCloses) {
  auto s = make_scene("|");
  // Two Typing edits in a row share one undo step. Setting group_closed makes c start a second
  // step, and the Standalone d gets a third even though it directly follows typing.
  insert_text_at_carets(s.doc, s.view, "a", TransactionKind::Typing);
  insert_text_at_carets(s.doc, s.view, "b", TransactionKind::Typing);
  EXPECT_EQ(s.doc.undo_stack.size(), 1u);
  s.doc.group_closed = true;
  insert_text_at_carets(s.doc, s.view, "c", TransactionKind::Typing);
  EXPECT_EQ(s.doc.undo_stack.size(), 2u);
  insert_text_at_carets(s.doc, s.view, "d", TransactionKind::Standalone);
  EXPECT_EQ(s.doc.undo_stack.size(), 3u);
  EXPECT_EQ(render(s), "abcd|");
}

struct OverwriteCase {
  const char* before;
  const char* typed;
  // Only Typing overwrites. The same text sent as Standalone is inserted, even while the view is
  // in overwrite mode.
  TransactionKind kind;
  const char* after;
};

TEST(InsertText, Overwrite) {
  // In "a|b|cd" with XYZ, the first caret may take up to three clusters but stops at the second
  // caret, so it replaces only b. The second takes cd and stops at the line end. A typed text with
  // a line break is inserted, and a selection is replaced as it stands without taking more
  // characters after it.
  const OverwriteCase cases[] = {
      {"a|bc\nd", "XY", TransactionKind::Typing, "aXY|\nd"},
      {"ab|c\nd", "XY", TransactionKind::Typing, "abXY|\nd"},  // the terminator stays
      {"|e\xcc\x81" "e\xcc\x81x", "e\xcc\x81", TransactionKind::Typing, "e\xcc\x81|x"},  // two scalars, two clusters
      {"a|bc", "XY", TransactionKind::Standalone, "aXY|bc"},
      {"a|bc", "X\nY", TransactionKind::Typing, "aX\nY|bc"},
      {"a[b]cd", "X", TransactionKind::Typing, "aX|cd"},
      {"a|b|cd", "XYZ", TransactionKind::Typing, "aXYZ|XYZ|"},  // each caret stops at the next one
  };
  for (const OverwriteCase& c : cases) {
    auto s = make_scene(c.before);
    s.view.overwrite = true;
    ASSERT_TRUE(insert_text_at_carets(s.doc, s.view, c.typed, c.kind));
    EXPECT_EQ(render(s), c.after) << c.before;
  }
}

TEST(InsertText, ReadOnlyRefuses) {
  auto s = make_scene("ab|c");
  s.doc.read_only = true;
  // Given a value so that the last check can show that a refused edit leaves the goal column
  // alone.
  s.view.goal_column = 2;
  EXPECT_FALSE(insert_text_at_carets(s.doc, s.view, "x", TransactionKind::Typing));
  EXPECT_FALSE(insert_newline_at_carets(s.doc, s.view, {}));
  EXPECT_FALSE(paste_at_carets(s.doc, s.view, "x"));
  EXPECT_FALSE(delete_at_carets(s.doc, s.view, false, false, {}));
  EXPECT_EQ(render(s), "ab|c");
  EXPECT_EQ(s.view.goal_column, 2u);
}

TEST(InsertNewline, TerminatorAndIndentation) {
  struct Case {
    const char* before;
    LineEnding ending;
    bool auto_indent;
    const char* after;
  };
  // The indentation is copied only up to the caret: "\t|  ab" repeats the tab, while the two
  // spaces after the caret move down with the text. For a selection it is measured at the start,
  // and with several carets each one uses its own line.
  const Case cases[] = {
      {"\t  ab|", LineEnding::Lf, true, "\t  ab\n\t  |"},
      {"\t|  ab", LineEnding::Lf, true, "\t\n\t|  ab"},
      {"\t  ab|", LineEnding::Lf, false, "\t  ab\n|"},
      {"  [a]b", LineEnding::Lf, true, "  \n  |b"},
      {"x|y", LineEnding::Crlf, true, "x\r\n|y"},
      {"x|y", LineEnding::Cr, true, "x\r|y"},
      {" a|\n  b|", LineEnding::Lf, true, " a\n |\n  b\n  |"},
  };
  for (const Case& c : cases) {
    auto s = make_scene(c.before, c.ending);
    // Opened first, so that the check after the call shows that the newline closed the group.
    s.doc.group_closed = false;
    EditOptions options;
    options.auto_indent = c.auto_indent;
    ASSERT_TRUE(insert_newline_at_carets(s.doc, s.view, options));
    EXPECT_EQ(render(s), c.after) << c.before;
    EXPECT_TRUE(s.doc.group_closed);
  }
}

TEST(Paste, OneLinePerCaretWhenTheCountsAgree) {
  struct Case {
    const char* before;
    const char* pasted;
    const char* after;
  };
  // "one\ntwo\n" counts as two lines, since the final terminator opens no third. Two carets
  // therefore get one line each, without terminators, while one or three carets each get the whole
  // text unchanged.
  const Case cases[] = {
      {"|a\n|b", "one\ntwo\n", "one|a\ntwo|b"},
      {"|a\n|b\n|c", "one\ntwo\n", "one\ntwo\n|a\none\ntwo\n|b\none\ntwo\n|c"},
      {"|a", "one\ntwo\n", "one\ntwo\n|a"},
      {"|a\n|b", "one\r\n", "one\r\n|a\none\r\n|b"},
      {"|a\n|b\n|c", "x\r\n\r\ny\r\n", "x|a\n|b\ny|c"},  // an empty line between stays one
      {"|a\n|b", "x\ry", "x\ry|a\nx\ry|b"},                // a lone CR does not split
  };
  for (const Case& c : cases) {
    auto s = make_scene(c.before);
    ASSERT_TRUE(paste_at_carets(s.doc, s.view, c.pasted));
    EXPECT_EQ(render(s), c.after) << c.pasted;
  }
  EXPECT_EQ(paste_lines("a\r\n\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Delete, ByCharacterAndWord) {
  struct Case {
    const char* before;
    bool forward;
    bool by_word;
    const char* after;
  };
  // In "ab|c|d" the carets claim {1, 2} and {2, 3}, which merge into {1, 3} and leave one caret.
  // In "a[bc]d|e" the selection goes as it is, the caret takes the d before it, and the two ranges
  // merge in the same way. A CR LF pair or a letter with its combining accent goes in one step.
  const Case cases[] = {
      {"ab|c|d", false, false, "a|d"},  // touching ranges merge into one caret
      {"ab\r\n|cd", false, false, "ab|cd"},
      {"ab|\r\ncd", true, false, "ab|cd"},
      {"e\xcc\x81|x", false, false, "|x"},
      {"foo  bar|", false, true, "foo  |"},
      {"foo  |bar", false, true, "|bar"},
      {"|foo  bar", true, true, "|bar"},
      {"ab\n|cd", false, true, "ab|cd"},
      {"a[bc]d|e", false, false, "a|e"},
  };
  for (const Case& c : cases) {
    auto s = make_scene(c.before);
    s.doc.group_closed = false;
    ASSERT_TRUE(delete_at_carets(s.doc, s.view, c.forward, c.by_word, {})) << c.before;
    EXPECT_EQ(render(s), c.after) << c.before;
    EXPECT_TRUE(s.doc.group_closed);
  }
}

TEST(Delete, NothingToDeleteAtTheEdges) {
  auto start = make_scene("|ab");
  EXPECT_FALSE(delete_at_carets(start.doc, start.view, false, false, {}));
  EXPECT_FALSE(delete_at_carets(start.doc, start.view, false, true, {}));
  auto end = make_scene("ab|");
  EXPECT_FALSE(delete_at_carets(end.doc, end.view, true, false, {}));
  // A delete that finds nothing must not leave an empty step on the undo stack.
  EXPECT_TRUE(start.doc.undo_stack.empty());
  EXPECT_TRUE(end.doc.undo_stack.empty());
}

TEST(SelectionText, JoinsWithTheDocumentTerminator) {
  auto lf = make_scene("[ab]c|d[ef]");
  // The caret between the two selections adds nothing, not even an empty line.
  EXPECT_EQ(selection_text(lf.doc, lf.view), "ab\nef");
  auto crlf = make_scene("[ab]c|d[ef]", LineEnding::Crlf);
  EXPECT_EQ(selection_text(crlf.doc, crlf.view), "ab\r\nef");
  auto carets = make_scene("a|b|");
  // With carets only there is no value at all, which a caller can tell apart from an empty string.
  EXPECT_EQ(selection_text(carets.doc, carets.view), std::nullopt);
  // The first selection has its head before its anchor, yet its text comes out in document order.
  // The caret at 3 is left out.
  EXPECT_EQ(selection_texts(lf.doc, {{2, 0}, {3, 3}}), std::vector<std::string>{"ab"});
}

}  // namespace
}  // namespace penwright::editor
