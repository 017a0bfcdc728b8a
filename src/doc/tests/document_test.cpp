// Document construction, line and char queries, titles, ids and normalize_selections.
#include <gtest/gtest.h>

#include "doc/document.hpp"
#include "doc/utf8_text.hpp"
#include "lf_document.hpp"

namespace penwright::doc {
namespace {

using test::doc_of;

// Checks the document's queries against small texts whose positions can be counted by hand. Line
// numbers and char positions start at 0, and doc_of builds most of the documents. The cases
// separate three answers to an index past the end: some queries clamp it, the rope_ pair returns
// an error value, and others end the process. Later tests cover titles and ids, the UTF-8 helpers
// that must count as the rope does, and a table of selection merges.
TEST(Document, NewDocumentIsEmptyAndUnmodifiedWithDefaults) {
  Document doc(LineEnding::Crlf, "windows-1252");
  EXPECT_EQ(line_count(doc), 1u);
  EXPECT_EQ(char_count(doc), 0u);
  EXPECT_EQ(line_start_char(doc, 0), 0u);
  EXPECT_EQ(line_end_char(doc, 0), 0u);
  EXPECT_EQ(line_text(doc, 0), "");
  EXPECT_EQ(line_terminator_at(doc, 0), "");
  EXPECT_FALSE(ends_with_line_break(doc));
  EXPECT_EQ(char_to_line(doc, 5), 0u);
  EXPECT_EQ(doc.saved_id, std::optional<std::uint64_t>(0));
  EXPECT_TRUE(doc.group_closed);
  EXPECT_TRUE(doc.grouped_undo);
  EXPECT_FALSE(doc.read_only || doc.bom || doc.forced_modified || doc.replacement_allowed);
  EXPECT_EQ(doc.language, "text");
  EXPECT_EQ(doc.encoding, "windows-1252");
  EXPECT_EQ(doc.line_ending, LineEnding::Crlf);
  EXPECT_FALSE(doc.path.has_value());
  EXPECT_FALSE(doc.disk_stamp.has_value());
  EXPECT_EQ(doc.revision, 0u);
}

TEST(Document, LineEndingTexts) {
  EXPECT_EQ(line_ending_text(LineEnding::Lf), "\n");
  EXPECT_EQ(line_ending_text(LineEnding::Crlf), "\r\n");
  EXPECT_EQ(line_ending_text(LineEnding::Cr), "\r");
  EXPECT_EQ(static_cast<int>(LineEnding::Cr), 2);
}

TEST(Document, CrLfIsOneBreakAndLinesReportTheirTerminators) {
  Document doc = doc_of("a\r\nb");
  EXPECT_EQ(line_count(doc), 2u);
  EXPECT_EQ(line_end_char(doc, 0), 1u);
  EXPECT_EQ(line_start_char(doc, 1), 3u);
  EXPECT_EQ(line_terminator_at(doc, 0), "\r\n");
  EXPECT_EQ(line_text(doc, 1), "b");
  EXPECT_EQ(line_terminator_at(doc, 1), "");
  EXPECT_EQ(char_to_line(doc, 2), 0u);  // between CR and LF: still the first line's terminator
}

// Only LF, CR and CR LF break lines: form feed, vertical tab, U+0085, U+2028 and U+2029 leave the
// text on one line. The order matters too, since LF followed by CR is two breaks and gives three
// lines.
TEST(Document, LineCountsOfMixedTerminatorsAndNonBreaks) {
  struct Case {
    std::string_view text;
    std::uint64_t lines;
    bool ends_with_break;
  };
  for (const Case& c : {Case{"a\rb\nc", 3, false}, Case{"a\n", 2, true}, Case{"a\r", 2, true},
                        Case{"a\fb\vc\u0085d\u2028e\u2029f", 1, false}, Case{"\r\n\r\n", 3, true},
                        Case{"\n\r", 3, true}}) {
    Document doc = doc_of(c.text);
    EXPECT_EQ(line_count(doc), c.lines) << c.text;
    EXPECT_EQ(ends_with_line_break(doc), c.ends_with_break) << c.text;
  }
  Document doc = doc_of("a\n");
  EXPECT_EQ(line_text(doc, 1), "");
  Document mixed = doc_of("x\ry\nz");
  EXPECT_EQ(line_terminator_at(mixed, 0), "\r");
  EXPECT_EQ(line_terminator_at(mixed, 1), "\n");
  EXPECT_EQ(line_end_char(mixed, 1), 3u);
}

TEST(Document, ClampingQueriesAndRangeText) {
  Document doc = doc_of("one\ntwo\nthree");
  EXPECT_EQ(line_start_char(doc, 100), 8u);
  EXPECT_EQ(line_end_char(doc, 100), 13u);
  EXPECT_EQ(char_to_line(doc, char_count(doc)), 2u);
  EXPECT_EQ(char_to_line(doc, 1000), 2u);
  // The ends may come in either order; chars 3 to 7 are the first LF and "two".
  EXPECT_EQ(text_of_range(doc, 7, 3), text_of_range(doc, 3, 7));
  EXPECT_EQ(text_of_range(doc, 3, 7), "\ntwo");
  EXPECT_EQ(document_char_at(doc, 4), U't');
  EXPECT_EQ(rope_char_to_line(doc, 13).value(), 2u);
  // The line one past the last is accepted and maps to the char count, so with three lines the
  // first index refused is 4. Likewise position 13 is accepted above and 14 is refused below.
  EXPECT_EQ(rope_line_to_char(doc, 3).value(), 13u);
  auto err = rope_char_to_line(doc, 14);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().index, 14u);
  EXPECT_EQ(err.error().limit, 13u);
  auto line_err = rope_line_to_char(doc, 4);
  ASSERT_FALSE(line_err.has_value());
  EXPECT_EQ(line_err.error().index, 4u);
  EXPECT_EQ(line_err.error().limit, 3u);
}

// Compared chunk by chunk in place: a text over many chunks, equal, shorter, and unlike only in
// its last byte.
TEST(Document, RangeEqualsComparesInPlace) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "line \u00e9 " + std::to_string(i) + "\n";
  Document doc = doc_of(text);
  // Both ends lie inside the text, so the comparison starts and stops in the middle of a line.
  const std::uint64_t from = 3, to = char_count(doc) - 2;
  const std::string inner = text_of_range(doc, from, to);
  EXPECT_TRUE(range_equals(doc, from, to, inner));
  EXPECT_TRUE(range_equals(doc, to, from, inner));
  EXPECT_FALSE(range_equals(doc, from, to, inner.substr(1)));
  std::string last_changed = inner;
  last_changed.back() = 'x';
  EXPECT_FALSE(range_equals(doc, from, to, last_changed));
  EXPECT_TRUE(range_equals(doc, 5, 5, ""));
}

