// Delimiters, delimited fields, field widths and the conversions between delimited and fixed-width text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penwright-text/column.hpp"

namespace {

using namespace penwright::text;
using Widths = std::vector<std::uint64_t>;
using Fields = std::vector<std::string>;

TEST(DelimitedFields, DelimiterTextAndQuotes) {
  EXPECT_EQ(delimiter_char(""), std::nullopt);
  // Only the exact text `^t` means a tab. Otherwise the first character counts and the rest is
  // ignored, so `^T` gives the caret.
  EXPECT_EQ(delimiter_char("^t"), U'\t');
  EXPECT_EQ(delimiter_char(";x"), U';');
  EXPECT_EQ(delimiter_char("^T"), U'^');
  EXPECT_EQ(delimiter_char("\xc2\xa7!"), U'\u00A7');

  // Quotes protect a delimiter but stay in the field; nothing is unquoted.
  EXPECT_EQ(split_delimited_fields("a,'b,c',d", U',', true), (Fields{"a", "'b,c'", "d"}));
  EXPECT_EQ(split_delimited_fields("a,'b,c',d", U',', false), (Fields{"a", "'b", "c'", "d"}));
  // The apostrophe opens a quote that never closes, so the comma after it no longer splits.
  EXPECT_EQ(split_delimited_fields("it's,fine", U',', true), (Fields{"it's,fine"}));
  EXPECT_EQ(split_delimited_fields("x\"a,b\"y,z", U',', true), (Fields{"x\"a,b\"y", "z"}));  // opens mid-field
  // Even an empty line has one field, and a delimiter at the end adds an empty one after it.
  EXPECT_EQ(split_delimited_fields("", U',', true), (Fields{""}));
  EXPECT_EQ(split_delimited_fields("a,", U',', true), (Fields{"a", ""}));
  EXPECT_EQ(split_delimited_fields("a\"b\"c", U'"', true), (Fields{"a\"b\"c"}));  // quotes come first
  EXPECT_EQ(split_delimited_fields("a\"b\"c", U'"', false), (Fields{"a", "b", "c"}));
  EXPECT_EQ(split_delimited_fields("\xe6\xbc\xa2\xc2\xa7x\xc2\xa7", U'\u00A7', false), (Fields{"\xe6\xbc\xa2", "x", ""}));
}

TEST(FieldWidths, MeasuredAndTyped) {
  // Each width is the widest field at that position over all lines: `ab` and `abcd` give 4, and
  // `c` alone gives 1.
  EXPECT_EQ(measure_field_widths("ab,c\nabcd", U',', true, 4), (Widths{4, 1}));
  // An empty field measures 1, not 0, because the conversions refuse a width of zero.
  EXPECT_EQ(measure_field_widths("a,,b", U',', true, 4), (Widths{1, 1, 1}));
  EXPECT_EQ(measure_field_widths("", U',', true, 4), Widths{});
  EXPECT_EQ(measure_field_widths("\xe6\xbc\xa2;\tx\r\n\a", U';', false, 4), (Widths{2, 5}));  // tab from the field's start

  // Blanks around a number and one plus sign are accepted; the next case shows that other Unicode
  // white space is too.
  EXPECT_EQ(parse_field_widths(" 4, 8 ,+2"), (Widths{4, 8, 2}));
  EXPECT_EQ(parse_field_widths("\xe3\x80\x80" "7\xc2\xa0"), (Widths{7}));
  // A zero, an empty entry, a second sign or a trailing letter spoils the whole list. The last
  // entry is 2 to the power of 64, one more than a 64-bit width can hold.
  for (std::string_view bad : {"4,0", "4,", "4;5", "", "10,,5", "-3", "++3", "3x", "18446744073709551616"}) {
    EXPECT_EQ(parse_field_widths(bad), std::unexpected(ColumnError{ColumnError::Kind::InvalidWidths,
                                                                   "'" + std::string(bad) + "' is not a list of positive widths"}))
        << bad;
  }
  EXPECT_EQ(parse_field_widths("10,,5").error().text(), "Invalid widths: '10,,5' is not a list of positive widths");
}

TEST(FixedWidth, ConversionsBothWays) {
  struct Case {
    const char* name;
    std::expected<std::string, ColumnError> actual, expected;
  };
  // The two flags of `to_fixed_width` are quote handling and keeping the delimiters. The last
  // field of a line is not padded, and the last width serves all further fields: {2} cuts both
  // fields of `abcd,abcd`, giving `abab`. Going back, {4, 2} splits `ab  cdef` into `ab`, `cd` and
  // `ef`. A wide character cut by a field's edge leaves a blank on each side; the trailing one is
  // trimmed, so `a` is followed by ` z`.
  const Case cases[] = {
      {"padded but the last", to_fixed_width("ab,c\nabcd", U',', {4, 1}, true, false, 4), "ab  c\nabcd"},
      {"kept delimiters", to_fixed_width("ab,c\nabcd", U',', {4, 1}, true, true, 4), "ab  ,c\nabcd"},
      {"cut to the width", to_fixed_width("abcd,abcd\r\n", U',', {2}, true, false, 4), "abab\r\n"},
      {"a wide character beyond the width goes", to_fixed_width("a\xe6\xbc\xa2,b", U',', {2}, false, false, 4), "a b"},
      {"quoted delimiters stay", to_fixed_width("'a,b',c", U',', {6}, true, true, 4), "'a,b' ,c"},
      {"a tab delimiter", to_fixed_width("a\tbb\n\tc", U'\t', {2}, false, false, 4), "a bb\n  c"},
      {"a non-ASCII delimiter kept", to_fixed_width("a\xc2\xa7" "b", U'\u00A7', {2}, false, true, 4), "a \xc2\xa7" "b"},
      {"back to delimited", to_delimited("ab  c\nabcd\n\nx", {4}, U',', 4), "ab,c\nabcd\n\nx"},
      {"the last width repeats", to_delimited("ab  cdef", {4, 2}, U';', 4), "ab;cd;ef"},
      {"leading blanks stay, trailing white space goes", to_delimited(" a\xc2\xa0 b ", {3}, U',', 4), " a, b"},
      {"a straddling wide character", to_delimited("a\xe6\xbc\xa2z", {2}, U',', 4), "a, z"},
      {"empty widths", to_fixed_width("a", U',', {}, true, false, 4),
       std::unexpected(ColumnError{ColumnError::Kind::InvalidWidths, "every field needs a positive width"})},
      {"a zero width", to_delimited("a", {3, 0}, U',', 4),
       std::unexpected(ColumnError{ColumnError::Kind::InvalidWidths, "every field needs a positive width"})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(FixedWidth, OneHugeFieldIsRefusedNotAllocated) {
  // Every line's first field padded to the widest one: 20,000 lines of 200,000 columns is 4 GB.
  std::string text(200'000, 'x');
  text += ",a\n";
  for (int i = 0; i < 20'000; ++i) text += "b,c\n";
  // One long line sets the first width for all lines, so about 280 KB of input asks for roughly 4
  // GB of output.
  const Widths widths = measure_field_widths(text, U',', true, 4);
  EXPECT_EQ(widths, (Widths{200'000, 1}));
  // The widths themselves are valid, so the error is InvalidRange and not InvalidWidths.
  EXPECT_EQ(to_fixed_width(text, U',', widths, true, false, 4),
            std::unexpected(ColumnError{ColumnError::Kind::InvalidRange, "the result would be larger than 2 GiB"}));
}

}  // namespace
