// The matching-bracket search with constructed masks and with the default mask.
#include "commands/brace_match.hpp"

#include <gtest/gtest.h>

namespace penwright::commands {
namespace {

doc::Document text(std::string_view s) { return doc::Document::from_text(s, doc::LineEnding::Lf, "UTF-8"); }

struct BraceCase {
  const char* text;
  std::uint64_t caret;
  std::optional<std::uint64_t> match;
};

TEST(FindMatchingBrace, WithoutMask) {
  const BraceCase cases[] = {
      {"f(a)", 4, 1},               // caret right after the closing parenthesis
      {"f(a)", 1, 3},               // at the opening one
      {"((a)(b))", 0, 7},
      {"((a)(b))", 8, 0},
      {"([)]", 0, 2},               // other kinds do not count
      {"{<[x]>}", 2, 4},
      {"{<[x]>}", 6, 0},            // the bracket at the caret comes before the one behind it
      {"a(b", 1, std::nullopt},     // unmatched
      {"a)b", 2, std::nullopt},
      {"abc", 1, std::nullopt},     // no bracket
      {"", 0, std::nullopt},
      {"\xc3\xa9(\xc3\xbc)", 1, 3},  // positions are chars
      {"(\xe2\x82\xac)", 3, 0},
  };
  for (const BraceCase& c : cases) EXPECT_EQ(find_matching_brace(text(c.text), c.caret, {}), c.match) << c.text;
}

TEST(FindMatchingBrace, MaskedCharsDoNotCount) {
  doc::Document d = text("((x)) )");
  CodeMask mask{{1, 0, 1, 1, 1, 1, 1}};  // the inner '(' is not code
  EXPECT_EQ(find_matching_brace(d, 0, mask), 3u);
  EXPECT_EQ(find_matching_brace(d, 1, mask), 3u);  // '(' at 1 is masked: the one before the caret is used
  CodeMask none_at_caret{{0, 0, 1, 1, 1, 1, 1}};
  EXPECT_EQ(find_matching_brace(d, 1, none_at_caret), std::nullopt);
}

TEST(BuildCodeMask, StringsCharLiteralsAndLineComments) {
  const MaskSyntax c_like{"//", "\""};
  const MaskSyntax two_quotes{"#", "\"'"};
  struct Case {
    const char* text;
    MaskSyntax syntax;
    std::uint64_t caret;
    std::optional<std::uint64_t> match;
  };
  const Case cases[] = {
      {"f(\")\")", c_like, 1, 5},
      {"f(\"a\\\")\")", c_like, 1, 8},      // an escaped quote does not end the string
      {"(\"abc\n)", c_like, 0, 6},         // a string ends at the line feed
      {"( // )\r)", c_like, 0, 7},         // a line comment ends at CR
      {"( // )\n)", c_like, 0, 7},
      {"(')')", c_like, 0, 4},             // char literal
      {"('\\'')", c_like, 0, 5},           // escaped char literal
      {"(don't)", c_like, 0, 6},           // a lone apostrophe is code
      {"(')' # )\n)", two_quotes, 0, 9},   // the apostrophe is a quote here
      {"\")\"(", c_like, 1, std::nullopt},  // a bracket in a string is no candidate
  };
  for (const Case& c : cases) {
    doc::Document d = text(c.text);
    EXPECT_EQ(find_matching_brace(d, c.caret, build_code_mask(d, c.syntax)), c.match) << c.text;
  }
}

TEST(BuildCodeMask, NoMaskAboveTheLimit) {
  std::string big(code_mask_limit - 5, 'x');
  big.insert(0, "(\")\")");
  doc::Document at_limit = text(big);
  EXPECT_EQ(find_matching_brace(at_limit, 0, build_code_mask(at_limit, {"//", "\""})), 4u);
  big.push_back('x');
  doc::Document above = text(big);
  EXPECT_TRUE(build_code_mask(above, {"//", "\""}).code.empty());
  EXPECT_EQ(find_matching_brace(above, 0, build_code_mask(above, {"//", "\""})), 2u);
}

}  // namespace
}  // namespace penwright::commands
