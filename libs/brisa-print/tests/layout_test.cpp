// The print layout: geometry, line cutting, wrapping, form feeds and page selection.
#include "brisa-print/layout.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brisa::print {
namespace {

std::vector<std::string> lines_of(const PrintLayout& layout) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < layout.lines.size(); ++i) lines.emplace_back(layout.line(i));
  return lines;
}

std::vector<std::string> lay_out(std::string_view text, PageSettings page = {}, float size = 10.0f, std::size_t tab = 4) {
  return lines_of(lay_out_pages(text, page, size, tab, std::nullopt));
}

TEST(PageGeometry, PaperMarginAndFontSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    PageSettings page;
    float size;
    std::size_t columns;
    std::size_t rows;
    float margin;
  };
  const Case cases[] = {
      {{}, 10.0f, 84, 61, 42.519684f},
      {{.header = false}, 10.0f, 84, 63, 42.519684f},
      {{.paper = Paper::Letter}, 10.0f, 87, 56, 42.519684f},
      {{.paper = Paper::Legal}, 10.0f, 87, 74, 42.519684f},
      {{}, 48.0f, 17, 11, 42.519684f},
      {{}, 100.0f, 17, 11, 42.519684f},  // clamped to 48 pt
      {{.margin_mm = 500.0f}, 48.0f, 10, 5, 595.0f / 3.0f},
      {{.margin_mm = -3.0f}, 10.0f, 99, 68, 0.0f},
      {{.margin_mm = nan}, 10.0f, 99, 68, 0.0f},
      {{}, nan, 84, 61, 42.519684f},  // a NaN size counts as 10 pt
  };
  for (const Case& c : cases) {
    const PageGeometry g = page_geometry(c.page, c.size);
    EXPECT_EQ(g.columns, c.columns) << c.page.margin_mm << " " << c.size;
    EXPECT_EQ(g.rows, c.rows) << c.page.margin_mm << " " << c.size;
    EXPECT_FLOAT_EQ(g.margin, c.margin);
    EXPECT_FALSE(std::isnan(g.font_size));
  }
  const PageGeometry landscape = page_geometry({.landscape = true}, 10.0f);
  EXPECT_EQ(landscape.width, 842.0f);
  EXPECT_EQ(landscape.height, 595.0f);
}

TEST(PrintLayout, LinesEndsAndNumbers) {
  const PageSettings numbered{.line_numbers = true};
  struct Case {
    std::string text;
    PageSettings page;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}, {""}},
      {"", numbered, {"1  "}},
      {"a\nb\n", {}, {"a", "b"}},
      {"a\nb", {}, {"a", "b"}},
      {"a\nb\n", numbered, {"1  a", "2  b"}},
      {"a\n\nb", numbered, {"1  a", "2  ", "3  b"}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", numbered, {"1  1", "2  2", "3  3", "4  4", "5  5", "6  6", "7  7", "8  8", "9  9"}},
      // Lines end as the document ends them: CR LF, LF or a lone CR.
      {"a\rb\rc", numbered, {"1  a", "2  b", "3  c"}},
      {"a\r\nb\r\n", {}, {"a", "b"}},
      {"a\r\r\n", {}, {"a", ""}},
      {"a\tb", {}, {"a   b"}},
      {"ab\tc\t", {}, {"ab  c   "}},
      {"\xCE\xA9\tb", {}, {"\xCE\xA9  b"}},  // the reference "&#937;" takes six columns
  };
  for (const Case& c : cases) EXPECT_EQ(lay_out(c.text, c.page), c.lines) << c.text;
  EXPECT_EQ(lay_out("a\tb", {}, 10.0f, 0), std::vector<std::string>{"a b"});
}