// The first line is 2 + 3 + 4 bytes but three chars; LF and x bring the count to 5.
TEST(Document, PositionsCountScalarValuesNotBytes) {
  Document doc = doc_of("\u00e9\u4e00\U0001F600\nx");
  EXPECT_EQ(char_count(doc), 5u);
  EXPECT_EQ(line_end_char(doc, 0), 3u);
  EXPECT_EQ(document_char_at(doc, 2), U'\U0001F600');
  EXPECT_EQ(line_text(doc, 0), "\u00e9\u4e00\U0001F600");
}

// Valid lines are 0 to 2 and valid chars 0 to 12. A range may end at 13, so 14 is the first end
// that stops the process, while reading a single char already stops at 13.
TEST(DocumentDeathTest, QueriesPastTheEndStop) {
  Document doc = doc_of("one\ntwo\nthree");
  EXPECT_DEATH(line_text(doc, 3), "past the end");
  EXPECT_DEATH(line_terminator_at(doc, 3), "past the end");
  EXPECT_DEATH(text_of_range(doc, 0, 14), "past the end");
  EXPECT_DEATH(document_char_at(doc, 13), "past the end");
}

// Ids are compared only with each other, because documents made by earlier tests in the same
// process have already moved the counter on.
TEST(Document, IdsAreSequentialAndUnnamedTitlesUseThem) {
  Document named = doc_of("x");
  named.path = "/tmp/notes.txt";
  Document unnamed(LineEnding::Lf, "UTF-8");
  EXPECT_EQ(unnamed.id, named.id + 1);
  EXPECT_EQ(peek_next_document_id(), unnamed.id + 1);
  EXPECT_EQ(document_title(named), "notes.txt");
  EXPECT_EQ(document_title(unnamed), "Untitled-" + std::to_string(unnamed.id));
  // A moved document keeps its id, so its title stays the same and no new number is used.
  Document moved = std::move(unnamed);
  EXPECT_EQ(document_title(moved), "Untitled-" + std::to_string(named.id + 1));
}

