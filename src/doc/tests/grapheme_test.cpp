// Grapheme clusters and display columns, checked against Unicode's own test and data files.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <utf8proc.h>

#include "doc/columns.hpp"
#include "doc/grapheme.hpp"
#include "lf_document.hpp"

namespace penwright::doc {
namespace {

// Tests clusters, caret steps and display columns in two ways: small documents traced by hand, and
// sweeps over Unicode's data files under a directory fixed at build time. For the sweeps,
// data_lines strips comments and blank lines, the test parses what remains, and utf8_of turns code
// points into the bytes handed to the functions. The segmentation and width sweeps end by
// requiring a minimum number of checked cases, so a file that yields nothing cannot pass
// unnoticed.
const std::string unicode_dir = PENWRIGHT_UNICODE_DATA_DIR;

std::string utf8_of(char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  // The encoder adds no terminating zero, so the length has to come from the byte count it
  // returned.
  return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
}

std::vector<std::string> data_lines(const std::string& path) {
  std::ifstream in(path);
  // An ASSERT cannot be used in a function that returns a value. An unreadable file records a
  // failure here and then gives an empty list.
  EXPECT_TRUE(in) << "cannot read " << path << " (Debian's unicode-data package)";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

using test::doc_of;

// The chars are a, e, U+0301 and b, and the mark joins the e. Clusters therefore start at 0, 1 and
// 3, and the list closes with the line's end, 4.
TEST(Graphemes, BoundariesAndCaretStopsInALine) {
  Document doc = doc_of("ae\u0301b");
  EXPECT_EQ(line_grapheme_starts(doc, 0), (std::vector<std::uint64_t>{0, 1, 3, 4}));
  EXPECT_EQ(next_grapheme_boundary(doc, 1), 3u);
  EXPECT_EQ(next_grapheme_boundary(doc, 2), 3u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 3), 1u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 2), 1u);
  EXPECT_EQ(grapheme_column(doc, 0), 1u);
  // Grapheme columns count from 1, and a position inside a cluster counts as being after it: char
  // 2 gives the same column as char 3.
  EXPECT_EQ(grapheme_column(doc, 2), 3u);
  EXPECT_EQ(grapheme_column(doc, 3), 3u);
  EXPECT_EQ(grapheme_column(doc, 4), 4u);
  EXPECT_EQ(next_grapheme_boundary(doc, 4), 4u);
  EXPECT_EQ(next_grapheme_boundary(doc, 99), 4u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 0), 0u);
  // An empty line still has one caret stop, since its start and end are the same entry.
  EXPECT_EQ(line_grapheme_starts(doc_of(""), 0), (std::vector<std::uint64_t>{0}));
}

// The chars are a 0, CR 1, LF 2, b 3, LF 4, LF 5 and c 6. From 1 or 2 the caret goes on to 3,
// never resting between CR and LF.
TEST(Graphemes, CaretStepsOverWholeTerminators) {
  Document doc = doc_of("a\r\nb\n\nc");
  EXPECT_EQ(next_grapheme_boundary(doc, 1), 3u);
  EXPECT_EQ(next_grapheme_boundary(doc, 2), 3u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 3), 1u);
  EXPECT_EQ(next_grapheme_boundary(doc, 4), 5u);
  EXPECT_EQ(next_grapheme_boundary(doc, 5), 6u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 6), 5u);
  EXPECT_EQ(prev_grapheme_boundary(doc, 5), 4u);
  EXPECT_EQ(grapheme_column(doc, 2), 3u);  // inside the terminator: after the content's clusters
  EXPECT_EQ(display_column(doc, 2, 4), 1u);
  // Position 99 is clamped to the end of the last line, whose only char is c.
  EXPECT_EQ(display_column(doc, 99, 4), 1u);
}

