// Comparing texts: rows, keys, highlights, blocks, the highlight bound, and copying blocks across.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/diff.hpp"
#include "penwright-text/line_diff.hpp"
#include "penwright-text/unicode.hpp"

namespace {

using namespace penwright::text;
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::string kinds(const DiffResult& r) {
  std::string out;
  for (const DiffRow& row : r.rows) out += "SIDC"[static_cast<int>(row.kind)];
  return out;
}

// The default options treat LF and CRLF as equal, so a test where the terminator matters has to
// turn that off.
CompareOptions endings_count() {
  CompareOptions o;
  o.ignore_line_endings = false;
  return o;
}

// A block is three half-open ranges counted from 0: rows, left lines, right lines. For k, l1, l2,
// z against k, r1, r2, r3, z the changed lines are paired in order and the surplus right line
// becomes an insertion, giving "SCCIS" and the block {1, 4, 1, 3, 1, 4}. A side without lines
// keeps an empty range at its position, such as 1, 1 for a deletion.
TEST(DiffTexts, RowsAndBlocks) {
  struct Case {
    std::string_view left, right;
    CompareOptions options;
    std::string_view rows;
    std::vector<DiffBlock> blocks;
  };
  CompareOptions spaces;
  spaces.ignore_whitespace = true;
  CompareOptions fold;
  fold.ignore_case = true;
  const Case cases[] = {
      {"", "", {}, "", {}},
      {"", "a", {}, "I", {{0, 1, 0, 0, 0, 1}}},
      {"a\nb", "a\r\nb", {}, "SS", {}},
      {"a\nb", "a\r\nb", endings_count(), "CS", {{0, 1, 0, 1, 0, 1}}},
      {"x\ny\n", "x\ny", endings_count(), "SC", {{1, 2, 1, 2, 1, 2}}},
      {"x\ny\n", "x\ny", {}, "SS", {}},
      {"a b", "ab", spaces, "S", {}},
      {"ABC\xce\xa3", "abc\xcf\x82", fold, "S", {}},
      {"k\nl1\nl2\nz\n", "k\nr1\nr2\nr3\nz\n", {}, "SCCIS", {{1, 4, 1, 3, 1, 4}}},
      {"a\nb\nc\nd\n", "a\nB\nc\nD\n", {}, "SCSC", {{1, 2, 1, 2, 1, 2}, {3, 4, 3, 4, 3, 4}}},
      {"a\nb\nc\n", "a\nc\nx\n", {}, "SDSI", {{1, 2, 1, 2, 1, 1}, {3, 4, 3, 3, 2, 3}}},
  };
  for (const Case& c : cases) {
    const DiffResult r = diff_texts(c.left, c.right, c.options);
    EXPECT_EQ(kinds(r), c.rows) << c.left << " | " << c.right;
    EXPECT_EQ(r.blocks, c.blocks) << c.left << " | " << c.right;
  }
  // Line numbers inside a row count from 1, unlike the block ranges, and the side that has no line
  // is empty.
  const DiffResult r = diff_texts("", "a", {});
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].right->line, 1u);
  EXPECT_FALSE(r.rows[0].left);
}

// Ranges are half-open and count bytes within the line, but their ends fall on character
// boundaries: a two-byte character against "a" gives {0, 2} on the left and {0, 1} on the right.
// Lines that differ only in their terminator are Changed without any highlight.
TEST(DiffTexts, HighlightsAreByteRanges) {
  struct Case {
    std::string_view left, right;
    CompareOptions options;
    Ranges left_ranges, right_ranges;
  };
  CompareOptions off;
  off.highlight_changes = false;
  const Case cases[] = {
      {"abc", "axc", {}, {{1, 2}}, {{1, 2}}},
      {"abc", "xyz", {}, {{0, 3}}, {{0, 3}}},
      {"a b", "ab", {}, {{1, 2}}, {}},
      {"\xc3\xa9" "b", "ab", {}, {{0, 2}}, {{0, 1}}},
      {"x\n", "x", endings_count(), {}, {}},
      {"abc", "axc", off, {}, {}},
      {"a\xe2\x82\xac" "b\xe2\x82\xac", "ab", {}, {{1, 4}, {5, 8}}, {}},
  };
  for (const Case& c : cases) {
    const DiffResult r = diff_texts(c.left, c.right, c.options);
    // These must be assertions that stop the test, since the lines after them index row 0 and
    // dereference both sides.
    ASSERT_EQ(r.rows.size(), 1u) << c.left;
    ASSERT_EQ(r.rows[0].kind, RowKind::Changed) << c.left;
    EXPECT_EQ(r.rows[0].left->highlights, c.left_ranges) << c.left;
    EXPECT_EQ(r.rows[0].right->highlights, c.right_ranges) << c.left;
  }
}

