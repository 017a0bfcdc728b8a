// Lines, terminators and positions; split_lines also against Python's splitlines(keepends=True).
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "penwright-text/lines.hpp"

namespace {

using namespace penwright::text;

// Spells every line as its content and the names of its terminator's characters, so that control
// characters can be read in the tables. A lone CR followed by CRLF comes out as [|CR][|CRLF].
std::string render(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    out += '[' + std::string(l.content) + '|';
    for (char c : l.terminator) out += c == '\r' ? "CR" : "LF";
    out += ']';
  }
  return out;
}

TEST(SplitLines, CutsAtCrLfAndCrlfOnly) {
  // Form feed, vertical tab, U+0085 and U+2028 stay inside the content. The literals are split
  // before b and c because a hex escape would take those letters as further digits.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"a", "[a|]"},
      {"\n", "[|LF]"},
      {"a\r\nb", "[a|CRLF][b|]"},
      {"\r\r\n", "[|CR][|CRLF]"},
      {"\n\r", "[|LF][|CR]"},
      {"x\r", "[x|CR]"},
      {"a\xc2\x85" "b\f\v\xe2\x80\xa8" "c\n", "[a\xc2\x85" "b\f\v\xe2\x80\xa8" "c|LF]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(render(split_lines(text)), expected) << text;
}

TEST(SplitLines, AgreesWithPythonSplitlines) {
  const char* python = std::getenv("PENWRIGHT_PYTHON") ? std::getenv("PENWRIGHT_PYTHON") : "/usr/bin/python3";
  const std::string path = ::testing::TempDir() + "penwright-split-lines.txt";
  // Forty random texts of a, é, CR and LF, NUL between them; Python prints each one's line lengths.
  std::mt19937 random(7);
  // Python's splitlines also cuts at form feed, U+0085 and others that split_lines leaves alone,
  // so the pieces hold just the breaks on which both agree.
  const char* pieces[] = {"a", "\xc3\xa9", "\r", "\n"};
  std::vector<std::string> texts(40);
  std::string joined;
  for (std::string& text : texts) {
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % 4];
    joined += text + '\0';
  }
  // The NUL after the last text has to go: split would otherwise yield a forty-first, empty text
  // and one output line too many.
  joined.pop_back();
  // The stream is a temporary, closed at the end of this statement, so the data is on file before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << joined;
  // An empty newline argument keeps Python from turning CR and CRLF into LF. Lengths are taken
  // after encoding, so é counts as two bytes on both sides.
  const std::string command = std::string(python) +
                              " -c 'import sys; t=open(sys.argv[1],encoding=\"utf-8\",newline=\"\").read();"
                              "[print(\" \".join(str(len(p.encode())) for p in x.splitlines(True))) for x in t.split(\"\\0\")]' " +
                              path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string theirs;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) theirs.append(buffer, got);
  ASSERT_EQ(pclose(pipe), 0);
  std::string ours;
  for (const std::string& text : texts) {
    std::string lengths;
    for (const Line& l : split_lines(text))
      lengths += (lengths.empty() ? "" : " ") + std::to_string(l.content.size() + l.terminator.size());
    ours += lengths + "\n";
  }
  EXPECT_EQ(ours, theirs);
}

TEST(MajorityLineTerminator, TiesFavourLfThenCrlf) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\nb\nc\r\nd\r\n", "\n"}, {"a\rb\rc\r\nd\r\n", "\r\n"}, {"a\rb\rc\nd\n", "\n"},
      {"a\r", "\r"},              {"no terminator", "\n"},       {"", "\n"},
      {"a\r\nb", "\r\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(majority_line_terminator(text), expected) << text;
}

TEST(LineAndColumnAt, CountsCharactersAndOneBreakPerCrlf) {
  struct Case {
    std::string_view text;
    std::uint64_t offset;
    LineColumn expected;
  };
  // The third expected number is the offset after clamping to the text: 99 in a text of three
  // bytes becomes 3. An offset between CR and LF still belongs to the line they end.
  const Case cases[] = {
      {"", 0, {1, 1, 0}},
      {"ab\r\ncd", 0, {1, 1, 0}},
      {"ab\r\ncd", 2, {1, 3, 2}},
      {"ab\r\ncd", 3, {1, 4, 3}},
      {"ab\r\ncd", 4, {2, 1, 4}},
      {"ab\r", 3, {2, 1, 3}},
      {"x\ny", 99, {2, 2, 3}},
      {"\xc3\xa9\xe2\x82\xac!", 5, {1, 3, 5}},
      {"a\rb\nc", 4, {3, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_and_column_at(c.text, c.offset), c.expected) << c.text << " @" << c.offset;
}

}  // namespace
