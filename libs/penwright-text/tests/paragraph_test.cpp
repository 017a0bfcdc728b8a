// Paragraph reflow, fill, alignment, joining and breaking.
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/paragraph.hpp"

namespace {

using namespace penwright::text;

ParagraphOptions width(std::uint64_t w, bool hyphens = false) {
  ParagraphOptions o;
  o.wrap_width = w;
  o.hyphen_breaks = hyphens;
  return o;
}

TEST(ReformatParagraphs, WrapsWithIndentsAndTerminators) {
  struct Case {
    std::string_view text;
    ParagraphOptions options;
    std::string_view expected;
  };
  // In the second indented case "  one two" takes 9 of 12 columns and " three" would make 15, so
  // the line breaks; later lines take the indent of the paragraph's second line. A word wider than
  // the limit stays whole unless a hyphen offers a break. The CJK characters count two columns:
  // two of them, a blank and a third need 7, over the limit of 5.
  const Case cases[] = {
      {"", width(10), ""},
      {"aaa bbb ccc", width(7), "aaa bbb\nccc"},
      {"  one two three\n    four", width(12), "  one two\n    three\n    four"},
      {"a well-known", width(8, true), "a well-\nknown"},
      {"a well-known", width(8), "a\nwell-known"},
      {"unbreakable", width(4, true), "unbreakable"},
      {"x-y-zzzzzz", width(4, true), "x-y-\nzzzzzz"},
      {"a b\r\nc d\r\n \r\ne  f\n", width(3), "a b\r\nc d\r\n \r\ne f\n"},
      {"      deep indent words", width(4), "      deep\n      indent\n      words"},
      {"\xe6\xbc\xa2\xe6\xbc\xa2 \xe6\xbc\xa2 a", width(5), "\xe6\xbc\xa2\xe6\xbc\xa2\n\xe6\xbc\xa2 a"},
  };
  for (const Case& c : cases) EXPECT_EQ(reformat_paragraphs(c.text, c.options), c.expected) << c.text;
}

TEST(FillParagraphs, JustifiesAllButTheLastLine) {
  // "aa bb cc" has 8 columns, so one blank is missing to 9 and the leftmost gap gets it.
  EXPECT_EQ(fill_paragraphs("aa bb cc dd", width(9)), "aa  bb cc\ndd");
  EXPECT_EQ(fill_paragraphs("", width(9)), "");
  EXPECT_EQ(fill_paragraphs("  a b c d e f\n\nsolo\n", width(7)), "  a b c\n  d e f\n\nsolo\n");
  // A line of a single word has no gap to stretch.
  EXPECT_EQ(fill_paragraphs("longword x y", width(6)), "longword\nx y");
  EXPECT_EQ(fill_paragraphs("a b c d", width(6)), "a  b c\nd");
}

TEST(AlignLines, PadsWithinTheWidth) {
  EXPECT_EQ(align_lines("ab", AlignMode::Right, 0, width(10)), "        ab");
  EXPECT_EQ(align_lines("ab", AlignMode::Center, 0, width(10)), "    ab");
  // Seven columns are free; half of them, rounded down, go to the left.
  EXPECT_EQ(align_lines("abc\n", AlignMode::Center, 0, width(10)), "   abc\n");
  EXPECT_EQ(align_lines("   ab  ", AlignMode::Left, 0, width(10)), "ab");
  // A line of blanks alone is left as it is, not padded or trimmed.
  EXPECT_EQ(align_lines("    \nx", AlignMode::Right, 0, width(3)), "    \n  x");
  EXPECT_EQ(align_lines("ab", AlignMode::Right, 2, width(6)), "    ab");
  EXPECT_EQ(align_lines("toolong", AlignMode::Right, 0, width(3)), "toolong");
}

TEST(JoinAndBreak, RoundTripsParagraphs) {
  // The joined line keeps the first line's indent and loses the blanks around the old breaks.
  EXPECT_EQ(join_paragraph_lines("  one\n two \n\nthree\n"), "  one two\n\nthree\n");
  EXPECT_EQ(join_paragraph_lines(""), "");
  EXPECT_EQ(break_long_lines("aaa bbb ccc\r\n", width(7)), "aaa bbb\r\nccc\r\n");
  // Eight columns just fit, so the inner runs of blanks survive.
  EXPECT_EQ(break_long_lines("a  b   c\n", width(8)), "a  b   c\n");
  EXPECT_EQ(break_long_lines("          \n", width(4)), "\n");
  // The blanks at a break are dropped and the indent is repeated.
  EXPECT_EQ(break_long_lines("  aa  bb cc", width(6)), "  aa\n  bb\n  cc");
  EXPECT_EQ(break_long_lines("", width(4)), "");
}

TEST(DisplayWidth, TabsWideCharactersAndMarks) {
  // The tab runs from column 1 to the next stop at 4, then b makes 5. With a tab size of 0 a tab
  // counts one column.
  EXPECT_EQ(paragraph_display_width("a\tb", 4), 5u);
  EXPECT_EQ(paragraph_display_width("\t", 0), 1u);
  EXPECT_EQ(paragraph_display_width("\xe6\xbc\xa2" "e\xcc\x81", 4), 3u);
  EXPECT_EQ(leading_blank_len(" \t x "), 3u);
  EXPECT_EQ(leading_blank_len("   "), 3u);
  EXPECT_EQ(leading_blank_len("x"), 0u);
}

}  // namespace
