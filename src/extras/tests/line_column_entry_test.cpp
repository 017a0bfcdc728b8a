// Select Range and Set Column Marker entries: number parsing, the messages, and the characters a line
// and grapheme column stand for, checked against Unicode's grapheme break cases.
#include "extras/line_column_entry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <penwright-text/unicode.hpp>

namespace penwright::extras {
namespace {

// Line feed is the line ending here, so a "\n" in the text is one character and offsets can be
// counted by hand. The carriage return test builds its own document.
doc::Document document(std::string_view text) { return doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"); }

// Blanks may surround the number and one plus may lead it. A blank inside, a second sign or a
// minus refuses the entry. The largest 64-bit value is taken and the next one up is refused rather
// than wrapped. U+0661, a digit outside ASCII, is refused too.
TEST(NumberEntry, TakesDigitsWithAnOptionalPlusAndBlanksAround) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"7", 7}, {" 2", 2}, {"+3", 3}, {"\t72  ", 72}, {"0", 0}, {"007", 7},
      {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", std::nullopt},
      {"12345678901234567890", 12345678901234567890u}, {"99999999999999999999", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"-1", std::nullopt}, {"++1", std::nullopt}, {"+-1", std::nullopt}, {"1 2", std::nullopt},
      {"1a", std::nullopt}, {"0x10", std::nullopt}, {"\u0661", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_number_entry(c.text), c.want) << c.text;
}

TEST(NumberEntry, ColumnGuideFromOneToAThousand) {
  EXPECT_EQ(checked_column_guide("1000"), 1000u);
  EXPECT_EQ(checked_column_guide(" 72 "), 72u);
  EXPECT_EQ(checked_column_guide("1"), 1u);
  // Zero, too large, empty, not a number and overflowing share one message, so the caller need not
  // tell a parse failure from a range failure.
  for (const std::string_view bad : {"0", "1001", "", "abc", "99999999999999999999"})
    EXPECT_EQ(checked_column_guide(bad), std::unexpected(std::string("Enter a column from 1 to 1000"))) << bad;
}

TEST(RangeEntry, EveryFieldMustBeANumberFromOne) {
  EXPECT_EQ(checked_range_entry({" 2", "+3", "2", "5"}).value().from_column, 3u);
  // Each bad entry spoils a different field: a zero from line, a negative to column, an empty from
  // column, a letter for the to line.
  for (const RangeEntry& bad : {RangeEntry{"0", "1", "1", "1"}, RangeEntry{"1", "1", "1", "-1"},
                                RangeEntry{"1", "", "1", "1"}, RangeEntry{"1", "1", "x", "1"}})
    EXPECT_EQ(checked_range_entry(bad).error(), "Enter line and column numbers starting at 1");
}

TEST(RangeEntry, LinesAreCheckedAndColumnsClampToTheLineEnd) {
  const doc::Document doc = document("zero\none two\nthree\n\nfive\n\n\n\n\nten");
  ASSERT_EQ(doc::line_count(doc), 10u);
  struct Case {
    const char* name;
    LineColumnRange range;
    std::uint64_t anchor, head;
  } cases[] = {
      {"line 2 columns 3 to 5", {2, 3, 2, 5}, 7, 9},
      {"column past the end", {2, 1, 2, 999}, 5, 12},
      {"last line to its end", {10, 1, 10, 999}, 29, 32},
      {"backward", {5, 1, 2, 1}, 20, 5},
      {"empty line", {4, 7, 4, 7}, 19, 19},
  };
  for (const Case& c : cases) {
    const auto chars = range_chars(doc, c.range);
    ASSERT_TRUE(chars) << c.name;
    EXPECT_EQ(chars->anchor, c.anchor) << c.name;
    EXPECT_EQ(chars->head, c.head) << c.name;
  }
  EXPECT_EQ(range_chars(doc, {1, 1, 11, 1}).error(), "The range is outside the document");
  EXPECT_EQ(range_chars(doc, {11, 1, 1, 1}).error(), "The range is outside the document");
}

TEST(RangeEntry, ACrLfLineEndsBeforeItsCarriageReturn) {
  const doc::Document doc = doc::Document::from_text("ab\r\ncd\r\n", doc::LineEnding::Crlf, "UTF-8");
  EXPECT_EQ(line_column_char(doc, 1, 99), 2u);
  EXPECT_EQ(line_column_char(doc, 2, 2), 5u);
  EXPECT_EQ(line_column_char(doc, 3, 5), 8u);
}

// Each case of the file on a line of its own: column k is at the k-th break the file gives (the first
// at the line's start), and any column past the last break at the line's end.
TEST(RangeEntry, ColumnsFollowUnicodeGraphemeBreakTest) {
  std::ifstream file(PENWRIGHT_UNICODE_DATA_DIR "/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(file);
  std::string text;
  std::vector<std::vector<std::uint64_t>> breaks;
  for (std::string line; std::getline(file, line);) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream tokens(line);
    std::string utf8;
    std::vector<std::uint64_t> at;
    std::uint64_t chars = 0;
    bool line_break = false;
    for (std::string token; tokens >> token;) {
      // The division sign marks a break and the multiplication sign none. "÷ 0020 × 0308 ÷ 0020 ÷"
      // records 0, 2 and 3: the starts of two graphemes, then the end of the text.
      if (token == "\u00f7") {
        at.push_back(chars);
      } else if (token != "\u00d7") {
        const auto c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
        line_break |= c == U'\r' || c == U'\n';
        text::append_utf8(utf8, c);
        ++chars;
      }
    }
    // A case holding CR or LF would spread over several document lines, and index i would no
    // longer name the same case in the text and in breaks.
    if (line_break) continue;
    text += utf8 + "\n";
    breaks.push_back(std::move(at));
  }
  // Guards against a data file that parses to little or nothing, which would let the loop below
  // pass without checking anything.
  ASSERT_GT(breaks.size(), 400u);
  const doc::Document doc = document(text);
  for (std::uint64_t i = 0; i < breaks.size(); ++i) {
    // line_start_char counts lines from 0, line_column_char from 1, hence i here and i + 1 below.
    const std::uint64_t start = doc::line_start_char(doc, i);
    for (std::uint64_t k = 1; k <= breaks[i].size(); ++k)
      ASSERT_EQ(line_column_char(doc, i + 1, k), start + breaks[i][k - 1]) << "line " << i + 1 << " column " << k;
    // With breaks 0, 2 and 3, column 3 is already the line's end, and column 4 must stay there.
    EXPECT_EQ(line_column_char(doc, i + 1, breaks[i].size() + 1), start + breaks[i].back()) << "line " << i + 1;
  }
}

}  // namespace
}  // namespace penwright::extras