// The highlights of random pairs equal the character Myers diff mapped to bytes; every side line
// appears once and in order.
TEST(DiffTexts, RandomPairsAgreeWithCharacterMyers) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(3);
  // Characters of one to four bytes make character indexes and byte offsets drift apart, and so
  // small a set makes chance matches within a line frequent.
  const char* pieces[] = {"a", "b", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", " "};
  const auto random_line = [&] {
    std::string s;
    for (int i = 0, n = static_cast<int>(random() % 8); i < n; ++i) s += pieces[random() % 6];
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    std::string left, right;
    for (int i = 0; i < 12; ++i) {
      left += random_line() + "\n";
      right += random_line() + "\n";
    }
    const DiffResult r = diff_texts(left, right, {});
    std::uint64_t next_left = 1, next_right = 1;
    for (const DiffRow& row : r.rows) {
      if (row.left) {
        EXPECT_EQ(row.left->line, next_left++);
      }
      if (row.right) {
        EXPECT_EQ(row.right->line, next_right++);
      }
      if (row.kind != RowKind::Changed) continue;
      // `a` and `b` hold the characters, `ao` and `bo` the byte at which each one starts. The
      // offset is pushed before next_char moves `p` on, so the order within the loop body matters.
      std::vector<std::uint32_t> a, b;
      std::vector<std::uint64_t> ao, bo;
      for (std::size_t p = 0; p < row.left->text.size();) ao.push_back(p), a.push_back(next_char(row.left->text, p));
      for (std::size_t p = 0; p < row.right->text.size();) bo.push_back(p), b.push_back(next_char(row.right->text, p));
      // The closing offset lets an operation that reaches the last character look up its end. For
      // a two-byte character followed by "b" the offsets are 0, 2, 3.
      ao.push_back(row.left->text.size());
      bo.push_back(row.right->text.size());
      Ranges la, ra;
      for (const DiffOp& op : myers_diff(a, b)) {
        if (op.tag == DiffTag::Equal) continue;
        // An operation may touch one side only, so its empty range on the other side is dropped.
        // Ranges that meet are joined, because neighbouring operations form a single highlight.
        const auto add = [](Ranges& rs, std::uint64_t s, std::uint64_t e) {
          if (s == e) return;
          if (!rs.empty() && rs.back().second == s) rs.back().second = e;
          else rs.emplace_back(s, e);
        };
        add(la, ao[op.left], ao[op.left + op.left_count]);
        add(ra, bo[op.right], bo[op.right + op.right_count]);
      }
      EXPECT_EQ(row.left->highlights, la);
      EXPECT_EQ(row.right->highlights, ra);
    }
    // Each side has twelve lines, so the next expected number is 13; a smaller value means that
    // lines at the end were lost.
    EXPECT_EQ(next_left, 13u);
    EXPECT_EQ(next_right, 13u);
  }
}

// Random lines over 26 letters share many scattered characters, so a full character diff would
// give a great many ranges. A single range shows that the bound on the work took effect.
TEST(DiffTexts, LargeUnlikeLinesGetOneRangePerSide) {
  std::mt19937 random(9);
  std::string left(1'000'000, 'a'), right(1'000'000, 'a');
  for (char& c : left) c = static_cast<char>('a' + random() % 26);
  for (char& c : right) c = static_cast<char>('a' + random() % 26);
  left[0] = right[0] = 'q';
  const DiffResult r = diff_texts(left, right, {});
  ASSERT_EQ(kinds(r), "C");
  // The shared first "q" is left out, so the range starts at 1. It ends one byte early when the
  // last bytes happen to agree, at 999,999 instead of 1,000,000.
  EXPECT_EQ(r.rows[0].left->highlights, (Ranges{{1, left.size() - (left.back() == right.back())}}));
  EXPECT_EQ(r.rows[0].right->highlights.size(), 1u);
}

// Every merge changes line positions, so the texts are compared again before the next block is
// taken. The guard ends the loop should a merge fail to remove its block, and the check after the
// loop then reports it.
TEST(MergeDiffBlock, CopiesEveryBlockUntilNoneRemain) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"a\nx\nc\n", "a\nc\n"},     {"a\nb\nc", "a\nB\nc\nd"},  {"a\nb", "a\nb\nc\nd"},
      {"one\r\ntwo\r\n", "zero\nthree\n"}, {"", "x\ny"},        {"p\nq\nr", "p\nr"},
      {"p\nq\nr", "p\n"},          {"a\nb\n", ""},
  };
  for (const auto& [left, original] : pairs) {
    for (const DiffSource source : {DiffSource::Left, DiffSource::Right}) {
      std::string l(left), r(original);
      for (int guard = 0; guard < 20; ++guard) {
        const DiffResult d = diff_texts(l, r, {});
        if (d.blocks.empty()) break;
        (source == DiffSource::Left ? r : l) = merge_diff_block(l, r, d.blocks[0], source);
      }
      EXPECT_TRUE(diff_texts(l, r, {}).blocks.empty()) << left << " | " << original;
    }
  }
  // The copied line takes the destination's CRLF, although its source line ends in LF.
  const DiffResult d = diff_texts("a\nx\nc", "a\r\nc", {});
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(merge_diff_block("a\nx\nc", "a\r\nc", d.blocks[0], DiffSource::Left), "a\r\nx\r\nc");
}

// Both comparisons ignore line endings, so "a" and "a\n" count as the same line, and only the
// added or removed lines form a block.
TEST(MergeDiffBlock, UnterminatedDestinationEnd) {
  // Copying to the end: joined with T, no terminator after a source line that had none.
  const DiffResult add = diff_texts("a\nb\nc", "a", {});
  EXPECT_EQ(merge_diff_block("a\nb\nc", "a", add.blocks[0], DiffSource::Left), "a\nb\nc");
  // Deleting the destination's last lines removes the trailing T again.
  const DiffResult del = diff_texts("a\n", "a\nb\nc", {});
  EXPECT_EQ(merge_diff_block("a\n", "a\nb\nc", del.blocks[0], DiffSource::Left), "a");
}

}  // namespace
