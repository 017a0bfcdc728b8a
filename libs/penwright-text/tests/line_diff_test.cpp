// The line-diff algorithms on small random sequences: the ops rebuild both sides, Myers is minimal
// (checked against a quadratic LCS table), patience never beats it, and replacements are merged.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "penwright-text/line_diff.hpp"

namespace {

using namespace penwright::text;
using Tokens = std::vector<std::uint32_t>;

std::size_t lcs_length(const Tokens& a, const Tokens& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;) t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[0][0];
}

// Checks that the ops walk both sides in order without gaps; returns deleted plus inserted tokens.
std::size_t check_ops(const std::vector<DiffOp>& ops, const Tokens& a, const Tokens& b) {
  std::size_t i = 0, j = 0, edits = 0;
  DiffTag previous = DiffTag::Equal;
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const DiffOp& op = ops[k];
    EXPECT_EQ(op.left, i);
    EXPECT_EQ(op.right, j);
    switch (op.tag) {
      case DiffTag::Equal:
        EXPECT_EQ(op.left_count, op.right_count);
        for (std::size_t t = 0; t < op.left_count; ++t) EXPECT_EQ(a[i + t], b[j + t]);
        EXPECT_TRUE(k == 0 || previous != DiffTag::Equal) << "neighbouring equal runs";
        break;
      case DiffTag::Delete: EXPECT_EQ(op.right_count, 0u); break;
      case DiffTag::Insert: EXPECT_EQ(op.left_count, 0u); break;
      case DiffTag::Replace: EXPECT_TRUE(op.left_count > 0 && op.right_count > 0); break;
    }
    if (op.tag != DiffTag::Equal) {
      EXPECT_TRUE(k == 0 || previous == DiffTag::Equal) << "a change next to a change";
      edits += op.left_count + op.right_count;
    }
    EXPECT_GT(op.left_count + op.right_count, 0u);
    previous = op.tag;
    i += op.left_count;
    j += op.right_count;
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  return edits;
}

TEST(LineDiff, MyersIsMinimalAndPatienceIsAValidDiff) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    const std::uint32_t alphabet = 2 + random() % 8;
    Tokens a(random() % 30), b;
    for (auto& t : a) t = random() % alphabet;
    for (std::uint32_t t : a) {  // b: an edited copy of a
      const unsigned r = random() % 10;
      if (r == 0) continue;
      if (r == 1) b.push_back(random() % alphabet);
      b.push_back(r == 2 ? static_cast<std::uint32_t>(random() % alphabet) : t);
    }
    const std::size_t minimal = a.size() + b.size() - 2 * lcs_length(a, b);
    EXPECT_EQ(check_ops(myers_diff(a, b), a, b), minimal) << "round " << round;
    EXPECT_GE(check_ops(patience_diff(a, b), a, b), minimal) << "round " << round;
  }
}

TEST(LineDiff, EdgeShapes) {
  const Tokens empty, abc{1, 2, 3}, axc{1, 9, 3};
  for (auto diff : {myers_diff, patience_diff}) {
    EXPECT_TRUE(diff(empty, empty).empty());
    EXPECT_EQ(diff(abc, abc), (std::vector<DiffOp>{{DiffTag::Equal, 0, 3, 0, 3}}));
    EXPECT_EQ(diff(abc, empty), (std::vector<DiffOp>{{DiffTag::Delete, 0, 3, 0, 0}}));
    EXPECT_EQ(diff(empty, abc), (std::vector<DiffOp>{{DiffTag::Insert, 0, 0, 0, 3}}));
    EXPECT_EQ(diff(abc, axc), (std::vector<DiffOp>{{DiffTag::Equal, 0, 1, 0, 1},
                                                   {DiffTag::Replace, 1, 1, 1, 1},
                                                   {DiffTag::Equal, 2, 1, 2, 1}}));
  }
}

TEST(LineDiff, PatienceAnchorsOnUniqueTokens) {
  // Myers may match the repeated 7s; patience keeps the unique 1 and 2 in place.
  const Tokens a{1, 7, 7, 7, 2}, b{7, 7, 7, 1, 5, 2};
  const auto ops = patience_diff(a, b);
  check_ops(ops, a, b);
  bool one_matched = false;
  for (const DiffOp& op : ops)
    if (op.tag == DiffTag::Equal && op.left == 0) one_matched = true;
  EXPECT_TRUE(one_matched);
}

TEST(LineDiff, LongInputsNeedNoDeepStack) {
  // 50,000 tokens with every tenth changed: a recursion per split would be deep here.
  Tokens a(50'000), b;
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint32_t>(i);
  b = a;
  for (std::size_t i = 5; i < b.size(); i += 10) b[i] += 1'000'000;
  EXPECT_EQ(check_ops(myers_diff(a, b), a, b), 10'000u);
  EXPECT_EQ(check_ops(patience_diff(a, b), a, b), 10'000u);
}

}  // namespace
