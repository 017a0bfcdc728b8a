// Brace-depth re-indentation: levels, strings and comments that hide brackets, terminators kept.
#include "extras/reindent.hpp"

#include <gtest/gtest.h>

namespace penwright::extras {
namespace {

// One table drives reindent_text: each row gives a text, a base, a unit and the exact result, so a
// single changed byte, line terminators included, fails that row.
TEST(Reindent, IndentsByOpenBracketsAndKeepsEveryTerminator) {
  struct Case {
    const char* name;
    // `base` is written even at depth zero, and `unit` once per open bracket. With a one-space
    // unit, "{[(" puts x three spaces in, and the closers leading the next line bring that line
    // itself back to zero.
    std::string_view text, base, unit, want;
  } cases[] = {
      {"block", "if (x) {\nfoo();\n}", "", "    ", "if (x) {\n    foo();\n}"},
      {"else line one level less", "if (a) {\nx;\n  } else {\ny;\n}\n", "", "\t", "if (a) {\n\tx;\n} else {\n\ty;\n}\n"},
      {"brace in a string", "s = \"{\";\nx;", "", "\t", "s = \"{\";\nx;"},
      {"escaped quote stays in the string", "s = \"a\\\"{\";\nx;", "", "\t", "s = \"a\\\"{\";\nx;"},
      {"backtick and apostrophe strings", "a = `(` + '[';\nb;", "", "\t", "a = `(` + '[';\nb;"},
      {"quote after a comment", "f(); // it's {\n  g();", "", "\t", "f(); // it's {\ng();"},
      {"string ends with its line", "s = \"{\nx;", "", "\t", "s = \"{\nx;"},
      {"CRLF and CR byte for byte", "{\r\nx\r}\r\n", "", "\t", "{\r\n\tx\r}\r\n"},
      {"blank lines become empty", "{\n   \t\nx\n}", "", "  ", "{\n\n  x\n}"},
      {"base before every line", "{\nx\n}", "  ", "\t", "  {\n  \tx\n  }"},
      {"depth never below zero", "}\n)\nx\n", "", "\t", "}\n)\nx\n"},
      {"several leading closers", "{[(\nx\n)]}\ny", "", " ", "{[(\n   x\n)]}\ny"},
      {"empty", "", "", "\t", ""},
  };
  // The row's name is streamed because the compared texts alone would not tell which case failed.
  for (const Case& c : cases) EXPECT_EQ(reindent_text(c.text, c.base, c.unit), c.want) << c.name;
}

}  // namespace
}  // namespace penwright::extras
