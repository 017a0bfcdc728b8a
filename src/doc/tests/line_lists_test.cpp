// The Bookmarks rows against the whole-line rule (trim, then 60 characters), unlisted lines, and
// lines with their terminators.
#include "doc/line_lists.hpp"

#include <string>

#include <gtest/gtest.h>
#include <penwright-text/chars.hpp>

namespace penwright::doc {
namespace {

TEST(BookmarkRows, ReadOnlyWhatTheRowShowsYetMatchTheWholeLineRule) {
  std::vector<std::string> lines = {
      "    " + std::string(70, 'x'),                  // indented, longer than 60
      "abc" + std::string(57, ' ') + "x",             // blanks inside the 60 stay when text follows
      "abc" + std::string(100, ' '),                  // trailing blanks past the 60 go
      "\t\xE3\x80\x80 ab \xC2\xA0",                   // Unicode white space at both ends
      std::string(30, ' '),                           // all blank
      "",  // a long indent, set below
      "",
  };
  // A long indent across the rope's chunks before CJK text counted in characters, not bytes.
  lines[5] = std::string(3000, ' ');
  for (int i = 0; i < 70; ++i) lines[5] += "\xE6\xBC\xA2";
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i % 2 ? "\r\n" : "\n");
  Document doc = Document::from_text(text, LineEnding::Lf, "UTF-8");
  for (std::uint64_t line = 0; line < lines.size(); ++line) doc.bookmarks.insert(line);
  doc.bookmark_names[1] = "second";

  const std::vector<BookmarkRow> rows = bookmark_rows(doc);
  ASSERT_EQ(rows.size(), lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].line, i);
    EXPECT_EQ(rows[i].label, i == 1 ? "second" : "");
    EXPECT_EQ(rows[i].text, std::string(text::take_chars(text::trim_white_space(lines[i]), 60))) << i;
  }
  EXPECT_EQ(rows[0].text, std::string(60, 'x'));
  EXPECT_EQ(rows[1].text, "abc" + std::string(57, ' '));
  EXPECT_EQ(rows[2].text, "abc");
}

TEST(UnlistedLines, ExactMatchesGoRepeatsStay) {
  const std::vector<std::string> listed = {"b", "", "C"};
  struct Case {
    std::string_view text;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"a\r\nb\r\nc\r\n", {"a", "c"}},
      {"a\n\nb\na\n", {"a", "a"}},            // the list holds the empty text
      {"x\r", {"x\r"}},                         // a CR without LF stays part of the last line
      {"c\nC\n c\nc", {"c", " c", "c"}},        // case and blanks count
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_unlisted_lines(c.text, listed), c.kept) << c.text;
  EXPECT_EQ(collect_unlisted_lines("a\n\nb\n", std::vector<std::string>{}), (std::vector<std::string>{"a", "", "b"}));
}

TEST(LinesWithTerminators, OwnTerminatorsAndTheDefaultForTheLastLine) {
  const Document doc = Document::from_text("a\r\nb\rc\nd", LineEnding::Lf, "UTF-8");
  EXPECT_EQ(lines_with_terminators(doc, 0, 3, "\n"), (std::vector<std::string>{"a\r\n", "b\r", "c\n", "d\n"}));
  EXPECT_EQ(lines_with_terminators(doc, 3, 3, "\r\n"), (std::vector<std::string>{"d\r\n"}));
  EXPECT_TRUE(lines_with_terminators(doc, 2, 1, "\n").empty());
}

}  // namespace
}  // namespace penwright::doc
