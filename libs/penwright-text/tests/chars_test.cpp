// Character-level text functions: the edge cases, the Unicode properties, and the PDF escape vs Python.
#include "penwright-text/chars.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penwright-text/unicode.hpp"

namespace penwright::text {
namespace {

TEST(Chars, PrefixesCountsAndRemovals) {
  // Counts are in characters, not bytes: é takes two bytes, so two characters are three bytes
  // here. A count beyond the end gives the whole text or nothing, as the cases below show.
  EXPECT_EQ(take_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(skip_chars("h\xC3\xA9llo", 2), "llo");
  EXPECT_EQ(skip_chars("ab", 2), "");
  EXPECT_EQ(skip_chars("ab", 5), "");
  EXPECT_EQ(skip_chars("ab", 0), "ab");
  EXPECT_EQ(take_chars("ab", 5), "ab");
  EXPECT_EQ(take_chars("ab", 0), "");
  // The ideographic space in front and the line separator at the end go, while the no-break space
  // between the letters stays. The literal is split because a hex escape would otherwise take the
  // following b as another digit.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a\xC2\xA0" "b \t\xE2\x80\xA8"), "a\xC2\xA0" "b");
  EXPECT_EQ(trim_white_space(" \n\xC2\x85"), "");
  EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");

  EXPECT_EQ(leading_indent(" \t x"), " \t ");
  // A no-break space is white space for `trim_white_space` but does not count as indentation.
  EXPECT_EQ(leading_indent("\xC2\xA0 x"), "");
  // Each pair is the input and the word expected at its start. Letters and digits of other scripts
  // belong to a word, as does a superscript two; `$`, `/` and a blank end it.
  const std::pair<std::string_view, std::string_view> words[] = {
      {"~/a.b", "~"},
      {"std::vector::push_back(", "std::vector::push_back"},
      {"x\xC2\xB2 + 1", "x\xC2\xB2"},
      {"\xC3\xA9\xC3\x9F\xCF\x80\xD9\xA3-x", "\xC3\xA9\xC3\x9F\xCF\x80\xD9\xA3"},
      {"a$b", "a"},
      {"", ""},
  };
  for (const auto& [in, out] : words) EXPECT_EQ(leading_word(in), out) << in;
  // Tag names are narrower than words: an underscore ends one and a non-ASCII letter cannot start
  // one, while colon and hyphen stay inside.
  EXPECT_EQ(leading_tag_name("a_b"), "a");
  EXPECT_EQ(leading_tag_name("\xC3\xA9"), "");
  EXPECT_EQ(leading_tag_name("svg:rect-x>"), "svg:rect-x");

  const unsigned char bytes[] = {0x00, 0xFF, 0x41, 0xE9};
  // Each byte is taken as the code point of the same number, so 0xFF becomes the two bytes C3 BF.
  // The length 6 is given because the text starts with a NUL, which would end a plain literal.
  EXPECT_EQ(latin1_to_string(bytes), std::string("\0\xC3\xBF" "A\xC3\xA9", 6));

  // The zero width space stays because it lacks the White_Space property; the ideographic and
  // no-break spaces have it and go.
  EXPECT_EQ(remove_whitespace("a\xE3\x80\x80" "b\xC2\xA0" "c\xE2\x80\x8B" "d\t"), "abc\xE2\x80\x8B" "d");
  EXPECT_EQ(remove_whitespace_and_underscores("1_000 000"), "1000000");
  EXPECT_EQ(trim_white_space("\xC2\xA0 a b\r\n"), "a b");
  EXPECT_EQ(trim_white_space(" \t"), "");
}

TEST(Chars, PdfEscape) {
  EXPECT_EQ(pdf_escape_text("a(b)\\c\td"), "a\\(b\\)\\\\c d");
  EXPECT_EQ(pdf_escape_text("\xE2\x82\xAC"), "\x80");
  // A character with no Windows-1252 byte becomes a decimal reference: U+03A9 is 937.
  EXPECT_EQ(pdf_escape_text("\xCE\xA9"), "&#937;");
  // Each control up to 0x1F becomes a blank of its own, without merging, and 0x7F passes
  // unchanged.
  EXPECT_EQ(pdf_escape_text("\r\x1F \x7F"), std::string("   \x7F"));
  // The WHATWG index holds these C1 code points; the rest of the row is references.
  EXPECT_EQ(pdf_escape_text("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"), "\x81\x8D\x8F\x90\x9D");
  // In Windows-1252 the bytes 0x80 and 0x9F stand for other characters, so these two code points
  // cannot be written as themselves.
  EXPECT_EQ(pdf_escape_text("\xC2\x80\xC2\x9F"), "&#128;&#159;");
  EXPECT_EQ(pdf_escaped_width(U'\u00E9'), 1u);
  // The width is that of the escaped output in bytes: U+4E2D is 20013, and `&#20013;` has eight.
  EXPECT_EQ(pdf_escaped_width(U'\u4E2D'), 8u);
}

// The scans go eight bytes a step: a byte that ends a run is found at every place in and across words.
TEST(Chars, RunsEndAtTheirByteWhereverItSits) {
  struct Case {
    std::string byte;
    std::string escaped;
    // Whether `printable_ascii_end` passes over the byte. It is independent of escaping: a
    // parenthesis is escaped yet printable, and 0x7F counts as printable here.
    bool printable;
  };
  // ( ) and backslash with their neighbours, the ends of printable ASCII, and a two-byte character.
  const std::vector<Case> cases = {{"(", "\\(", true},  {")", "\\)", true},       {"\\", "\\\\", true},
                                   {"'", "'", true},    {"*", "*", true},         {"]", "]", true},
                                   {" ", " ", true},    {"\x7F", "\x7F", true},   {std::string(1, '\0'), " ", false},
                                   {"\x1F", " ", false}, {"\xC3\xA9", "\xE9", false}};
  for (const Case& c : cases) {
    // With 17 filler letters the byte visits places 0 to 7 of the first word, 8 to 15 of the
    // second, and 16 and 17 in the rest that fills no word.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string text = std::string(at, 'a') + c.byte + std::string(17 - at, 'b');
      EXPECT_EQ(pdf_escape_text(text), std::string(at, 'a') + c.escaped + std::string(17 - at, 'b')) << at;
      EXPECT_EQ(printable_ascii_end(text, 0), c.printable ? text.size() : at) << at;
      // Starting on the byte itself must give the same end, so a byte that is not printable
      // returns its own position at once.
      EXPECT_EQ(printable_ascii_end(text, at), c.printable ? text.size() : at) << at;
    }
  }
}

// Every code point (surrogates and the five C1 ones aside) against Python's cp1252 encoder.
TEST(Chars, PdfEscapeMatchesPythonForEveryCodePoint) {
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no UTF-8 form. Python's codec leaves the other five undefined and would
    // write references, where `pdf_escape_text` gives single bytes.
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) continue;
    append_utf8(text, c);
  }
  // Encoding comes first, so the escapes work on bytes. The backslash is doubled before the
  // parentheses are escaped; the other way round, the backslashes added for them would be doubled
  // too.
  const char* script =
      "import sys\n"
      "skip = {0x81, 0x8D, 0x8F, 0x90, 0x9D}\n"
      "s = ''.join(chr(c) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF and c not in skip)\n"
      "b = s.encode('cp1252', 'xmlcharrefreplace')\n"
      "b = b.replace(b'\\\\', b'\\\\\\\\').replace(b'(', b'\\\\(').replace(b')', b'\\\\)')\n"
      "b = b.translate(bytes(32 if i <= 32 else i for i in range(256)))\n"
      "sys.stdout.buffer.write(b)\n";
  // The quoted here-document keeps the shell from expanding anything in the script, backslashes
  // included.
  FILE* pipe = ::popen(("/usr/bin/python3 -c \"$(cat <<'PY'\n" + std::string(script) + "PY\n)\"").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string expected;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) expected.append(buf, n);
  // A non-zero exit means Python failed, and its output would be no basis for the comparison.
  ASSERT_EQ(::pclose(pipe), 0);
  const std::string got = pdf_escape_text(text);
  ASSERT_EQ(got.size(), expected.size());
  // Compared as a bool, so a mismatch does not print both texts, which run to megabytes.
  EXPECT_TRUE(got == expected);
}

