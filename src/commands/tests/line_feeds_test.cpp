// Line-terminator conversion, against dos2unix, mac2unix, unix2dos and unix2mac.
#include "commands/line_feeds.hpp"

#include <random>

#include <gtest/gtest.h>

#include "commands/tests/oracle.hpp"
#include "doc/utf8_text.hpp"

namespace penwright::commands {
namespace {

// Checks replace_line_feeds, first on small fixed texts and then against the outside conversion
// tools. The random tests build text with lines_with, convert it in the program and through
// run_tools, and expect equal results. Both use fixed seeds.
TEST(ReplaceLineFeeds, EveryKindOfBreak) {
  struct Case {
    const char* text;
    const char* terminator;
    const char* expected;
  };
  // CR LF counts as one break, not two. In "\r\r\n\n\r" the breaks are CR, CR LF, LF and CR, so
  // four line feeds come out.
  const Case cases[] = {
      {"a\r\nb\rc\nd", "\n", "a\nb\nc\nd"},
      {"a\r\nb\rc\nd", "\r\n", "a\r\nb\r\nc\r\nd"},
      {"a\r\nb\rc\nd", "\r", "a\rb\rc\rd"},
      {"\r\r\n\n\r", "\n", "\n\n\n\n"},
      {"no breaks", "\r\n", "no breaks"},
      {"", "\n", ""},
      {"end\r", "\n", "end\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_line_feeds(c.text, c.terminator), c.expected) << c.text;
}

// Lines of letters and blanks joined by the given breaks, chosen at random.
std::string lines_with(std::mt19937& random, const std::vector<std::string>& breaks, bool avoid_cr_before_crlf) {
  std::string text;
  // A length of 0 is allowed, so breaks can also stand directly next to each other.
  for (int i = 0; i < 200; ++i) {
    int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text.push_back("abc xyz"[random() % 7]);
    // From CR CR LF, dos2unix would leave CR LF, which mac2unix does not touch, so one break would
    // be lost. With LF put in instead, the earlier CR joins it to a single CR LF.
    std::string next = breaks[random() % breaks.size()];
    // A lone CR right before a CR LF is where the tool chain below cannot tell the breaks apart.
    if (avoid_cr_before_crlf && next == "\r\n" && !text.empty() && text.back() == '\r') next = "\n";
    text += next;
  }
  return text;
}

std::string run_tools(const testing::TempDir& dir, const std::string& text, const std::string& pipeline) {
  auto file = dir.write("in.txt", text);
  // The shell reports the status of the pipeline's last program, so that is the one the check
  // below covers.
  testing::Output out = testing::run_shell("< " + testing::quoted(file) + " " + pipeline);
  EXPECT_TRUE(out.ok) << pipeline;
  return out.text;
}

TEST(ReplaceLineFeeds, OneKindOfBreakAgreesWithTheTools) {
  testing::TempDir dir;
  std::mt19937 random(15);
  std::string crlf = lines_with(random, {"\r\n"}, false);
  std::string lf = lines_with(random, {"\n"}, false);
  std::string cr = lines_with(random, {"\r"}, false);
  // Each text has one kind of break, so a single tool is enough to give the expected result.
  EXPECT_EQ(replace_line_feeds(crlf, "\n"), run_tools(dir, crlf, "dos2unix -q"));
  EXPECT_EQ(replace_line_feeds(cr, "\n"), run_tools(dir, cr, "mac2unix -q"));
  EXPECT_EQ(replace_line_feeds(lf, "\r\n"), run_tools(dir, lf, "unix2dos -q"));
  EXPECT_EQ(replace_line_feeds(lf, "\r"), run_tools(dir, lf, "unix2mac -q"));
}

TEST(ReplaceLineFeeds, MixedBreaksAgreeWithTheToolChain) {
  testing::TempDir dir;
  std::mt19937 random(16);
  for (int round = 0; round < 3; ++round) {
    std::string mixed = lines_with(random, {"\r\n", "\n", "\r"}, true);
    // The tools each handle one kind of break, so mixed text is first brought to LF and then to
    // the wanted terminator. The function under test gets the mixed text directly each time.
    std::string to_lf = "dos2unix -q | mac2unix -q";
    std::string lf = replace_line_feeds(mixed, "\n");
    EXPECT_EQ(lf, run_tools(dir, mixed, to_lf));
    EXPECT_EQ(replace_line_feeds(mixed, "\r\n"), run_tools(dir, mixed, to_lf + " | unix2dos -q"));
    EXPECT_EQ(replace_line_feeds(mixed, "\r"), run_tools(dir, mixed, to_lf + " | unix2mac -q"));
    EXPECT_EQ(doc::count_line_breaks(lf), doc::count_line_breaks(mixed));  // the same number of lines
  }
}

}  // namespace
}  // namespace penwright::commands
