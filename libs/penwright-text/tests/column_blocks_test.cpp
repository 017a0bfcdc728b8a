// Display columns, cutting a line at a column, and the block edits with their errors.
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/column.hpp"

namespace {

using namespace penwright::text;

// Reads `0041` as a range of one and `1F600..1F64F` as both its ends, inclusive.
std::pair<char32_t, char32_t> code_range(const std::string& field) {
  const auto dots = field.find("..");
  const auto first = static_cast<char32_t>(std::stoul(field.substr(0, dots), nullptr, 16));
  return {first, dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(field.substr(dots + 2), nullptr, 16))};
}

// Code ranges and values of a UCD file's "range ; value" lines, comments dropped.
std::map<char32_t, std::string> read_property(const std::string& path, std::string_view only = {}) {
  std::map<char32_t, std::string> values;
  std::ifstream in(path);
  // The function returns a value, so an ASSERT, which returns nothing, cannot be used. The
  // caller's size checks stop the test when the map is empty.
  EXPECT_TRUE(in) << path;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string value = line.substr(semi + 1);
    value.erase(0, value.find_first_not_of(' '));
    // For an empty value the search gives npos, and adding one wraps to 0, so the erase has
    // nothing to remove and does not throw.
    value.erase(value.find_last_not_of(' ') + 1);
    if (!only.empty() && value != only) continue;
    // The range ends at a blank or directly at the semicolon, whichever comes first.
    const auto [first, last] = code_range(line.substr(0, line.find_first_of(" ;")));
    for (char32_t c = first; c <= last; ++c) values[c] = value;
  }
  return values;
}

TEST(ColumnWidth, FollowsEastAsianWidthAndEmojiPresentation) {
  const std::string dir = PENWRIGHT_UNICODE_DATA;
  const auto east_asian = read_property(dir + "/EastAsianWidth.txt");
  const auto emoji = read_property(dir + "/emoji/emoji-data.txt", "Emoji_Presentation");
  // Unlisted code points are skipped below, so with an empty or cut-off table the loop would pass
  // while checking nothing. These floors prevent that.
  ASSERT_GT(east_asian.size(), 200'000u);
  ASSERT_GT(emoji.size(), 1000u);
  std::size_t wide = 0;
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto ea = east_asian.find(c);
    if (ea == east_asian.end() && !emoji.contains(c)) continue;  // unlisted: no width of its own here
    std::uint64_t expected = 1;
    // Wide, Fullwidth and default emoji presentation each give two columns. The two lines after
    // this override it, so they must come later.
    if ((ea != east_asian.end() && (ea->second == "W" || ea->second == "F")) || emoji.contains(c)) expected = 2;
    // Regional indicators have emoji presentation but take one column each, so a flag made of two
    // of them takes two in all.
    if (c >= 0x1F1E6 && c <= 0x1F1FF) expected = 1;
    if (c == 0x17D8) expected = 3;
    wide += expected == 2;
    ASSERT_EQ(char_display_width(c, 0, 4), expected) << std::hex << static_cast<unsigned>(c);
  }
  // Makes sure the two-column branch was really exercised, not only the default of one.
  EXPECT_GT(wide, 90'000u);
  // The fixed rows: tabs to the next stop (0 as 1), controls none, combining marks and joiners one.
  struct Case {
    char32_t c;
    std::uint64_t column, tab, width;
  };
  // A tab at column 5 with width 4 runs to the stop at 8, so it takes 3. With tab width 0 each
  // column is a stop, and the tab at column 7 takes 1.
  for (const Case& k : {Case{U'\t', 0, 4, 4}, Case{U'\t', 5, 4, 3}, Case{U'\t', 7, 0, 1}, Case{U'\a', 0, 4, 0},
                        Case{0x7F, 0, 4, 0}, Case{0x9F, 0, 4, 0}, Case{U'~', 0, 4, 1}, Case{0x301, 0, 4, 1},
                        Case{0x200D, 0, 4, 1}, Case{0xFE0F, 0, 4, 1}, Case{0xE9, 0, 4, 1}})
    EXPECT_EQ(char_display_width(k.c, k.column, k.tab), k.width) << std::hex << static_cast<unsigned>(k.c);
}

TEST(ColumnSlice, StraddlingCharactersBecomeBlanksOnBothSides) {
  struct Case {
    std::string_view line;
    std::uint64_t column, tab;
    LineSlice expected;
  };
  // In the first case the tab covers columns 1 to 3. A cut at 2 leaves one of its blanks on the
  // left and two on the right. `reached` is the column where the left part ends: cutting `abc` at
  // 5 gives 3, since the slice adds no padding of its own.
  const Case cases[] = {
      {"a\tb", 2, 4, {"a ", "  b", 2}},
      {"abc\xe6\xbc\xa2z", 4, 4, {"abc ", " z", 4}},  // a wide character at columns 3 to 4
      {"abc", 5, 4, {"abc", "", 3}},
      {"abc", 0, 4, {"", "abc", 0}},
      {"e\xcc\x81x", 2, 4, {"e\xcc\x81", "x", 2}},  // a combining accent takes a column of its own
      {"\a\ax", 0, 4, {"", "\a\ax", 0}},
      {"\a\ax", 1, 4, {"\a\ax", "", 1}},  // the controls take none
      {"\t\t\t", 3, 0, {"\t\t\t", "", 3}},  // tab width 0 counts as 1
      {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa|", 2, 4, {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "|", 2}},
      {"\xf0\x9f\x98\x80x", 1, 4, {" ", " x", 1}},  // an emoji takes two
  };
  for (const Case& c : cases) {
    const LineSlice s = slice_line_columns(c.line, c.column, c.tab);
    EXPECT_EQ(std::tie(s.left, s.right, s.reached), std::tie(c.expected.left, c.expected.right, c.expected.reached))
        << c.line << " at " << c.column;
  }
}

using Result = std::expected<std::string, ColumnError>;

// Converts to `Result`, so one table can hold texts and errors in the same column.
Result range(std::string message) { return std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, std::move(message)}); }

