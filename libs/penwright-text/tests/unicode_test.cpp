// The Unicode helpers: widths against Debian's Unicode data files, case mapping and properties.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/unicode.hpp"

namespace {

using namespace penwright::text;

// Checks the Unicode helpers against data files and fixed samples. The width test reads the
// general category and East Asian width of characters into two maps, using code_range and trim to
// take the fields apart, and then compares char_display_width with what the two properties imply.
// The other tests use literal bytes to pin down case mapping, character properties, and UTF-8
// decoding and encoding, including how far the position moves on ill-formed input.
std::pair<char32_t, char32_t> code_range(const std::string& field) {
  const auto dots = field.find("..");
  const char32_t first = static_cast<char32_t>(std::stoul(field.substr(0, dots), nullptr, 16));
  return {first, dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(field.substr(dots + 2), nullptr, 16))};
}

// Removes spaces only, not tabs; a string of nothing but spaces gives an empty one.
std::string trim(std::string s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

TEST(CharDisplayWidth, MatchesUnicodeDataAndEastAsianWidth) {
  const std::string dir = PENWRIGHT_UNICODE_DATA;
  std::map<char32_t, std::string> category;  // assigned characters
  std::ifstream data(dir + "/UnicodeData.txt");
  ASSERT_TRUE(data) << dir;
  std::string line;
  char32_t range_start = 0;
  bool in_range = false;
  while (std::getline(data, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, ';');) f.push_back(part);
    const char32_t c = code_range(f[0]).first;
    // UnicodeData.txt gives large blocks as two lines, named First and Last. The first only stores
    // the start; the next line then fills the whole range with its category.
    if (f[1].ends_with("First>")) {
      range_start = c;
      in_range = true;
      continue;
    }
    for (char32_t x = in_range ? range_start : c; x <= c; ++x) category[x] = f[2];
    in_range = false;
  }
  std::map<char32_t, std::string> east_asian;
  std::ifstream eaw(dir + "/EastAsianWidth.txt");
  ASSERT_TRUE(eaw);
  while (std::getline(eaw, line)) {
    // The comment is cut off before the semicolon is looked for, so comment lines and blank lines
    // are skipped.
    line = line.substr(0, line.find('#'));
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    const auto [first, last] = code_range(trim(line.substr(0, semi)));
    for (char32_t x = first; x <= last; ++x) east_asian[x] = trim(line.substr(semi + 1));
  }
  std::size_t marks = 0, wide = 0, wide_marks = 0;
  for (const auto& [c, gc] : category) {
    // A character missing from the file gets an empty width here and so counts as neither wide nor
    // full-width.
    const std::string& w = east_asian[c];
    // Tested before the width, because a combining mark takes no column even when it is listed as
    // wide.
    if (gc == "Mn" || gc == "Me") {
      ++marks;
      wide_marks += w == "W";
      EXPECT_EQ(char_display_width(c), 0u) << std::hex << static_cast<unsigned>(c);
    } else if (w == "W" || w == "F") {
      ++wide;
      EXPECT_EQ(char_display_width(c), 2u) << std::hex << static_cast<unsigned>(c);
    }
  }
  // Shows that the case of a wide mark really occurred; the lower bounds after it catch data that
  // was read only in part.
  EXPECT_EQ(wide_marks, 7u);
  EXPECT_GT(marks, 1900u);
  EXPECT_GT(wide, 90000u);
  EXPECT_EQ(char_display_width('a'), 1u);
  EXPECT_EQ(char_display_width(0x200B), 0u);
}

TEST(Lowercase, FullMappingWithFinalSigma) {
  // Sigma becomes ς (CF 82) at the end of a word and σ (CF 83) at the start of the next.
  EXPECT_EQ(lowercase("ΟΔΟΣ ΣΑ"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82 \xcf\x83\xce\xb1");  // final sigma
  EXPECT_EQ(lowercase("\xc4\xb0"), "i\xcc\x87");  // İ lowercases to two characters
  EXPECT_EQ(lowercase("\xe2\x84\xaa"), "k");      // KELVIN SIGN
  EXPECT_EQ(lowercase("ABC é É"), "abc é é");
}

TEST(Properties, AlphabeticNumericWhiteSpace) {
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  for (const char32_t c : {U'7', U'\u0663', U'\u2167', U'\u00bd'}) EXPECT_TRUE(is_numeric(c));  // Nd, Nd, Nl, No
  EXPECT_FALSE(is_numeric(U'x'));
  for (const char32_t c : {U' ', U'\t', U'\u00a0', U'\u3000', U'\u2028'}) EXPECT_TRUE(is_white_space(c));
  EXPECT_FALSE(is_white_space(U'\u200b'));
}

TEST(Utf8, ValidityAndDecoding) {
  EXPECT_TRUE(is_valid_utf8("a\xc3\xa9\xf0\x9f\x98\x80"));
  // A cut-off sequence, a surrogate, an overlong form, an impossible byte and a stray continuation
  // byte.
  for (const std::string_view bad : {"\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xff", "a\x80"}) EXPECT_FALSE(is_valid_utf8(bad));
  std::size_t pos = 1;
  EXPECT_EQ(next_char("a\xf0\x9f\x98\x80", pos), U'\U0001F600');
  EXPECT_EQ(pos, 5u);
  // Ill-formed: U+FFFD, and the position stays inside the text.
  const std::pair<std::string_view, std::size_t> bad[] = {{"\xf0", 1}, {"\xe2\x82", 2}, {"\xff\x41", 1}, {"\xc3(", 1}};
  // A truncated E2 82 is consumed as one unit, but C3 before "(" takes one byte, so the bracket is
  // still read as a character.
  for (const auto& [text, after] : bad) {
    pos = 0;
    EXPECT_EQ(next_char(text, pos), U'\uFFFD');
    EXPECT_EQ(pos, after);
  }
  std::string out;
  append_utf8(out, U'\U0001F600');
  append_utf8(out, U'€');
  EXPECT_EQ(out, "\xf0\x9f\x98\x80\xe2\x82\xac");
}

}  // namespace
