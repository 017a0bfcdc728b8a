// Galleys: rows, wrapping, row limits, colours, caret rectangles and point-to-character hit testing.
#include "brisa-ui/galley.hpp"
#include "brisa-ui/headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace brisa::ui {
namespace {

class GalleyTest : public testing::Test {
protected:
  HeadlessDriver driver;
  ImFont& font = driver.font();
  // The built-in font is monospaced: every character has this advance at size 13.
  float w = font.GetCharAdvance('M');
};

TEST_F(GalleyTest, RowsAndGlyphPositions) {
  const Galley g = layout_galley(font, 13, "ab\ncé€\n", 0xFFFFFFFF);
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(g.char_count, 7u);
  EXPECT_EQ(g.rows[0].first_char, 0u);
  EXPECT_EQ(g.rows[0].end_char, 3u);
  EXPECT_TRUE(g.rows[0].ends_with_newline);
  ASSERT_EQ(g.rows[1].glyphs.size(), 3u);
  EXPECT_EQ(g.rows[1].glyphs[2].c, U'€');
  EXPECT_EQ(g.rows[1].glyphs[2].char_index, 5u);
  EXPECT_FLOAT_EQ(g.rows[1].glyphs[2].x, 2 * w);
  EXPECT_FLOAT_EQ(g.rows[1].y, 13);
  EXPECT_TRUE(g.rows[2].glyphs.empty());  // the empty row after the last line feed
  EXPECT_FLOAT_EQ(g.width, 3 * w);
  EXPECT_FLOAT_EQ(g.height, 39);
  EXPECT_EQ(layout_galley(font, 13, "", 0).rows.size(), 1u);
}

TEST_F(GalleyTest, LabelWidthsAreTheLaidOutWidthsPlusThePadding) {
  const std::vector<std::string> labels{"Edit", "", "ab\ncdef", "é€"};
  const std::vector<float> widths = measure_label_widths(labels, font, 26, 8);
  ASSERT_EQ(widths.size(), labels.size());
  EXPECT_FLOAT_EQ(widths[0], 8 * w + 8);  // twice as wide at twice the size
  EXPECT_FLOAT_EQ(widths[1], 8);
  EXPECT_FLOAT_EQ(widths[2], 8 * w + 8);  // the widest row
  EXPECT_FLOAT_EQ(widths[3], 4 * w + 8);  // characters, not bytes
  EXPECT_TRUE(measure_label_widths({}, font, 13, 8).empty());
}

TEST_F(GalleyTest, ScaledToTheRequestedSize) {
  const Galley g = layout_galley(font, 26, "ab", 0);
  EXPECT_FLOAT_EQ(g.rows[0].glyphs[1].x, w * 26 / font.FontSize);
  EXPECT_FLOAT_EQ(g.height, 26);
}

TEST_F(GalleyTest, WrapsAfterTheLastBlankOrInsideALongWord) {
  // Room for 6 characters per row.
  const Galley g = layout_galley(font, 13, "one two threefour", 0, {}, 6 * w + 0.5f);
  ASSERT_EQ(g.rows.size(), 4u);
  EXPECT_EQ(g.rows[0].first_char, 0u);
  EXPECT_EQ(g.rows[0].end_char, 4u);   // "one " keeps its blank
  EXPECT_EQ(g.rows[1].end_char, 8u);   // "two "
  EXPECT_EQ(g.rows[2].end_char, 14u);  // "threef": no blank, broken where it overflows
  EXPECT_EQ(g.rows[3].end_char, 17u);
  EXPECT_FLOAT_EQ(g.rows[1].glyphs[0].x, 0);
  // A row too narrow for one glyph still holds one.
  EXPECT_EQ(layout_galley(font, 13, "ab", 0, {}, 1).rows.size(), 2u);
}

TEST_F(GalleyTest, ColourRuns) {
  const ColourRun runs[] = {{1, 3, 0xFF0000FF}, {4, 5, 0xFF00FF00}};
  const Galley g = layout_galley(font, 13, "abcdef", 0xFFFFFFFF, runs);
  std::vector<std::uint32_t> colours;
  for (const GalleyGlyph& glyph : g.rows[0].glyphs) colours.push_back(glyph.colour);
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFF00FF00, 0xFFFFFFFF}));
}

TEST_F(GalleyTest, CaretRectangles) {
  const Galley g = layout_galley(font, 13, "ab\ncd efgh", 0, {}, 5 * w + 0.5f);
  // Rows: "ab\n", "cd ", "efgh".
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(caret_rect(g, 0), (Rect{0, 0, 1, 13}));
  EXPECT_EQ(caret_rect(g, 2), (Rect{2 * w, 0, 2 * w + 1, 13}));  // before the line feed
  EXPECT_EQ(caret_rect(g, 3), (Rect{0, 13, 1, 26}));
  EXPECT_EQ(caret_rect(g, 6), (Rect{0, 26, 1, 39}));  // at a wrap: the start of the next row
  EXPECT_EQ(caret_rect(g, 10, 2), (Rect{4 * w, 26, 4 * w + 2, 39}));
  EXPECT_EQ(caret_rect(g, 99), caret_rect(g, 10));
}