TEST(ColumnEdits, FillInsertDeleteAndJustify) {
  struct Case {
    const char* name;
    Result actual, expected;
  };
  // A block is first row, last row, start column, end column, counted from 0, with the last row
  // included and the end column not: {0, 2, 3, 5} replaces d and e of `abcdef`. Messages count
  // rows from 1, so rows 2 to 4 are reported as 3..5. A final line break adds an empty row that
  // these edits may touch. For fill and delete, an end column before the start is an error and is
  // reported ahead of bad rows; justify returns the text unchanged.
  const Case cases[] = {
      {"fill pads short rows and drops the block", fill_columns("abcdef\nab\nabcd\n", {0, 2, 3, 5}, "XY", 4),
       "abcXYf\nab XY\nabcXY\n"},
      {"fill of a straddled tab", fill_columns("a\tbc", {0, 0, 2, 5}, "-", 4), "a -c"},
      {"insert on the added row", insert_columns("a\nb\n", 0, 2, 0, "x", 4), "xa\nxb\nx"},
      {"insert past the end pads", insert_columns("ab\r\ncd", 0, 1, 4, "|", 4), "ab  |\r\ncd  |"},
      {"insert keeps CR and CR LF", insert_columns("a\rb\r\nc", 0, 2, 1, "-", 4), "a-\rb-\r\nc-"},
      {"insert into the empty text", insert_columns("", 0, 0, 2, "x", 4), "  x"},
      {"delete adds no blanks", delete_columns("abcdef\nab\nabcd", {0, 2, 3, 5}, 4), "abcf\nab\nabc"},
      {"delete inside a tab leaves its blanks", delete_columns("\tx", {0, 0, 1, 2}, 4), "   x"},
      {"delete on rows 1 to 1 only", delete_columns("abc\nabc\nabc", {1, 1, 0, 1}, 4), "abc\nbc\nabc"},
      {"delete counts tab stops from the block's start", delete_columns("xab\tc", {0, 0, 1, 4}, 4), "x c"},
      {"center, something after", justify_columns("xab     |", {0, 0, 1, 8}, JustifyMode::Center, 4), "x  ab   |"},
      {"center, nothing after", justify_columns("xab", {0, 0, 1, 8}, JustifyMode::Center, 4), "x  ab"},
      {"right trims blanks only", justify_columns("[ x   ]\n[\tx ]", {0, 1, 1, 6}, JustifyMode::Right, 4),
       "[    x]\n[\tx ]"},
      {"left, a row before the block stays", justify_columns("ab\n    x    |z", {0, 1, 3, 9}, JustifyMode::Left, 4),
       "ab\n   x     |z"},
      {"justify a block ending before it starts", justify_columns("a b c", {0, 0, 4, 1}, JustifyMode::Right, 4),
       "a b c"},
      {"end before start, even out of range", fill_columns("a", {4, 9, 5, 2}, "x", 4),
       range("the block ends before it starts")},
      {"delete, end before start", delete_columns("a", {0, 0, 5, 2}, 4), range("the block ends before it starts")},
      {"rows past the end", insert_columns("a\nb\nc", 2, 4, 0, "x", 4), range("rows 3..5 with 3 rows")},
      {"rows past the added row", fill_columns("a\nb\n", {0, 3, 0, 1}, "x", 4), range("rows 1..4 with 3 rows")},
      {"first after last", justify_columns("a\nb", {1, 0, 0, 1}, JustifyMode::Left, 4), range("rows 2..1 with 2 rows")},
  };
  // Two of the less obvious rows: deleting 1 to 4 of `xab<tab>c` measures from a, so the tab
  // covers block columns 2 and 3, and the cut at 3 leaves one blank, giving `x c`. Centring `ab`
  // in seven columns leaves five spare, two in front and three behind; the ones behind are left
  // out when nothing follows.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(ColumnEdits, ResultsAbove2GiBAreRefusedBeforeAnythingIsAllocated) {
  // The text is only 100,000 bytes; its line breaks make 100,001 empty rows.
  const std::string text(100'000, '\n');
  const auto too_large = range("the result would be larger than 2 GiB");
  // 100,001 rows padded to column 30,000: 3 GB.
  EXPECT_EQ(insert_columns(text, 0, 100'000, 30'000, "x", 4), too_large);
  // Each row would be 30,000 blanks and one x, well above the limit of 2,147,483,648 bytes over
  // all rows.
  EXPECT_EQ(fill_columns(text, {0, 100'000, 30'000, 30'001}, "x", 4), too_large);
  // The rows are empty, yet a block 30,000 columns wide over all of them is refused as well.
  EXPECT_EQ(justify_columns(text, {0, 100'000, 0, 30'000}, JustifyMode::Right, 4), too_large);
}

TEST(ColumnCells, CellsAreUnpaddedAndTheAddedRowDoesNotCount) {
  using Cells = std::expected<std::vector<std::string>, ColumnError>;
  // `ab` gives `b` without padding. In the third row both blanks come from the tab. In the fourth,
  // the block cuts through two wide characters, at columns 0 to 1 and 2 to 3, and each leaves one
  // blank.
  EXPECT_EQ(cut_columns("abcdef\nab\n\tz\r\n\xe6\xbc\xa2\xe5\xad\x97!", {0, 3, 1, 3}, 4),
            (Cells{std::vector<std::string>{"bc", "b", "  ", "  "}}));
  EXPECT_EQ(cut_columns("abc\nabc", {1, 1, 0, 2}, 4), (Cells{std::vector<std::string>{"ab"}}));
  // A block that ends before it starts gives an empty cell here, where fill and delete report an
  // error.
  EXPECT_EQ(cut_columns("abc", {0, 0, 2, 1}, 4), (Cells{std::vector<std::string>{""}}));  // no width
  EXPECT_EQ(cut_columns("a\nb\n", {0, 3, 0, 1}, 4), std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "row 4 is past the end"}));
  // The text has two rows for this function, while the edits count the empty one after the final
  // line break as a third.
  EXPECT_EQ(cut_columns("a\nb\n", {0, 2, 0, 1}, 4), std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "row 3 is past the end"}));
  // Row index 3 is also past the end, but the wrong order is what gets reported.
  EXPECT_EQ(cut_columns("a\nb\n", {3, 1, 0, 1}, 4),
            std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "the first row is after the last"}));
}

TEST(ColumnErrors, TheirTexts) {
  EXPECT_EQ((ColumnError{ColumnError::Kind::InvalidRange, "rows 4..9 with 6 rows"}.text()),
            "Invalid range: rows 4..9 with 6 rows");
  EXPECT_EQ((ColumnError{ColumnError::Kind::InvalidWidths, "every field needs a positive width"}.text()),
            "Invalid widths: every field needs a positive width");
  // This kind has a fixed sentence, with neither a prefix nor a detail text.
  EXPECT_EQ((ColumnError{ColumnError::Kind::NoNumbers, {}}.text()), "The selection contains no numbers");
}

}  // namespace