TEST(PrintLayout, WrapsByEscapedWidth) {
  std::string text(200, 'x');
  text = "1\n" + text + "\n3\n4\n5";
  const auto lines = lay_out(text, {.line_numbers = true});
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "2  " + std::string(81, 'x'));
  EXPECT_EQ(lines[2], "   " + std::string(81, 'x'));
  EXPECT_EQ(lines[3], "   " + std::string(38, 'x'));

  // 84 columns: fourteen CJK characters of six columns each ("&#20013;" is eight) fill a row.
  std::string cjk;
  for (int i = 0; i < 30; ++i) cjk += "\xE4\xB8\xAD";  // U+4E2D, "&#20013;"
  const auto wrapped = lay_out(cjk);
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(wrapped[0].size(), 10u * 3);  // 10 × 8 = 80 columns; an 11th would overflow
  EXPECT_EQ(wrapped[2].size(), 10u * 3);

  // A reference wider than the wrap width stands alone; 500 mm and 48 pt give the floor of 10 columns.
  const auto narrow = lay_out("ab\xF0\x9F\x98\x80" "cd", {.margin_mm = 500.0f}, 48.0f);  // U+1F600, "&#128512;" is 9
  EXPECT_EQ(narrow, (std::vector<std::string>{"ab", "\xF0\x9F\x98\x80" "c", "d"}));
  const auto tiny = lay_out("x\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {.margin_mm = 500.0f, .line_numbers = true}, 48.0f);
  EXPECT_EQ(tiny, (std::vector<std::string>{"1  x", "   \xF0\x9F\x98\x80", "   \xF0\x9F\x98\x80"}));
}

TEST(PrintLayout, LineNumbersOnALongText) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::string(30, 'y') + "\n";
  const PrintLayout big = lay_out_pages(text, {.line_numbers = true}, 48.0f, 4, std::nullopt);
  EXPECT_EQ(big.line(0), "   1  " + std::string(11, 'y'));  // 17 columns less a 6-column prefix
  const PrintLayout squeezed = lay_out_pages(text, {.margin_mm = 500.0f, .line_numbers = true}, 48.0f, 4, std::nullopt);
  EXPECT_EQ(squeezed.line(0), "   1  " + std::string(8, 'y'));  // the wrap width raised from 4 to 8
}

TEST(PrintLayout, FormFeedsStartPages) {
  const PageSettings page{.margin_mm = 500.0f};  // 5 rows at 48 pt with the header
  ASSERT_EQ(page_geometry(page, 48.0f).rows, 5u);
  auto run = [&](std::string_view text) { return lay_out(text, page, 48.0f); };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(run("\fa\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(run("1\n2\n3\n4\n5\n\fx"), (Lines{"1", "2", "3", "4", "5", "x"}));
  EXPECT_EQ(run("a\n\fb"), (Lines{"a", "", "", "", "", "b"}));
  // A piece holding only a form feed adds an empty line, removed again when it is the last.
  EXPECT_EQ(run("a\n\f\nb"), (Lines{"a", "", "", "", "", "", "b"}));
  EXPECT_EQ(run("a\n\f"), (Lines{"a", "", "", "", ""}));
}

TEST(PrintLayout, PageRangeSelection) {
  std::string ten_pages;
  for (int i = 0; i < 610; ++i) ten_pages += "l\n";
  std::string four_pages;
  for (int i = 0; i < 244; ++i) four_pages += "l\n";
  struct Case {
    const std::string* text;
    std::optional<PageRange> range;
    std::size_t first, last;
  };
  const Case cases[] = {
      {&ten_pages, std::nullopt, 1, 10}, {&ten_pages, PageRange{0, 0}, 1, 1}, {&ten_pages, PageRange{5, 2}, 5, 5},
      {&four_pages, PageRange{3, 99}, 3, 4}, {&four_pages, PageRange{9, 9}, 4, 4}, {&ten_pages, PageRange{3, 4}, 3, 4},
  };
  for (const Case& c : cases) {
    const PrintLayout layout = lay_out_pages(*c.text, {}, 10.0f, 4, c.range);
    EXPECT_EQ(layout.first_page, c.first);
    EXPECT_EQ(layout.last_page, c.last);
  }
  EXPECT_EQ(lay_out_pages(ten_pages, {}, 10.0f, 4, std::nullopt).total_pages, 10u);
}

}  // namespace
}  // namespace brisa::print