TEST(Document, TitlesOfOddPaths) {
  Document doc(LineEnding::Lf, "UTF-8");
  // The byte \xff cannot occur in UTF-8, so the title shows U+FFFD in its place.
  doc.path = std::filesystem::path("/home/u/caf\xff.txt");
  EXPECT_EQ(document_title(doc), "caf\uFFFD.txt");
  // The root path has no file name part, and the title is then the path itself.
  doc.path = std::filesystem::path("/");
  EXPECT_EQ(document_title(doc), "/");
  doc.path = std::filesystem::path("/srv/\u65e5\u672c.md");
  EXPECT_EQ(document_title(doc), "\u65e5\u672c.md");
}

// A cut-off sequence that began correctly, such as E2 82, becomes one U+FFFD. In ED A0 80 the
// second byte may not follow ED, so each of the three bytes is replaced separately.
TEST(Utf8Text, LossyConversionReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string_view in, out;
  };
  // Expected forms as Python's bytes.decode("utf-8", "replace") gives them.
  for (const Case& c : {Case{"abc", "abc"}, Case{"\xff", "\uFFFD"}, Case{"\xe2\x82", "\uFFFD"},
                        Case{"\xe2\x82\xac", "\u20ac"}, Case{"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
                        Case{"\xf0\x9f\x98", "\uFFFD"}, Case{"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
                        Case{"\xc0\xaf", "\uFFFD\uFFFD"}, Case{"a\xe2\x82z", "a\uFFFDz"},
                        Case{"\xf0\x9f\x98\x80", "\U0001F600"}}) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << testing::PrintToString(c.in);
  }
}

TEST(Utf8Text, CountsCharsAndBreaksAsTheRopeDoes) {
  EXPECT_EQ(count_chars("a\u00e9\U0001F600"), 3u);
  std::string many;
  for (int i = 0; i < 100; ++i) many += "a\u00e9\U0001F600";  // whole blocks, chars across their edges
  // Each round adds three chars in 1 + 2 + 4 bytes, so 700 bytes must count as 300.
  EXPECT_EQ(count_chars(many), 300u);
  // CR LF counts once, then CR, LF, LF and the final CR once each, which makes 5.
  EXPECT_EQ(count_line_breaks("a\r\nb\rc\nd\n\r"), 5u);
  EXPECT_EQ(count_line_breaks("\u2028\u0085\f"), 0u);
}

// `primary` indexes `in`, and `out_primary` is where that selection must be found in `out`.
struct NormalizeCase {
  const char* name;
  std::vector<Selection> in;
  std::size_t primary;
  std::vector<Selection> out;
  std::size_t out_primary;
};

// Direction comes from the selection that sorts first, not from the first in the input: {5,2} and
// {0,3} give the forward {0,5}. In "contained range" the primary moves from 2 to 1, because {2,3}
// disappears into {0,10} ahead of it.
TEST(NormalizeSelections, Cases) {
  const NormalizeCase cases[] = {
      {"empty", {}, 0, {{0, 0}}, 0},
      {"backward and forward overlap", {{5, 2}, {0, 3}}, 0, {{0, 5}}, 0},
      {"equal carets merge", {{4, 4}, {4, 4}, {9, 9}}, 1, {{4, 4}, {9, 9}}, 0},
      {"backward keeps direction", {{6, 1}, {4, 8}}, 1, {{8, 1}}, 0},
      {"touching ranges merge", {{0, 3}, {3, 6}}, 1, {{0, 6}}, 0},
      {"caret at the edge is absorbed", {{10, 10}, {2, 10}}, 0, {{2, 10}}, 0},
      {"sorted by start then end", {{9, 9}, {1, 1}, {5, 5}}, 0, {{1, 1}, {5, 5}, {9, 9}}, 2},
      {"primary out of range gives 0", {{1, 1}, {3, 3}}, 7, {{1, 1}, {3, 3}}, 0},
      {"contained range", {{0, 10}, {2, 3}, {12, 11}}, 2, {{0, 10}, {12, 11}}, 1},
  };
  for (const NormalizeCase& c : cases) {
    NormalizedSelections r = normalize_selections(c.in, c.primary);
    EXPECT_EQ(r.selections, c.out) << c.name;
    EXPECT_EQ(r.primary, c.out_primary) << c.name;
  }
}

}  // namespace
}  // namespace penwright::doc