// The code points each property file lists for `property` (UnicodeData.txt: its general categories).
std::vector<bool> listed(const std::string& file, const std::vector<std::string>& values, int field) {
  // One flag per code point, so those no line lists stay false. A file that cannot be opened
  // leaves all of them false, and the comparison then fails.
  std::vector<bool> set(0x110000, false);
  std::ifstream in(std::string(PENWRIGHT_UNICODE_DATA) + "/" + file);
  std::string line;
  char32_t range_start = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream parts(line.substr(0, line.find('#')));
    for (std::string f; std::getline(parts, f, ';');) {
      const auto a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
      fields.push_back(a == std::string::npos ? "" : f.substr(a, b - a + 1));
    }
    if (static_cast<int>(fields.size()) <= field) continue;
    bool wanted = false;
    for (const auto& v : values) wanted = wanted || fields[field] == v;
    const auto dots = fields[0].find("..");
    char32_t first = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
    char32_t last = dots == std::string::npos ? first : static_cast<char32_t>(std::stoul(fields[0].substr(dots + 2), nullptr, 16));
    // UnicodeData.txt gives large blocks as two lines, one named First and one Last. The first
    // only stores its start; the second fills the range, so `range_start` must survive from one
    // line to the next.
    if (fields.size() > 1 && fields[1].ends_with("First>")) {
      range_start = first;
      continue;
    }
    if (fields.size() > 1 && fields[1].ends_with("Last>")) first = range_start;
    if (wanted)
      for (char32_t c = first; c <= last; ++c) set[c] = true;
  }
  return set;
}

TEST(Chars, PropertiesMatchUnicodeData) {
  const auto white = listed("PropList.txt", {"White_Space"}, 1);
  const auto alpha = listed("DerivedCoreProperties.txt", {"Alphabetic"}, 1);
  const auto numeric = listed("UnicodeData.txt", {"Nd", "Nl", "No"}, 2);
  std::size_t mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c) != white[c] || is_alphabetic(c) != alpha[c] || is_numeric(c) != numeric[c]) {
      // Reports the first four mismatches only; the count goes on, and the check after the loop
      // shows the total.
      if (++mismatches < 5) ADD_FAILURE() << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace penwright::text