TEST_F(GalleyTest, PointToCharacter) {
  const Galley g = layout_galley(font, 13, "ab\ncd efgh", 0, {}, 5 * w + 0.5f);
  struct Case {
    float x, y;
    std::uint32_t expected;
  } cases[] = {
      {0, 0, 0},                 // left edge
      {w * 0.4f, 5, 0},          // left half of "a"
      {w * 0.6f, 5, 1},          // right half of "a": after it
      {50 * w, 5, 2},            // past the row's end: before the line feed
      {-10, -10, 0},             // above and left of the text
      {w * 1.6f, 14, 5},         // second row, after "d" (before the blank)
      {50 * w, 14, 5},           // past a wrapped row: before its last glyph, not at the next row
      {50 * w, 30, 10},          // past the last row: the text's end
      {w * 1.2f, 500, 7},        // below the text: the last row
  };
  for (const Case& c : cases) EXPECT_EQ(char_at_point(g, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(GalleyTest, PaintsVisibleGlyphsOnly) {
  const Galley g = layout_galley(font, 13, "a b", 0xFFFFFFFF);
  int vertices = 0;
  driver.frame({}, [&](Ui&) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const int before = list->VtxBuffer.Size;
    paint_galley(*list, font, 10, 10, g);
    vertices = list->VtxBuffer.Size - before;
  });
  EXPECT_EQ(vertices, 8);  // two quads; the blank draws nothing
}

// Styled galleys: runs keep their own size and colour and wrap as one paragraph.
TEST_F(GalleyTest, StyledRunsWrapAcrossRunsAndKeepTheirStyle) {
  const StyledRun runs[] = {{"ab ", &font, 13, 1, 0}, {"cd ef", &font, 26, 2, 3}};
  const StyledGalley one = layout_styled_galley(runs);
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_FLOAT_EQ(one.rows[0].height, 26);
  EXPECT_EQ(one.rows[0].glyphs[3].run, 1u);
  EXPECT_FLOAT_EQ(one.rows[0].glyphs[3].x, 3 * w);
  EXPECT_FLOAT_EQ(one.width, 3 * w + 5 * 2 * w);
  EXPECT_EQ(one.styles[1].background, 3u);

  const StyledGalley wrapped = layout_styled_galley(runs, 3 * w + 3 * 2 * w);
  ASSERT_EQ(wrapped.rows.size(), 2u);  // "ab cd" and "ef": the break falls on the blank inside the second run
  EXPECT_EQ(wrapped.rows[0].glyphs.size(), 5u);
  EXPECT_EQ(wrapped.rows[1].glyphs[0].c, U'e');
  EXPECT_FLOAT_EQ(wrapped.rows[1].glyphs[0].x, 0);
  EXPECT_FLOAT_EQ(wrapped.height, 52);
  EXPECT_EQ(layout_styled_galley({}).rows.size(), 1u);
}

std::u32string row_text(const GalleyRow& row) {
  std::u32string out;
  for (const GalleyGlyph& g : row.glyphs) out += g.c;
  return out;
}

TEST_F(GalleyTest, ARowLimitCutsTheLastRowAnywhereAndEndsItWithTheMark) {
  struct Case {
    std::string_view text;
    float wrap;  // in character widths
    std::uint32_t max_rows;
    std::vector<std::u32string> rows;
    bool overflowed;
  };
  const Case cases[] = {
      // The wrapped rest of the line runs on in the last row, cut at a letter, not after "hello ".
      {"hello world again", 8, 1, {U"hello w\u2026"}, true},
      {"hello world again", 8, 2, {U"hello ", U"world a\u2026"}, true},
      // A line feed ends what the last row takes in.
      {"ab\ncd\nef", 0, 2, {U"ab", U"cd\u2026"}, true},
      {"ab\ncd", 0, 2, {U"ab", U"cd"}, false},
      // Too narrow for any character: the mark alone.
      {"abc def", 1, 1, {U"\u2026"}, true},
      {"a", 0.5f, 1, {U"\u2026"}, true},
  };
  for (const Case& c : cases) {
    const Galley g = layout_galley(font, 13, c.text, 0xFF0000FF, {}, c.wrap * w, c.max_rows);
    ASSERT_EQ(g.rows.size(), c.rows.size()) << c.text;
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row_text(g.rows[r]), c.rows[r]) << c.text << " " << r;
    EXPECT_EQ(g.overflowed, c.overflowed) << c.text;
    EXPECT_FLOAT_EQ(g.height, 13 * static_cast<float>(c.rows.size())) << c.text;
    if (c.wrap > 1) {
      EXPECT_LE(g.width, c.wrap * w + 0.01f) << c.text;
    }
    EXPECT_EQ(g.rows.back().glyphs.back().colour, 0xFF0000FFu) << c.text;
  }
}

}  // namespace
}  // namespace brisa::ui
