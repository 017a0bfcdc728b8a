// Number sequences written into a column, and sums of the numbers in a block or a text.
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/column.hpp"

namespace {

using namespace penwright::text;

// The defaults insert at column 0 without a block, so a table row names only what it varies; `end`
// is passed here only together with `block`.
std::expected<std::string, ColumnError> numbers(std::string_view text, std::uint64_t first, std::uint64_t last,
                                                NumberOptions options, std::uint64_t column = 0, bool block = false,
                                                std::uint64_t end = 0) {
  return insert_number_column(text, first, last, column, block, end, options, 4);
}

// The padding width comes from the longest text of the whole sequence, so it has to be known
// before the first row is written: 1 to 10 needs two places, and -5 then 100 needs three.
TEST(InsertNumberColumn, SequencesArePaddedToTheLongestOfTheBlock) {
  const std::string ten_rows(9, '\n');  // nine line breaks: the tenth row is the added one
  struct Case {
    const char* name;
    std::expected<std::string, ColumnError> actual, expected;
  };
  // Steps of 105 from -5 give -5 and 100, so zeros make "-05" while blanks make " -5". Hex of 2^32
  // + 5 keeps only the low 32 bits, hence "5". Arguments count rows from 0 but messages count from
  // 1: rows 0..3 are reported as 1..4, and "a\nb\n" has three rows because the one after the last
  // break counts.
  const Case cases[] = {
      {"blanks in front", numbers(ten_rows, 0, 9, {1, 1}), " 1\n 2\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n10"},
      {"zeros in front", numbers(ten_rows, 0, 9, {1, 1, false, true}), "01\n02\n03\n04\n05\n06\n07\n08\n09\n10"},
      {"zeros after the sign", numbers("\n\n", 0, 2, {-5, 5, false, true}), "-5\n00\n05"},
      {"a longer positive number", numbers("\n", 0, 1, {-5, 105, false, true}), "-05\n100"},
      {"blanks before a negative number", numbers("\n", 0, 1, {-5, 105}), " -5\n100"},
      {"hex", numbers("a\nb\nc", 0, 2, {255, 1, true}), " FFa\n100b\n101c"},
      {"hex of -1 is 32-bit", numbers("", 0, 0, {-1, 0, true}), "FFFFFFFF"},
      {"hex drops the high bits", numbers("", 0, 0, {(std::int64_t{1} << 32) + 5, 0, true}), "5"},
      {"increment 0", numbers("\n\n", 0, 2, {7, 0}), "7\n7\n7"},
      {"wraps at the top", numbers("\n", 0, 1, {INT64_MAX, 1}), " 9223372036854775807\n-9223372036854775808"},
      {"wraps with a large increment", numbers("\n", 0, 1, {INT64_MIN, -1}), "-9223372036854775808\n 9223372036854775807"},
      {"past a short row", numbers("ab\nabcdef", 0, 1, {8, 1}, 4), "ab  8\nabcd9ef"},
      {"in place of a block's cells", numbers("abcdefg\nab", 0, 1, {1, 1}, 2, true, 5), "ab1fg\nab2"},
      {"only the block's rows", numbers("a\nb\nc\nd", 1, 2, {1, 1}, 1), "a\nb1\nc2\nd"},
      {"first after last wins over the rows", numbers("a", 3, 1, {1, 1}),
       std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "the first row is after the last"})},
      {"rows past the added row", numbers("a\nb\n", 0, 3, {1, 1}),
       std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "rows 1..4 with 3 rows"})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The expected triple is the sum, how many fields were read as numbers, and how many were not. In
// the fourth case 5, 0.5, 0 (from 1e-400), 15 (from "1,5") and 20 make 40.5 from five fields, and
// the other five are rejected whole.
TEST(SumNumbers, FieldsCommasAndTheDecimalGrammar) {
  struct Case {
    std::string_view text;
    std::optional<ColumnBlock> block;
    SumResult expected;
  };
  const Case cases[] = {
      {"1;2|3 x 4,000", {}, {4006, 4, 1}},
      {"-2.5e1 +3", {}, {-22, 2, 0}},
      {",,, + 5", {}, {5, 1, 2}},
      {"5. .5 . 1e-400 12kg 0x1F 1_000 1,5 1e 2E+1", {}, {40.5, 5, 5}},
      {"NaN -inf Infinity 3", {}, {3, 1, 3}},
      {"1\xc2\xa0" "2\xe3\x80\x80" "3\r\n4\t5\v6", {}, {21, 6, 0}},  // no-break and ideographic spaces separate
      {"a 1 b\nc 2 d\ne x f\n", ColumnBlock{0, 2, 2, 3}, {3, 2, 1}},
      {"0.1\n0.2", {}, {0.1 + 0.2, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(sum_numbers(c.text, c.block, 4), c.expected) << c.text;
}

// Finding no number is an error, not a sum of 0, and that includes a block lying past the end of
// its row. 1e999 is too large to read, whereas 1e-400 above counts as 0.
TEST(SumNumbers, NothingReadableAndBlockErrors) {
  const auto no_numbers = std::unexpected(ColumnError{ColumnError::Kind::NoNumbers, {}});
  EXPECT_EQ(sum_numbers("inf 1e999 abc", {}, 4), no_numbers);
  EXPECT_EQ(sum_numbers("", {}, 4), no_numbers);
  EXPECT_EQ(sum_numbers("1 2", ColumnBlock{0, 0, 5, 9}, 4), no_numbers);
  // Here the text has two rows: unlike number insertion, a sum does not count the empty row after
  // the last break, so index 2 is reported as row 3.
  EXPECT_EQ(sum_numbers("1\n2\n", ColumnBlock{0, 2, 0, 1}, 4),
            std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "row 3 is past the end"}));
  EXPECT_EQ(sum_numbers("1\n2\n", ColumnBlock{1, 0, 0, 1}, 4),
            std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "the first row is after the last"}));
}

}  // namespace