// Display columns count from 0, and a tab runs to the next multiple of the tab size. In "x\tx" it
// starts at column 1 and ends at 4 for size 4 or at 8 for size 8, which puts the end of the line
// at 5 or 9.
TEST(Graphemes, DisplayColumnsWithTabs) {
  Document doc = doc_of("\tx\nx\tx\n\t\t");
  std::uint64_t l1 = line_start_char(doc, 1), l2 = line_start_char(doc, 2);
  EXPECT_EQ(display_column(doc, 1, 4), 4u);
  EXPECT_EQ(display_column(doc, 2, 4), 5u);
  EXPECT_EQ(display_column(doc, l1 + 1, 4), 1u);
  EXPECT_EQ(display_column(doc, l1 + 2, 4), 4u);
  EXPECT_EQ(display_column(doc, l1 + 3, 4), 5u);
  // A tab size of 0 behaves like 1, so two tabs take two columns.
  EXPECT_EQ(display_column(doc, l2 + 2, 0), 2u);
  EXPECT_EQ(display_column(doc, l2 + 2, 1), 2u);
  EXPECT_EQ(display_column(doc, l1 + 3, 8), 9u);
  // The last argument is the column where the text starts: from 2 the tab takes two columns to
  // reach 4, and "ab" adds two more.
  EXPECT_EQ(text_display_width("\tab", 4, 2), 4u);
  EXPECT_EQ(text_display_width("", 4, 3), 0u);
}

// A column exactly halfway across a character goes to its left edge: column 1 of the two-column
// ideograph gives char 0, and column 2 of the four-column tab stays before the tab.
TEST(Graphemes, CharAtDisplayColumnLandsOnTheNearerEdge) {
  Document doc = doc_of("\u4e00x\n\tb");
  EXPECT_EQ(char_at_display_column(doc, 0, 0, 4), 0u);
  EXPECT_EQ(char_at_display_column(doc, 0, 1, 4), 0u);
  EXPECT_EQ(char_at_display_column(doc, 0, 2, 4), 1u);
  EXPECT_EQ(char_at_display_column(doc, 0, 3, 4), 2u);
  EXPECT_EQ(char_at_display_column(doc, 0, 99, 4), 2u);
  std::uint64_t l1 = line_start_char(doc, 1);
  for (std::uint64_t column : {0u, 1u, 2u}) EXPECT_EQ(char_at_display_column(doc, 1, column, 4), l1) << column;
  EXPECT_EQ(char_at_display_column(doc, 1, 3, 4), l1 + 1);
  EXPECT_EQ(char_at_display_column(doc, 1, 4, 4), l1 + 1);
  EXPECT_EQ(char_at_display_column(doc, 1, 5, 4), l1 + 2);
  EXPECT_EQ(char_at_display_column(doc, 7, 5, 4), l1 + 2);  // the line is clamped
}

// A cluster's width is not the sum of its chars: the family of three emoji joined by U+200D takes
// two columns. Marks and other zero-width characters take one column when they stand alone but add
// none after a base.
TEST(Graphemes, ClusterWidths) {
  struct Case {
    const char* name;
    std::string_view text;
    std::uint64_t clusters, width;
  };
  const Case cases[] = {
      {"CJK ideograph", "\u4e00", 1, 2},
      {"ideographic space", "\u3000", 1, 2},
      {"fullwidth Latin A", "\uff21", 1, 2},
      {"degree sign", "\u00b0", 1, 1},
      {"circled digit", "\u2460", 1, 1},
      {"ellipsis", "\u2026", 1, 1},
      {"multiplication sign", "\u00d7", 1, 1},
      {"emoji with skin tone", "\U0001F44D\U0001F3FD", 1, 2},
      {"emoji presentation sequence", "\u263a\ufe0f", 1, 2},
      {"text character with VS16", "A\ufe0f", 1, 1},
      {"keycap sequence", "1\ufe0f\u20e3", 1, 2},
      {"ZWJ family", "\U0001F468\u200d\U0001F469\u200d\U0001F467", 1, 2},
      {"flag", "\U0001F1EF\U0001F1F5", 1, 2},
      {"conjoining Hangul", "\u1100\u1161\u11a8", 1, 2},
      {"Hangul choseong with filler", "\u1100\u1160", 1, 2},
      {"lone combining mark", "\u0301", 1, 1},
      {"lone soft hyphen", "\u00ad", 1, 1},
      {"zero-width space", "\u200b", 1, 1},
      {"base with combining mark", "e\u0301", 1, 1},
      {"wide base with combining mark", "\u4e00\u0301", 1, 2},
      {"control char", "\x01", 1, 1},
      {"mixed line", "a\u4e00\u0301b\U0001F600", 4, 6},
  };
  for (const Case& c : cases) {
    // The boundaries include both the start and the end of the text, hence one more than there are
    // clusters.
    EXPECT_EQ(grapheme_boundaries(c.text).size() - 1, c.clusters) << c.name;
    EXPECT_EQ(text_display_width(c.text, 4, 0), c.width) << c.name;
  }
}

