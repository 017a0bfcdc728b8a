// Line display text: expansion, marks, pictures, the grid, the cut, wrapping and document columns.
#include <gtest/gtest.h>

#include "doc/columns.hpp"
#include "doc/utf8_text.hpp"
#include "lang/language.hpp"
#include "view/line_display.hpp"
#include "view/view_options.hpp"

namespace penwright::view {
namespace {

using C = DisplayColour;

// Builds a line with no tokens, so whatever is not a mark or a control picture comes out in the
// Text colour. The character count is a separate argument of build_display_line and has to agree
// with the text, so it is counted here.
DisplayLine show(std::string_view text, DisplayOptions options = {}, std::string_view terminator = "") {
  return build_display_line(text, doc::count_chars(text), {}, terminator, options);
}

// `columns` holds the display index at which each character starts, plus one last entry for the
// end of the line. For "a\tb" with tab width 4 the tab starts at 1 and b at 4, which gives {0, 1,
// 4, 5}.
TEST(LineDisplay, ExpansionPicturesAndMarks) {
  struct Case {
    std::string_view text;
    bool whitespace;
    std::string_view terminator;
    bool line_endings;
    std::u32string shown;
    std::vector<std::uint32_t> columns;
  };
  // Columns count display characters, not cells. After the two-cell ideograph the tab fills cells
  // 2 and 3 with two blanks, so x has display index 3 although it sits in cell 4. The line-ending
  // marks are appended to the text but add no entry to `columns`.
  const Case cases[] = {
      {"a\tb", false, "", false, U"a   b", {0, 1, 4, 5}},
      {"a\tb", true, "", false, U"a\u2192  b", {0, 1, 4, 5}},
      {"a b", true, "", false, U"a\u00B7b", {0, 1, 2, 3}},
      // A tab after a wide character starts from grid column 2.
      {"\u4E00\tx", false, "", false, U"\u4E00  x", {0, 1, 3, 4}},
      {"ab", false, "\r\n", true, U"ab\u00A4\u00B6", {0, 1, 2}},
      {"ab", false, "\r", true, U"ab\u00A4", {0, 1, 2}},
      {"ab", false, "\n", true, U"ab\u00B6", {0, 1, 2}},
      {"ab", false, "", true, U"ab", {0, 1, 2}},
      {"", false, "", false, U"", {0}},
  };
  for (const Case& c : cases) {
    // The option values are tab width, whitespace marks, line-ending marks and wrap width. The
    // empty wrap width turns wrapping off, which is why each case must give exactly one row.
    const DisplayLine line = show(c.text, {4, c.whitespace, c.line_endings, {}}, c.terminator);
    EXPECT_EQ(line.text, c.shown) << c.text;
    EXPECT_EQ(line.columns, c.columns) << c.text;
    ASSERT_EQ(line.rows.size(), 1u) << c.text;
  }
}

TEST(LineDisplay, ControlCharactersAndMarksTakeTheirColours) {
  // The explicit length of 6 bytes keeps the leading NUL, which would otherwise end the string at
  // once. Bytes C2 85 encode the single character U+0085, so the next line passes 5 characters.
  const std::string text("\x00\x1b\xC2\x85 x", 6);
  const DisplayLine line = build_display_line(text, 5, {}, "\n", {4, true, true, {}});
  // Controls below 0x20 become the picture at U+2400 plus their code, so 0x1B gives U+241B. U+0085
  // has no such picture and shows as U+FFFD.
  EXPECT_EQ(line.text, U"\u2400\u241B\uFFFD\u00B7x\u00B6");
  // Runs are half-open ranges of display indices. The three replaced controls share one Warning
  // run, and the line-ending mark takes the same colour as the blank's mark.
  const std::vector<DisplayRun> runs{{0, 3, C::Warning}, {3, 4, C::WhitespaceMark}, {4, 5, C::Text},
                                     {5, 6, C::WhitespaceMark}};
  EXPECT_EQ(line.runs, runs);
}

TEST(LineDisplay, TokensColourTheirCharactersAndRunsMerge) {
  // The two Text tokens touch at 4, so they must come out as the single run {3, 5}.
  const std::vector<lang::Token> tokens{{0, 3, lang::TokenKind::Type}, {3, 4, lang::TokenKind::Text},
                                        {4, 5, lang::TokenKind::Text}, {5, 7, lang::TokenKind::Comment}};
  const DisplayLine line = build_display_line("int x//", 7, tokens, "", {});
  const std::vector<DisplayRun> runs{{0, 3, C::Type}, {3, 5, C::Text}, {5, 7, C::Comment}};
  EXPECT_EQ(line.runs, runs);
  EXPECT_EQ(show("int x").runs, (std::vector<DisplayRun>{{0, 5, C::Text}}));
}

TEST(LineDisplay, WideCharactersTakeTwoCellsAndZeroWidthOnesOne) {
  // e + combining acute, a CJK ideograph, a zero-width space, then x.
  const DisplayLine line = show("e\u0301\u4E00\u200Bx");
  // Zero-width characters still get a cell of their own on this grid: the accent takes cell 1 and
  // the zero-width space cell 4. The ideograph covers cells 2 and 3, so the row has 1+1+2+1+1 = 6
  // cells.
  EXPECT_EQ(line.cell, (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(line.width, (std::vector<std::uint8_t>{1, 1, 2, 1, 1}));
  EXPECT_EQ(line.rows[0].cells, 6u);
}

TEST(LineDisplay, LongLinesAreCutAndPositionsPastTheCutSitOnTheMark) {
  // One character more than the 20000 that are shown, the smallest input that is cut. The last
  // check of this test covers the other side: exactly 20000 characters stay whole.
  const std::string text(20001, 'a');
  const DisplayLine line = show(text);
  EXPECT_TRUE(line.cut);
  // 20000 kept characters plus the end entry. The text is one longer still, because the mark is
  // two characters, a blank and an ellipsis.
  EXPECT_EQ(line.columns.size(), 20001u);
  EXPECT_EQ(line.text.size(), 20002u);
  EXPECT_EQ(line.text.substr(20000), U" \u2026");
  EXPECT_EQ(line.runs.back(), (DisplayRun{20000, 20002, C::Faint}));
  // The first hidden character maps to the mark's blank at 20000; offsets beyond it, however
  // large, stop at the ellipsis at 20001.
  EXPECT_EQ(line.display_index_of(20000), 20000u);
  EXPECT_EQ(line.display_index_of(20001), 20001u);
  EXPECT_EQ(line.display_index_of(5'000'000), 20001u);
  EXPECT_FALSE(show(std::string(20000, 'a')).cut);
}

TEST(LineDisplay, DisplayIndicesMapBackToTheFirstCharacterReachingThem) {
  const DisplayLine line = show("a\tb");  // columns 0 1 4 5
  EXPECT_EQ(line.offset_of_display_index(0), 0u);
  // The result is the first character whose column is at least the index. Index 2 lies past the
  // tab's start at 1, so the search goes on to b at column 4.
  EXPECT_EQ(line.offset_of_display_index(2), 2u);  // inside the tab: the character after it
  EXPECT_EQ(line.offset_of_display_index(4), 2u);
  // An index beyond the last column gives the line's end offset instead of running out of range.
  EXPECT_EQ(line.offset_of_display_index(9), 3u);
}

TEST(LineDisplay, WrapBreaksAfterTheLastBlankOrBeforeTheCharacterThatDoesNotFit) {
  const DisplayLine words = show("aaa bbb ccc", {4, false, false, 8});
  ASSERT_EQ(words.rows.size(), 2u);
  // A row holds its first and end display index, its first cell and its cell count. The blank at
  // index 7 stays on the first row and fills its eighth cell.
  EXPECT_EQ(words.rows[0], (DisplayRow{0, 8, 0, 8}));
  EXPECT_EQ(words.rows[1], (DisplayRow{8, 11, 8, 3}));
  // Without a blank to break after, rows are filled to the full width: 4, 4 and the remaining 2.
  const DisplayLine solid = show("abcdefghij", {4, false, false, 4});
  ASSERT_EQ(solid.rows.size(), 3u);
  EXPECT_EQ(solid.rows[2], (DisplayRow{8, 10, 8, 2}));
  // A wide character that does not fit moves whole to the next row.
  const DisplayLine wide = show("abc\u4E00", {4, false, false, 4});
  // "abc" leaves one free cell of four and the ideograph needs two, so it starts the second row.
  ASSERT_EQ(wide.rows.size(), 2u);
  EXPECT_EQ(wide.rows[1], (DisplayRow{3, 4, 3, 2}));
}

struct DocumentLines : ::testing::Test {
  doc::Document document = doc::Document::from_text("int a; /* x\n\te\u0301z\n", doc::LineEnding::Lf, "UTF-8");
  lang::HighlightCache cache;
};

TEST_F(DocumentLines, EntryStatesComeFromTheCache) {
  const lang::LanguageDef& c = lang::language_by_id("c");
  const DisplayLine second = display_line_of(document, cache, c, 1, true, {});
  EXPECT_EQ(second.runs, (std::vector<DisplayRun>{{0, 7, C::Comment}}));
  EXPECT_EQ(cache.entry_states.size(), 2u);
  // With highlighting off the line falls back to plain Text, even though the cache already knows
  // that it starts inside a comment.
  const DisplayLine plain = display_line_of(document, cache, c, 1, false, {});
  EXPECT_EQ(plain.runs, (std::vector<DisplayRun>{{0, 7, C::Text}}));
}

TEST_F(DocumentLines, GridCellsConvertToDocumentColumnsAcrossZeroWidthCharacters) {
  // Line 1: tab (cells 0-3), e (4), combining mark (5), z (6). The document counts e + mark as one column.
  const DisplayLine line = display_line_of(document, cache, lang::language_by_id("text"), 1, false, {});
  EXPECT_EQ(document_column_at_cell(line, document, 1, 2, 4), 2u);
  EXPECT_EQ(document_column_at_cell(line, document, 1, 4, 4), 4u);
  EXPECT_EQ(document_column_at_cell(line, document, 1, 6, 4), 5u);  // z: cell 6, document column 5
  // The line ends at cell 7, which is document column 6; the two cells beyond it are added to give
  // 8.
  EXPECT_EQ(document_column_at_cell(line, document, 1, 9, 4), 8u);  // two cells past the end
  EXPECT_EQ(doc::display_column(document, doc::line_start_char(document, 1) + 3, 4), 5u);
}

TEST_F(DocumentLines, OnlyTheShownPartOfAHugeLineIsRead) {
  doc::Document big = doc::Document::from_text("\"" + std::string(3'000'000, 'x'), doc::LineEnding::Lf, "UTF-8");
  const DisplayLine line = display_line_of(big, cache, lang::language_by_id("c"), 0, true, {});
  EXPECT_TRUE(line.cut);
  // The length still reports the whole line, the quote plus 3,000,000 letters, while the String
  // run below stops at the 20000 shown characters.
  EXPECT_EQ(line.length, 3'000'001u);
  EXPECT_EQ(line.runs.front(), (DisplayRun{0, 20000, C::String}));
}

TEST(ViewOptionsFrom, ColumnModePausesWrapAndSpacingIsClamped) {
  settings::Prefs prefs = settings::default_prefs();
  prefs.appearance.word_wrap = true;
  prefs.appearance.pin_columns = true;
  prefs.appearance.line_spacing = 7.0f;
  ViewOptions o = view_options_from(prefs, true);
  EXPECT_FALSE(o.word_wrap);
  EXPECT_TRUE(o.column_mode);
  EXPECT_FALSE(o.pin_columns);  // no column guide
  EXPECT_EQ(o.line_spacing, 3.0f);
  prefs.appearance.column_guide = 80;
  // NaN fails every comparison, so std::clamp would hand it through; the expected 1.0 depends on a
  // separate check before the clamp.
  prefs.appearance.line_spacing = std::numeric_limits<float>::quiet_NaN();
  o = view_options_from(prefs, false);
  // Column mode only masked the setting in the returned options. The preferences still ask for
  // wrapping, so it comes back once the flag is off.
  EXPECT_TRUE(o.word_wrap);
  EXPECT_TRUE(o.pin_columns);
  EXPECT_EQ(o.column_guide, 80u);
  EXPECT_EQ(o.line_spacing, 1.0f);
}

}  // namespace
}  // namespace penwright::view
