// The texts of the insert and list windows: colours, ASCII cells, tag snippets, history and function
// labels, and the function rows kept while the document stays as it was.
#include <gtest/gtest.h>

#include "extras/insert_texts.hpp"
#include "extras/list_labels.hpp"
#include "lang/language.hpp"
#include "lang/line_source.hpp"

namespace penwright::extras {
namespace {

// Checks the strings that the insert and list windows show or put into the document, by calling
// the text functions directly with no window open. The insert half covers colours, character cells
// and snippets split at their mark. The list half covers history labels and function rows, where
// the caller owns the kept rows and passes them in again on each call.
TEST(InsertTexts, ColoursAsHexAndRgb) {
  EXPECT_EQ(colour_hex(insert_color_start), "#336699");
  EXPECT_EQ(colour_rgb(insert_color_start), "rgb(51, 102, 153)");
  // A component below 16 still takes two digits, so 0x0 becomes "00", and the letters are upper
  // case.
  EXPECT_EQ(colour_hex({0xab, 0x0, 0xff}), "#AB00FF");
  EXPECT_EQ(colour_rgb({0, 0, 255}), "rgb(0, 0, 255)");
}

TEST(InsertTexts, AsciiCellsShowPicturesAndInsertTheCharacter) {
  struct Case {
    unsigned code;
    // The label is the code in decimal, padded to three places, then two hex digits, then the
    // character or its control picture: 9 gives U+2409. The text is UTF-8, so codes from 128 take
    // two bytes, as 233 gives C3 A9. The row for code 0 states its length, since a plain literal
    // would end at the null.
    std::string_view label, text;
  } cases[] = {
      {0, "  0 00 \u2400", std::string_view("\0", 1)},
      {9, "  9 09 \u2409", "\t"},
      {31, " 31 1F \u241f", "\x1f"},
      {32, " 32 20  ", " "},
      {65, " 65 41 A", "A"},
      {127, "127 7F \u2421", "\x7f"},
      {128, "128 80 \u0080", "\xc2\x80"},
      {233, "233 E9 \u00e9", "\xc3\xa9"},
      {255, "255 FF \u00ff", "\xc3\xbf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_cell_label(c.code), c.label) << c.code;
    EXPECT_EQ(ascii_cell_text(c.code), c.text) << c.code;
  }
}

TEST(InsertTexts, SnippetsSplitAtTheirMark) {
  // Asserted, so that front() and back() below are not reached with an empty list.
  ASSERT_EQ(tag_snippets().size(), 17u);
  EXPECT_EQ(tag_snippets().front().label, "Paragraph");
  EXPECT_EQ(tag_snippets().back().snippet, "<form action=\"\" method=\"post\">\n  |\n</form>");
  // Exactly one mark in each snippet, as a second one would be left in the text that is inserted.
  for (const TagSnippet& tag : tag_snippets()) EXPECT_EQ(std::ranges::count(tag.snippet, '|'), 1) << tag.label;
  struct Case {
    std::string_view snippet, before, after;
  } cases[] = {
      {"<p>|</p>", "<p>", "</p>"}, {"<br>|", "<br>", ""}, {"|x", "", "x"}, {"no mark", "no mark", ""},
      {"<!-- | -->", "<!-- ", " -->"},
  };
  // Without a mark the whole snippet falls before the split and nothing after it.
  for (const Case& c : cases) {
    EXPECT_EQ(split_snippet(c.snippet).before, c.before) << c.snippet;
    EXPECT_EQ(split_snippet(c.snippet).after, c.after) << c.snippet;
  }
  EXPECT_EQ(snippet_without_mark("<ul>\n  <li>|</li>\n</ul>"), "<ul>\n  <li></li>\n</ul>");
}

TEST(ListLabels, HistoryRowsShowTheFirstLineCutAndMarked) {
  const std::string long_line(100, 'x');
  std::string multibyte;
  // Seventy characters of two bytes each: the label keeps 60 characters, which is 120 bytes, so a
  // cut counted in bytes would fail here.
  for (int i = 0; i < 70; ++i) multibyte += "\u00e9";
  struct Case {
    std::size_t number;
    // The ellipsis marks a line feed in the entry, even one with nothing after it; a long line
    // that is merely cut gets none. A carriage return is dropped before a line feed but kept when
    // it stands alone.
    std::string text, want;
  } cases[] = {
      {1, "abc\ndef", " 1  abc \u2026"},
      {2, "only\n", " 2  only \u2026"},
      {3, "crlf\r\nnext", " 3  crlf \u2026"},
      {4, "a\rb", " 4  a\rb"},
      {9, long_line, " 9  " + std::string(60, 'x')},
      {10, multibyte + "\n", "10  " + multibyte.substr(0, 120) + " \u2026"},
      {30, "\nafter", "30   \u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(history_label(c.number, c.text), c.want) << c.number;
}

TEST(ListLabels, HistoryLabelsAreNumberedInListOrder) {
  std::vector<std::string> history;
  for (int i = 1; i <= 10; ++i) history.push_back("t" + std::to_string(i));
  const std::vector<std::string> labels = history_labels(history);
  ASSERT_EQ(labels.size(), 10u);
  EXPECT_EQ(labels.front(), " 1  t1");
  // Numbers start at 1 and are padded to two places, so index 8 reads " 9" and lines up with "10".
  EXPECT_EQ(labels[8], " 9  t9");
  EXPECT_EQ(labels.back(), "10  t10");
  EXPECT_TRUE(history_labels({}).empty());
}

TEST(ListLabels, FunctionRowsAreKeptUntilTheDocumentOrItsLanguageChange) {
  doc::Document doc = doc::Document::from_text("int main() {\n}\nvoid f() {}\n", doc::LineEnding::Lf, "UTF-8");
  doc.language = "c";
  std::optional<FunctionRows> kept;
  const FunctionRows* first = &function_rows(kept, doc);
  const auto entries = lang::function_list(lang::language_by_id("c"), lang::document_line_source(doc), doc::line_count(doc));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(first->entries, entries);
  EXPECT_EQ(function_label(entries.front()), entries.front().text + "  :1");
  // Entries count lines from zero and labels from one: 41 is shown as 42.
  EXPECT_EQ(function_label({41, "g"}), "g  :42");
  // Unchanged: the same rows, not made again (their storage stays where it was).
  const lang::FunctionEntry* storage = first->entries.data();
  EXPECT_EQ(function_rows(kept, doc).entries.data(), storage);
  doc.language = "text";
  EXPECT_TRUE(function_rows(kept, doc).entries.empty());
  doc.language = "c";
  // The revision moves while the text stays the same, so the rows must come out equal to the
  // earlier ones.
  ++doc.revision;
  EXPECT_EQ(function_rows(kept, doc).entries, entries);
  // A different document in the same language must not be given the rows kept for the first one.
  doc::Document other = doc::Document::from_text("", doc::LineEnding::Lf, "UTF-8");
  other.language = "c";
  EXPECT_TRUE(function_rows(kept, other).entries.empty());
}

}  // namespace
}  // namespace penwright::extras