// Unicode's segmentation test, without the cases holding CR or LF: those never reach the
// segmenter, because clusters are taken within a line's content.
TEST(Graphemes, UnicodeGraphemeBreakTest) {
  std::size_t checked = 0;
  for (const std::string& line : data_lines(unicode_dir + "/auxiliary/GraphemeBreakTest.txt")) {
    std::istringstream tokens(line);
    std::string utf8;
    std::vector<std::uint64_t> expected;
    std::uint64_t chars = 0;
    bool has_break_char = false;
    for (std::string token; tokens >> token;) {
      if (token == "\u00f7") {
        expected.push_back(chars);
      } else if (token != "\u00d7") {
        char32_t c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
        has_break_char |= c == U'\r' || c == U'\n';
        utf8 += utf8_of(c);
        ++chars;
      }
    }
    if (has_break_char) continue;
    EXPECT_EQ(grapheme_boundaries(utf8), expected) << line;
    ++checked;
  }
  EXPECT_GT(checked, 400u);
}

TEST(Graphemes, EmojiPresentationTableMatchesTheVariationSequences) {
  std::set<char32_t> from_file;
  for (const std::string& line : data_lines(unicode_dir + "/emoji/emoji-variation-sequences.txt")) {
    unsigned base = 0, selector = 0;
    char style[16] = {};
    // The width 15 leaves room for the terminating zero in the 16-byte buffer.
    ASSERT_EQ(std::sscanf(line.c_str(), "%x %x ; %15s", &base, &selector, style), 3) << line;
    // The file also lists sequences with the text selector FE0E, which must not enter the set.
    if (selector == 0xFE0F && std::string(style) == "emoji") from_file.insert(base);
  }
  auto table = emoji_presentation_bases();
  // Comparing whole sets catches entries missing from the table as well as extra ones.
  EXPECT_EQ(std::set<char32_t>(table.begin(), table.end()), from_file);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  for (char32_t base : from_file) EXPECT_EQ(text_display_width(utf8_of(base) + "\ufe0f", 4, 0), 2u) << std::hex << static_cast<unsigned>(base);
}

// Every assigned wide or fullwidth character (other than a combining mark) is two columns, every
// assigned ambiguous one a single column.
TEST(Graphemes, EastAsianWidthsMatchUnicodeData) {
  std::size_t wide = 0, ambiguous = 0;
  for (const std::string& line : data_lines(unicode_dir + "/EastAsianWidth.txt")) {
    unsigned first = 0, last = 0;
    char cls[4] = {};
    // A line for a single code point has no "..", so this scan stops after the first number and
    // the simpler pattern below takes over.
    if (std::sscanf(line.c_str(), "%x..%x ; %3s", &first, &last, cls) != 3) {
      ASSERT_EQ(std::sscanf(line.c_str(), "%x ; %3s", &first, cls), 2) << line;
      last = first;
    }
    std::string width_class = cls;
    if (width_class != "W" && width_class != "F" && width_class != "A") continue;
    for (unsigned c = first; c <= last; c += 1) {
      auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
      if (category == UTF8PROC_CATEGORY_CN || category == UTF8PROC_CATEGORY_CO) continue;
      // Combining marks take no column of their own, whatever their width class.
      if (width_class != "A" && (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME)) continue;
      // Combining marks of class A are still checked here: each stands alone in its string, and a
      // lone mark takes one column.
      std::uint64_t expected = width_class == "A" ? 1 : 2;
      ASSERT_EQ(text_display_width(utf8_of(static_cast<char32_t>(c)), 4, 0), expected)
          << std::hex << c << " " << width_class;
      // The conditional yields one of the two counters itself, so the increment lands on that
      // counter.
      ++(width_class == "A" ? ambiguous : wide);
    }
  }
  EXPECT_GT(wide, 90000u);
  EXPECT_GT(ambiguous, 800u);
}

}  // namespace
}  // namespace penwright::doc
