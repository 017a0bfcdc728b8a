// Invalid documents are refused with the line and column of the fault; tomllib refuses them too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_check.hpp"
#include "toml-edit/document.hpp"

namespace toml_edit {
namespace {

// Feeds malformed TOML to Document::parse and checks that it is refused at the expected line and
// column with a message. One table of rows drives the main test, and every seventh row, with a few
// exceptions, also goes to tomllib, whose answer must start with "error:". Lines and columns count
// from 1, and columns count characters, not bytes. A NUL byte cannot be held in the table's plain
// C strings, so it has its own test.
struct Invalid {
  const char* text;
  std::size_t line;
  std::size_t column;  // 0: not checked
};

const Invalid invalid_documents[] = {
    // Keys and key/value lines.
    {"a = 1\na = 2\n", 2, 1},
    {"a = 1\n\"a\" = 2\n", 2, 1},
    {"a.b = 1\na.b = 2\n", 2, 1},
    {"a = 1\na.b = 2\n", 2, 1},
    {"= 1\n", 1, 1},
    {"a =\n", 1, 4},
    {"a = # no value\n", 1, 5},
    {"a\n", 1, 2},
    {"a b = 1\n", 1, 3},
    {"a = 1 b = 2\n", 1, 7},
    {"a.= 1\n", 1, 3},
    {"a..b = 1\n", 1, 3},
    {"\"\"\"a\"\"\" = 1\n", 1, 1},
    {"a = \"x\" \"y\"\n", 1, 9},
    {"ke y = 1\n", 1, 4},
    {"é = 1\n", 1, 1},
    // Strings.
    {"a = \"\\q\"\n", 1, 6},
    {"a = \"\\x41\"\n", 1, 6},
    {"a = \"\\u00\"\n", 1, 6},
    {"a = \"\\uD800\"\n", 1, 6},
    {"a = \"\\U00110000\"\n", 1, 6},
    {"a = \"unterminated\n", 1, 18},
    {"a = 'unterminated\n", 1, 18},
    {"a = \"tab\x01\"\n", 1, 9},
    {"a = \"del\x7f\"\n", 1, 9},
    {"a = '\x7f'\n", 1, 6},
    {"a = \"\"\"open\n", 2, 1},
    {"a = '''open\n", 2, 1},
    {"a = \"\"\"x \\ y\"\"\"\n", 1, 10},
    {"a = \"\"\"six\"\"\"\"\"\"\n", 1, 16},
    {"a = '''six''''''\n", 1, 16},
    {"a = \"\"\"cr\rlf\"\"\"\n", 1, 10},
    // Numbers.
    {"a = 01\n", 1, 5},
    {"a = 1__0\n", 1, 5},
    {"a = _1\n", 1, 5},
    {"a = 1_\n", 1, 5},
    {"a = +0x1\n", 1, 5},
    {"a = 0X1\n", 1, 5},
    {"a = 0b2\n", 1, 5},
    {"a = 0o8\n", 1, 5},
    {"a = 9223372036854775808\n", 1, 5},
    {"a = -9223372036854775809\n", 1, 5},
    {"a = 0x8000000000000000\n", 1, 5},
    {"a = 1.\n", 1, 5},
    {"a = .1\n", 1, 5},
    {"a = 1e\n", 1, 5},
    {"a = 1.e5\n", 1, 5},
    {"a = 00.1\n", 1, 5},
    {"a = infinity\n", 1, 5},
    {"a = NaN\n", 1, 5},
    {"a = True\n", 1, 5},
    {"a = truex\n", 1, 9},
    // Dates and times.
    {"a = 2021-02-29\n", 1, 5},
    {"a = 2021-13-01\n", 1, 5},
    {"a = 2021-04-31\n", 1, 5},
    {"a = 2021-00-10\n", 1, 5},
    {"a = 24:00:00\n", 1, 5},
    {"a = 12:60:00\n", 1, 5},
    {"a = 12:30\n", 1, 10},
    {"a = 12:30:00.\n", 1, 14},
    {"a = 2021-01-01T\n", 1, 16},
    {"a = 2021-01-01T12:00:00+24:00\n", 1, 24},
    {"a = 2021-1-01\n", 1, 11},
    {"a = 1979-05-27 07:32\n", 1, 21},
    // Arrays and inline tables.
    {"a = [1 2]\n", 1, 8},
    {"a = [,]\n", 1, 6},
    {"a = [1,,2]\n", 1, 8},
    {"a = [1\n", 2, 1},
    {"a = {b = 1,}\n", 1, 12},
    {"a = {b = 1\n", 1, 11},
    {"a = {\nb = 1}\n", 1, 6},
    {"a = {b = 1, b = 2}\n", 1, 13},
    {"a = {b.c = 1, b = 2}\n", 1, 15},
    {"a = {b = {c = 1}, b.d = 2}\n", 1, 19},
    {"a = {b = 1}\na.c = 2\n", 2, 1},
    {"a = {b = 1}\n[a]\n", 2, 1},
    {"a = {b = 1}\n[a.c]\n", 2, 1},
    {"a = [{b = 1}]\n[[a]]\n", 2, 1},
    {"a = []\n[a.b]\n", 2, 1},
    // Tables.
    {"[a]\n[a]\n", 2, 1},
    {"[a]\nb = 1\n[a.b]\n", 3, 1},
    {"[a.b]\n[a]\n[a]\n", 3, 1},
    {"a.b = 1\n[a]\n", 2, 1},
    {"[a]\nb.c = 1\n[a.b]\n", 3, 1},
    {"[fruit]\napple.color = 'red'\napple.taste.sweet = true\n[fruit.apple.taste]\n", 4, 1},
    {"[a.b.c]\nz = 9\n[a]\nb.c.t = 1\n", 4, 1},
    {"[a]\n[[a]]\n", 2, 1},
    {"[[a]]\n[a]\n", 2, 1},
    {"[[a.b]]\n[a]\nb.c = 1\n", 3, 1},
    {"[a\n", 1, 3},
    {"[a]]\n", 1, 4},
    {"[[a]\n", 1, 4},
    {"[ [a]]\n", 1, 3},
    {"[]\n", 1, 2},
    {"[a.]\n", 1, 4},
    {"[a] b = 1\n", 1, 5},
    {"[a]\nb = 1\n[b]\n[a]\n", 4, 1},
    // Comments, whitespace and bytes.
    {"# bell \x07\n", 1, 8},
    {"a = 1 # del \x7f\n", 1, 13},
    {"a = 1\rb = 2\n", 1, 6},
    {"\r\n\r", 2, 1},
    {"a = \"\xff\"\n", 1, 6},
    {"a = \"\xc3\"\n", 1, 6},
    {"a = '\xed\xa0\x80'\n", 1, 6},
    {"\xEF\xBB\xBF\xEF\xBB\xBF a = 1\n", 1, 1},
};

TEST(Invalid, RefusedWithThePositionOfTheFault) {
  for (const Invalid& c : invalid_documents) {
    // The length runs to the terminating NUL, so bytes such as \xff and \x7f reach the parser
    // unchanged.
    std::string text(c.text, std::char_traits<char>::length(c.text));
    SCOPED_TRACE(text);
    auto doc = Document::parse(text);
    // This must be ASSERT, because the lines below read an error that only a refused document has.
    // If a row is accepted, the printed document shows what was made of it.
    ASSERT_FALSE(doc) << doc->print();
    EXPECT_EQ(doc.error().line, c.line) << doc.error().text();
    if (c.column) {
      EXPECT_EQ(doc.error().column, c.column) << doc.error().text();
    }
    EXPECT_FALSE(doc.error().message.empty());
  }
}

TEST(Invalid, NulByteIsRefused) {
  auto doc = Document::parse(std::string("a = 1\n# \0\n", 10));
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().line, 2u);
  EXPECT_EQ(doc.error().column, 3u);
}

TEST(Invalid, TomllibAlsoRefusesThem) {
  // A few from each group keep the oracle honest.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < std::size(invalid_documents); i += 7) {
    std::string text = invalid_documents[i].text;
    // tomllib's integers are unbounded; ours stop at 64 bits as TOML asks.
    if (text.starts_with("\xEF\xBB\xBF") || text.find("922337") != std::string::npos ||
        text.find("0x8") != std::string::npos)
      continue;
    // Skipped rows leave no gap here, so the answers are matched by the index in texts, not by the
    // row number in the table.
    texts.push_back(std::move(text));
  }
  const std::vector<std::string> python = testing::python_dumps(texts);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(python[i].starts_with("error:")) << texts[i];
}

TEST(Invalid, MessagesNameTheFault) {
  // The lambda reads error() without checking, so it may be given only texts that are refused.
  auto message = [](const char* text) { return Document::parse(text).error().text(); };
  EXPECT_EQ(message("a = 1\na = 2\n"), "line 2, column 1: duplicate key a");
  EXPECT_EQ(message("[a]\n[a]\n"), "line 2, column 1: table [a] is defined more than once");
  EXPECT_EQ(message("x = \"\\q\""), "line 1, column 6: invalid escape sequence");
  EXPECT_EQ(message("d = 2021-02-30"), "line 1, column 5: invalid date 2021-02-30");
  // é takes two bytes in UTF-8 but one column: the backslash is byte 8 of the line and column 7.
  EXPECT_EQ(message("s = \"é\\q\""), "line 1, column 7: invalid escape sequence");
}

}  // namespace
}  // namespace toml_edit
