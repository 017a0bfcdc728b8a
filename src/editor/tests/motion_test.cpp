// Caret motions, word classes and selection shapes.
#include "editor/motion.hpp"

#include <gtest/gtest.h>

#include "editor/char_class.hpp"
#include "editor/tests/fixture.hpp"

namespace penwright::editor {
namespace {

using testing::make_scene;
using testing::render;

// Runs caret motions, word classes, word bounds and line or rectangle selections on small scenes
// and compares the results. In a scene string | is a caret, [ an anchor and ] a head, so
// "a]bc\nd[ef" is a selection made backwards. Table rows go through moved, which builds a new
// scene, moves once and renders it back to a string. Tests about the goal column, pages or folds
// keep one scene over several calls, because that state lives in the view and has to carry from
// one motion to the next.
struct MotionCase {
  const char* before;
  Motion motion;
  bool extend;
  const char* after;
  const char* word_chars = "_";
  bool home_first_nonblank = true;
};

// Each call starts from a new scene, so no goal column or fold carries over from an earlier row.
// The after field is not read here; the caller compares it, which is why some callers pass an
// empty one.
std::string moved(const MotionCase& c, doc::LineEnding ending = doc::LineEnding::Lf) {
  auto s = make_scene(c.before, ending);
  EditOptions options;
  options.word_chars = c.word_chars;
  options.home_first_nonblank = c.home_first_nonblank;
  move_carets(s.doc, s.view, c.motion, 1, c.extend, options);
  return render(s);
}

TEST(MoveCarets, HorizontalAndWordMotions) {
  // Without extend, a horizontal motion on a selection collapses it to the edge in that direction
  // and goes no further: "abc[defg]hi" with CharRight gives a caret at 7, not 8. With extend only
  // the head moves, from 7 to 8. An e followed by a combining accent is two scalars but one step.
  // Word motions stop at a line end and at each change of class, so from the a in "a+=b" WordRight
  // first reaches the + and then the b.
  const MotionCase cases[] = {
      {"abc[defg]hi", Motion::CharRight, false, "abcdefg|hi"},
      {"abc[defg]hi", Motion::CharRight, true, "abc[defgh]i"},
      {"abc[defg]hi", Motion::CharLeft, false, "abc|defghi"},
      {"|e\xcc\x81x", Motion::CharRight, false, "e\xcc\x81|x"},
      {"ab\n|cd", Motion::CharLeft, false, "ab|\ncd"},
      {"ab|\ncd", Motion::CharRight, false, "ab\n|cd"},
      {"|abc", Motion::CharLeft, false, "|abc"},
      {"a|bc\nd", Motion::LineEnd, false, "abc|\nd"},
      {"a|bc\nd", Motion::LineEnd, true, "a[bc]\nd"},
      {"ab\nc|d", Motion::FileStart, false, "|ab\ncd"},
      {"a|b\ncd", Motion::FileEnd, false, "ab\ncd|"},
      {"a|b|c", Motion::FileStart, false, "|abc"},  // carets that meet become one
      // Two words, two blanks: word starts and word ends.
      {"|foo  bar", Motion::WordRight, false, "foo  |bar"},
      {"foo  bar|", Motion::WordLeft, false, "foo  |bar"},
      {"|foo  bar", Motion::NextWordEnd, false, "foo|  bar"},
      {"foo  bar|", Motion::PrevWordEnd, false, "foo|  bar"},
      {"foo  |bar", Motion::PrevWordEnd, false, "foo|  bar"},
      {"f|oo  bar", Motion::NextWordEnd, true, "f[oo]  bar"},
      {"ab|   \nx", Motion::NextWordEnd, false, "ab   |\nx"},
      {"ab\n|cd", Motion::WordLeft, false, "ab|\ncd"},
      {"ab|\ncd", Motion::WordRight, false, "ab\n|cd"},
      {"ab\n|cd", Motion::PrevWordEnd, false, "ab|\ncd"},
      {"ab|\ncd", Motion::NextWordEnd, false, "ab\n|cd"},
      {"x = |a+=b", Motion::WordRight, false, "x = a|+=b"},
      {"x = a|+=b", Motion::WordRight, false, "x = a+=|b"},
      {"|   x", Motion::WordRight, false, "   |x"},
      // Word characters.
      {"|snake_case x", Motion::WordRight, false, "snake_case |x"},
      {"|snake_case x", Motion::WordRight, false, "snake|_case x", ""},
      {"snake_case|", Motion::WordLeft, false, "snake_|case", ""},
      {"|a-b c", Motion::WordRight, false, "a|-b c"},
      {"|a-b c", Motion::WordRight, false, "a-b |c", "-"},
      {"|\xce\xb1\xce\xb2\xce\xb3 \xd9\xa3x", Motion::WordRight, false, "\xce\xb1\xce\xb2\xce\xb3 |\xd9\xa3x"},
      // Paragraphs.
      {"|a\nb\n\n\nc", Motion::NextParagraph, false, "a\nb\n\n\n|c"},
      {"a\n\nb\n|c", Motion::NextParagraph, false, "a\n\nb\nc|"},
      {"a\n\nb\nc|", Motion::PrevParagraph, false, "a\n\n|b\nc"},
      {"a|b\nc", Motion::PrevParagraph, false, "|ab\nc"},
      {"\n\n|a", Motion::PrevParagraph, false, "|\n\na"},
      // Home alternates between the first non-blank and the line start.
      {"    ab|", Motion::LineStart, false, "    |ab"},
      {"    |ab", Motion::LineStart, false, "|    ab"},
      {"|    ab", Motion::LineStart, false, "    |ab"},
      {"    ab|", Motion::LineStart, false, "|    ab", "_", false},
      {"| \t ", Motion::LineStart, false, " \t |"},
  };
  for (const MotionCase& c : cases) {
    // Several rows share the same start text, so the motion's number is needed to tell which one
    // failed.
    EXPECT_EQ(moved(c), c.after) << c.before << " motion " << static_cast<int>(c.motion);
  }
}

TEST(MoveCarets, PrevParagraphSkipsBlankLinesOfWhiteSpace) {
  EXPECT_EQ(moved({"a\n\nb\n \t\n|c", Motion::PrevParagraph, false, ""}), "a\n\n|b\n \t\nc");
}

TEST(MoveCarets, CrLfLinesAreCrossedWhole) {
  // One step left goes from 4 to 2, over both characters of the terminator. A stop at 3 would
  // leave the caret between CR and LF.
  EXPECT_EQ(moved({"ab\r\n|cd", Motion::CharLeft, false, ""}, doc::LineEnding::Crlf), "ab|\r\ncd");
  EXPECT_EQ(moved({"ab|\r\ncd", Motion::CharRight, false, ""}, doc::LineEnding::Crlf), "ab\r\n|cd");
  EXPECT_EQ(moved({"ab|\r\ncd", Motion::WordRight, false, ""}, doc::LineEnding::Crlf), "ab\r\n|cd");
}

// Lines of 12, 12, 3, 12 and 12 characters.
constexpr const char* ragged = "aaaaaaaaaaaa\nbbbbbbbbbbbb\nccc\ndddddddddddd\neeeeeeeeeeee";

TEST(MoveCarets, GoalColumnIsKeptByThePrimaryOnly) {
  auto s = make_scene(ragged);
  std::uint64_t line0 = doc::line_start_char(s.doc, 0), line1 = doc::line_start_char(s.doc, 1);
  s.view.selections = {{line0 + 10, line0 + 10}, {line1 + 10, line1 + 10}};
  s.view.primary = 1;
  EditOptions options;
  // The lines start at 0, 13, 26, 30 and 43. The primary goes through 29 (the end of ccc) and 40
  // to 53, back at column 10. The other caret goes through 23 and 29 to 33: it is cut to column 3
  // on the short line and stays there. At no step do the two meet, so they are not merged.
  for (int i = 0; i < 3; ++i) move_carets(s.doc, s.view, Motion::LineDown, 1, false, options);
  ASSERT_EQ(s.view.selections.size(), 2u);
  EXPECT_EQ(s.view.selections[1].head, doc::line_start_char(s.doc, 4) + 10);  // back at column 10
  EXPECT_EQ(s.view.selections[0].head, doc::line_start_char(s.doc, 3) + 3);   // went through the short line
  EXPECT_EQ(s.view.goal_column, 10u);
  // A horizontal motion drops the goal, so the next vertical one starts from the column the caret
  // then has.
  move_carets(s.doc, s.view, Motion::CharLeft, 1, false, options);
  EXPECT_FALSE(s.view.goal_column);
}

TEST(MoveCarets, VerticalEdgesAndPages) {
  EditOptions options;
  auto first = make_scene("ab|c\ndef");
  // On the first line LineUp goes to the document start, and on the last line LineDown goes to the
  // document end. The column is given up in both cases.
  move_carets(first.doc, first.view, Motion::LineUp, 1, false, options);
  EXPECT_EQ(render(first), "|abc\ndef");
  auto last = make_scene("abc\nd|ef");
  move_carets(last.doc, last.view, Motion::LineDown, 1, false, options);
  EXPECT_EQ(render(last), "abc\ndef|");
  auto extend = make_scene("abc\nd|ef\nghi");
  move_carets(extend.doc, extend.view, Motion::LineUp, 1, true, options);
  // The anchor stays at 5 and the head moves up to 1, so the head mark is rendered before the
  // anchor mark.
  EXPECT_EQ(render(extend), "a]bc\nd[ef\nghi");

  auto page = make_scene("l0\nl|1\nl2\nl3\nl4\nl5");
  move_carets(page.doc, page.view, Motion::PageDown, 3, false, options);
  EXPECT_EQ(render(page), "l0\nl1\nl2\nl3\nl|4\nl5");
  move_carets(page.doc, page.view, Motion::PageDown, 3, false, options);
  EXPECT_EQ(render(page), "l0\nl1\nl2\nl3\nl4\nl|5");
  move_carets(page.doc, page.view, Motion::PageUp, 0, false, options);  // 0 counts as 1
  EXPECT_EQ(render(page), "l0\nl1\nl2\nl3\nl|4\nl5");
  move_carets(page.doc, page.view, Motion::PageUp, 10, false, options);
  EXPECT_EQ(render(page), "l|0\nl1\nl2\nl3\nl4\nl5");
}

TEST(MoveCarets, VerticalMotionsSkipFolds) {
  constexpr const char* ten = "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9";
  EditOptions options;
  auto s = make_scene(ten);
  toggle_fold(s.view, 2, 5);
  auto caret_line = [&] { return doc::char_to_line(s.doc, s.view.selections[0].head); };
  set_selection(s.view, doc::line_start_char(s.doc, 1), doc::line_start_char(s.doc, 1));
  move_carets(s.doc, s.view, Motion::LineDown, 1, false, options);
  EXPECT_EQ(caret_line(), 2u);  // the fold's first line stays visible
  move_carets(s.doc, s.view, Motion::LineDown, 1, false, options);
  EXPECT_EQ(caret_line(), 6u);
  move_carets(s.doc, s.view, Motion::LineUp, 1, false, options);
  EXPECT_EQ(caret_line(), 2u);
  move_carets(s.doc, s.view, Motion::PageDown, 2, false, options);  // line 4 is hidden: its fold's first line
  EXPECT_EQ(caret_line(), 2u);
  toggle_fold(s.view, 8, 9);
  set_selection(s.view, doc::line_start_char(s.doc, 8), doc::line_start_char(s.doc, 8));
  move_carets(s.doc, s.view, Motion::LineDown, 1, false, options);  // the rest is folded: document end
  EXPECT_EQ(s.view.selections[0].head, doc::char_count(s.doc));
}

TEST(CharClass, Classes) {
  std::u32string underscore = U"_";
  EXPECT_EQ(char_class(U'a', underscore), CharClass::Word);
  EXPECT_EQ(char_class(U'\u00e9', underscore), CharClass::Word);
  EXPECT_EQ(char_class(U'\u0663', underscore), CharClass::Word);  // Arabic-Indic digit
  EXPECT_EQ(char_class(U'\u2167', underscore), CharClass::Word);  // Roman numeral, Nl
  EXPECT_EQ(char_class(U'_', underscore), CharClass::Word);
  // The underscore has no word class of its own; it is a word character only while the option
  // string lists it.
  EXPECT_EQ(char_class(U'_', U""), CharClass::Other);
  for (char32_t blank : {U'\t', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a', U'\u2028', U'\u2029',
                         U'\u202f', U'\u205f', U'\u3000'})
    EXPECT_EQ(char_class(blank, underscore), CharClass::Blank) << static_cast<std::uint32_t>(blank);
  EXPECT_EQ(char_class(U'\u200b', underscore), CharClass::Other);  // zero width space is no White_Space
  // The listed word characters are looked at before the blank class, so even a space becomes Word
  // when it is listed.
  EXPECT_EQ(char_class(U' ', U" "), CharClass::Word);
  EXPECT_EQ(char_class(U'+', underscore), CharClass::Other);
  EXPECT_EQ(char_class(U'\u0001', underscore), CharClass::Other);
}

TEST(WordBoundsAt, RunsAroundPositions) {
  struct Case {
    const char* text;
    std::uint64_t at;
    CharRange expected;
  };
  // The character after the position decides: at 3 in "foo bar" it is the blank, which gives {3,
  // 4}. Where none follows on the line, the run before is taken, so 7 gives {4, 7} and the line
  // end at 2 in "ab\ncd" gives {0, 2}. An empty line gives an empty range, and terminators are not
  // part of a run.
  const Case cases[] = {
      {"foo bar", 1, {0, 3}}, {"foo bar", 3, {3, 4}}, {"foo bar", 7, {4, 7}}, {"a+=b", 1, {1, 3}},
      {"x\n\ny", 2, {2, 2}},  {"ab\ncd", 2, {0, 2}},  {"snake_case", 4, {0, 10}},
  };
  EditOptions options;
  for (const Case& c : cases) {
    doc::Document d = doc::Document::from_text(c.text, doc::LineEnding::Lf, "UTF-8");
    EXPECT_EQ(word_bounds_at(d, c.at, options), c.expected) << c.text << " at " << c.at;
  }
}

TEST(LineShapes, SelectedLineSpan) {
  doc::Document d = doc::Document::from_text("l0\nl1\nl2\nl3\nl4\nl5", doc::LineEnding::Lf, "UTF-8");
  std::uint64_t l2 = doc::line_start_char(d, 2), l5 = doc::line_start_char(d, 5);
  EXPECT_EQ(selected_line_span(d, {l2, l5}), (LineSpan{2, 4}));
  EXPECT_EQ(selected_line_span(d, {l5, l2}), (LineSpan{2, 4}));
  EXPECT_EQ(selected_line_span(d, {l2 + 1, l5 + 1}), (LineSpan{2, 5}));
  // A bare caret at column 0 still has its own line; the rule that drops the last line is for
  // non-empty selections.
  EXPECT_EQ(selected_line_span(d, {l5, l5}), (LineSpan{5, 5}));
}

TEST(LineShapes, SelectWholeLines) {
  auto s = make_scene("l0\nl1\nl[2\nl3\nl4\n]l5");
  select_whole_lines(s.doc, s.view);
  // The start moves back from 7 to 6, while the end already sits after the terminator of l4, so l5
  // is not taken in.
  EXPECT_EQ(render(s), "l0\nl1\n[l2\nl3\nl4\n]l5");
  auto last = make_scene("a\nb|");
  select_whole_lines(last.doc, last.view);
  // The last line has no terminator, so the selection ends with the text.
  EXPECT_EQ(render(last), "a\n[b]");
  auto touching = make_scene("a|a\nb|b\ncc");
  select_whole_lines(touching.doc, touching.view);
  // The two whole-line ranges are {0, 3} and {3, 6}. They touch at 3 and become one selection.
  EXPECT_EQ(render(touching), "[aa\nbb\n]cc");
}

TEST(LineShapes, SelectRectangleSkipsFoldedLines) {
  auto s = make_scene("l0 text\nl1 text\nl2 text\nl3 text\nl4 text\nl5\nl6 text");
  toggle_fold(s.view, 2, 4);
  select_rectangle(s.doc, s.view, 5, 1, 1, 4, 4);
  EXPECT_EQ(render(s), "l0 text\nl[1 t]ext\nl[2 t]ext\nl3 text\nl4 text\nl[5]\nl6 text");
  EXPECT_EQ(s.view.primary, 0u);  // the target line is above the anchor
  select_rectangle(s.doc, s.view, 0, 0, 1, 2, 4);
  EXPECT_EQ(s.view.selections.size(), 2u);
  // Here the target is below the anchor, so the primary is the last selection; in both directions
  // it is the one on the target line.
  EXPECT_EQ(s.view.primary, 1u);

  // The two calls below find no line to select on. They must leave the old selections in place,
  // because an empty result would leave the view without a caret.
  std::vector<Selection> before = s.view.selections;
  select_rectangle(s.doc, s.view, 3, 0, 4, 2, 4);  // every line hidden
  EXPECT_EQ(s.view.selections, before);
  select_rectangle(s.doc, s.view, 9, 0, 12, 2, 4);  // starts past the last line
  EXPECT_EQ(s.view.selections, before);
}

}  // namespace
}  // namespace penwright::editor
