// Spaces to tabs, number padding and comma removal.
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/entab.hpp"
#include "penwright-text/number_pad.hpp"

namespace {

using namespace penwright::text;

// Runs of blanks are rebuilt from the columns they span, so existing tabs are measured again as
// well. With width 4, "abc\tx" has a tab that covers a single column and becomes a space, while in
// "    a    b" the second run goes from column 5 to 9 and becomes a tab to 8 plus one space.
// Columns start again after a line break.
TEST(EntabText, EveryCharacterKeepsItsColumn) {
  struct Case {
    std::string_view text;
    std::uint64_t width;
    bool leading_only;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a   b", 4, false, "a\tb"},
      {"abc  x", 4, false, "abc  x"},
      {"abc\tx", 4, false, "abc x"},
      {"        x", 4, false, "\t\tx"},
      {"  \t x", 4, false, "\t x"},
      {"a   \r\nb      \n", 4, false, "a\t\r\nb\t   \n"},
      {"    a    b", 4, true, "\ta    b"},
      {"    a    b", 4, false, "\ta\t b"},
      {"", 4, false, ""},
      {"a  b", 0, false, "a \tb"},
      {"\xe6\xbc\xa2  x", 4, false, "\xe6\xbc\xa2\tx"},         // a wide character takes two columns
      {"e\xcc\x81   x", 4, false, "e\xcc\x81\tx"},              // a combining mark takes none
      {"  x\t\ty", 8, false, "  x\t\ty"},
      {"\t \t", 4, false, "\t\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(entab_text(c.text, c.width, c.leading_only), c.expected) << c.text;
}

// The width counts bytes, so a two-byte character padded to 3 gets one zero. Only "-" is kept in
// front of the zeros; "+5" is padded as plain text to "00+5". A text already at or over the width
// is returned whole, never cut.
TEST(PadNumberText, ZerosAfterTheSignOrSpacesBehind) {
  struct Case {
    std::string text;
    std::uint64_t width;
    bool zeros;
    std::string_view expected;
  };
  const Case cases[] = {
      {"5", 4, true, "0005"},      {"-7", 4, true, "-007"},   {"-123", 4, true, "-123"},
      {"5", 4, false, "5   "},     {"-7", 4, false, "-7  "},  {"FF", 6, true, "0000FF"},
      {"FF", 6, false, "FF    "},  {"1A2B3C", 6, true, "1A2B3C"}, {"-", 3, true, "-00"},
      {"", 3, true, "000"},        {"", 3, false, "   "},    {"\xc3\xa9", 3, true, "0\xc3\xa9"},
      {"+5", 4, true, "00+5"},     {"12345", 3, true, "12345"}, {"-12345", 2, false, "-12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(pad_number_text(c.text, c.width, c.zeros), c.expected) << c.text;
}

// Just the ASCII comma goes; multi-byte separators, blanks and the decimal point pass through
// unchanged.
TEST(RemoveCommas, DropsOnlyCommas) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1,234.5", "1234.5"}, {"1,2,3", "123"}, {",", ""}, {"", ""}, {"1 234", "1 234"},
      {"1.234", "1.234"},   {"1\xc2\xa0" "2\xd9\xac" "3", "1\xc2\xa0" "2\xd9\xac" "3"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(remove_commas(text), expected);
}

}  // namespace
