// Moving, deleting, duplicating, commenting and indenting whole lines.
#include "editor/line_ops.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "editor/tests/fixture.hpp"

namespace penwright::editor {
namespace {

using doc::LineEnding;
using testing::make_scene;
using testing::render;

using LineOp = std::function<bool(doc::Document&, EditorView&)>;

// The before and after texts use the fixture's caret notation, so one string comparison covers
// both the text and the selections. The changed field is the operation's expected return value.
struct LineCase {
  const char* what;
  const char* before;
  bool changed;
  const char* after;
  LineEnding ending = LineEnding::Lf;
};

// Builds a fresh scene for each case, so no edit carries over to the next. The checks are EXPECT,
// not ASSERT, so a failing case is reported by its label and the rest still run.
void run_cases(const LineOp& op, std::initializer_list<LineCase> cases) {
  for (const LineCase& c : cases) {
    auto s = make_scene(c.before, c.ending);
    // Taken before the operation so that the check below measures only what the operation itself
    // added.
    std::size_t steps = s.doc.undo_stack.size();
    EXPECT_EQ(op(s.doc, s.view), c.changed) << c.what;
    EXPECT_EQ(render(s), c.after) << c.what;
    if (c.changed) {
      EXPECT_EQ(s.doc.undo_stack.size(), steps + 1) << c.what << ": one undo step";
      // A closed group keeps typing that follows out of this undo step.
      EXPECT_TRUE(s.doc.group_closed) << c.what;
    }
  }
}

const LineOp up = [](doc::Document& d, EditorView& v) { return move_lines(d, v, true); };
const LineOp down = [](doc::Document& d, EditorView& v) { return move_lines(d, v, false); };

TEST(MoveLines, UpAndDown) {
  // In the mixed case each line takes its own terminator along, so CR LF still follows "a". A last
  // line without a break is different: the break changes places, and the new last line again has
  // none.
  run_cases(up, {
      {"first line", "|a\nb", false, "|a\nb"},
      {"last line without break", "a\nb|", true, "b|\na"},
      {"crlf last line", "a\r\nb|", true, "b|\r\na", LineEnding::Crlf},
      {"mixed terminators travel", "a\r\nb|\nc", true, "b|\na\r\nc"},
      {"empty document", "|", false, "|"},
      {"final empty line takes no part", "a\nb\n|", false, "a\nb\n|"},
  });
  // The empty line after a final break is not a line to swap with, so "b" in "a\nb\n" cannot move
  // down. A span ending at column 0 leaves out that line, and here "l3" is the one that jumps over
  // the block.
  run_cases(down, {
      {"last real line", "a\n|b", false, "a\n|b"},
      {"above the final empty line", "a\n|b\n", false, "a\n|b\n"},
      {"first line", "|a\nb\nc", true, "b\n|a\nc"},
      {"into the last line", "|a\nb", true, "b\n|a"},
      {"span ending at column 0", "l0\n[l1\nl2\n]l3\nl4", true, "l0\nl3\n[l1\nl2\n]l4"},
      {"empty document", "|", false, "|"},
  });
}

TEST(DeleteLines, Spans) {
  // Deleting the last line must also remove the break before it, or "a\nb" would leave an empty
  // line behind "a".
  run_cases(delete_lines, {
      {"last line takes the break before it", "a\n|b", true, "a|"},
      {"only line", "a|b", true, "|"},
      {"middle line", "a\nb|b\nc", true, "a\n|c"},
      {"span ending at column 0", "l0\n[l1\nl2\n]l3", true, "l0\n|l3"},
      {"empty document", "|", false, "|"},
      {"crlf middle line", "a\r\n|b\r\nc", true, "a\r\n|c", LineEnding::Crlf},
  });
}

TEST(DuplicateLines, Blocks) {
  // The selection ends up on the lower copy at the same offsets. An empty document still counts as
  // changed, because duplicating its one empty line adds a break.
  run_cases(duplicate_lines, {
      {"one line", "a|b", true, "ab\na|b"},
      {"crlf block of two", "[a\r\nb]\r\nc", true, "a\r\nb\r\n[a\r\nb]\r\nc", LineEnding::Crlf},
      {"empty document", "|", true, "\n|"},
      {"span ending at column 0", "[a\n]b", true, "a\n[a\n]b"},
  });
}

TEST(LineOps, OnlyThePrimarySelectionCounts) {
  auto s = make_scene("a|\nb\nc|");
  // Index 1 is the caret on "c", so line "a" must survive although it also holds a caret.
  s.view.primary = 1;
  ASSERT_TRUE(delete_lines(s.doc, s.view));
  EXPECT_EQ(render(s), "a\nb|");
}

TEST(LineOps, ReadOnlyRefusesAndKeepsTheSelection) {
  // The plain functions are wrapped in LineOp because a braced list in a range-for needs elements
  // of one type.
  for (const LineOp& op : {up, down, LineOp(delete_lines), LineOp(duplicate_lines)}) {
    auto s = make_scene("a\n[b]\nc");
    s.doc.read_only = true;
    EXPECT_FALSE(op(s.doc, s.view));
    EXPECT_EQ(render(s), "a\n[b]\nc");
  }
}

constexpr CommentMarkers slashes{"//", "", ""};
constexpr CommentMarkers block_only{"", "/*", "*/"};

LineOp comment(CommentMarkers markers) {
  // The markers are captured by value because the returned operation outlives the parameter.
  return [markers](doc::Document& d, EditorView& v) { return comment_lines(d, v, markers); };
}

TEST(CommentLines, LineMarker) {
  // The smallest indentation here is 2, so each marker goes in at column 2 and deeper lines keep
  // their extra spaces after it: "    a" becomes "  //   a". Uncommenting removes the marker and
  // at most one space, which restores the original.
  run_cases(comment(slashes), {
      {"common indentation", "[    a\n  b\n      c]", true, "[  //   a\n  // b\n  //     c]"},
      {"uncomment", "[  //   a\n  // b\n  //     c]", true, "[    a\n  b\n      c]"},
      {"marker without space", "[  //b\n  // c]", true, "[  b\n  c]"},
      {"blank lines stay", "[a\n  \nb]", true, "[// a\n  \n// b]"},
      {"mixed: comments all", "[// a\nb]", true, "[// // a\n// b]"},
      {"only blank lines", "[ \n\t]", false, "[ \n\t]"},
      {"span ending at column 0", "l0\n[l1\nl2\n]l3", true, "l0\n[// l1\n// l2]\nl3"},
      {"empty document", "|", false, "|"},
  });
}

TEST(CommentLines, BlockMarkers) {
  run_cases(comment(block_only), {
      {"wrap", "x[abc]y", true, "x[/*abc*/]y"},
      {"unwrap", "x[/*abc*/]y", true, "x[abc]y"},
      {"too short to unwrap", "[/*/]", true, "[/*/*/*/]"},
      {"empty selection", "ab|c", false, "ab|c"},
  });
  run_cases(comment(CommentMarkers{}), {{"no markers", "[abc]", false, "[abc]"}});
}

TEST(CommentLines, TheCommandsChecks) {
  struct Case {
    const char* text;
    bool add;
    bool remove;
  };
  // One uncommented line is enough to make the toggle add. With only blank lines no line is
  // uncommented, so remove applies and add does not, even though the toggle itself would change
  // nothing.
  const Case cases[] = {
      {"[// a\nb]", true, false},
      {"[  // a\n\n//b]", false, true},
      {"[ \n]", false, true},
  };
  for (const Case& c : cases) {
    auto s = make_scene(c.text);
    EXPECT_EQ(comment_add_applies(s.doc, s.view, slashes), c.add) << c.text;
    EXPECT_EQ(comment_remove_applies(s.doc, s.view, slashes), c.remove) << c.text;
    EXPECT_TRUE(comment_add_applies(s.doc, s.view, block_only));
    EXPECT_TRUE(comment_remove_applies(s.doc, s.view, block_only));
  }
}

LineOp indent(bool remove, bool insert_spaces = false, std::uint64_t tab_width = 4) {
  // Captures by value, as the operation is called after indent has returned.
  return [=](doc::Document& d, EditorView& v) {
    EditOptions options;
    options.insert_spaces = insert_spaces;
    options.tab_width = tab_width;
    return indent_lines(d, v, options, remove);
  };
}

TEST(IndentLines, AddAndRemove) {
  // Two carets on one line must not indent it twice, and their selections end up as one.
  run_cases(indent(false), {
      {"tab on every non-empty line", "[a\n\nb]", true, "[\ta\n\n\tb]"},
      {"a line under two selections gets one", "a|b|\nc", true, "[\tab]\nc"},
      {"each selection covers its lines", "a|\nb\nc|", true, "[\ta]\nb\n[\tc]"},
      {"empty document", "|", false, "|"},
  });
  run_cases(indent(false, true, 2), {{"spaces", "a|", true, "[  a]"}});
  // A leading tab counts as a whole unit, so the spaces after it stay. With a width of 4, six
  // leading spaces lose four and keep two.
  run_cases(indent(true), {
      {"two spaces", "  a|b", true, "[ab]"},
      {"a tab before spaces: the tab only", "\t  a|", true, "[  a]"},
      {"at most tab_width spaces", "      a|", true, "[  a]"},
      {"nothing to remove", "a|b", false, "a|b"},
      {"span ending at column 0", "l0\n[  l1\n  l2\n]  l3", true, "l0\n[l1\nl2]\n  l3"},
  });
}

}  // namespace
}  // namespace penwright::editor
