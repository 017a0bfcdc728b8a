// The windowed first match against the first match on the whole text: every start position, windows
// from one byte up, patterns whose answer depends on text past a window's end or before its start.
#include <gtest/gtest.h>

#include "penwright-search/search.hpp"
#include "penwright-search/search_valid.hpp"
#include "penwright-search/search_windowed.hpp"

namespace penwright::search {
namespace {

WindowedText windowed(const std::string& text, std::size_t* reads = nullptr) {
  return {text.size(), [&text, reads](std::size_t a, std::size_t b, std::string& out) {
            if (reads) *reads += b - a;
            out.append(text, a, b - a);
          }};
}

TEST(FindFirstWindowed, SameMatchAsTheWholeText) {
  struct Case {
    std::string pattern;
    Dialect dialect;
    bool whole_word = false;
    bool match_case = true;
  };
  const Case cases[] = {
      {"cat", Dialect::Literal},
      {"CAT", Dialect::Literal, true, false},
      {"é", Dialect::Literal},
      {"a+", Dialect::Perl},             // greedy: cut short by a window's end
      {"x*", Dialect::Perl},             // empty matches, one at a window's end
      {"$", Dialect::Perl},              // a line end, not a window's end
      {"^a", Dialect::Perl},             // a line start, not a window's start
      {"\\bca", Dialect::Perl},          // reads the character before the start
      {"t\\b", Dialect::Perl},           // and the one after the end
      {"(?<=ca)t", Dialect::Perl},       // a lookbehind across the window's start
      {"a(?=a{3}t)", Dialect::Perl},     // a lookahead across its end
      {"a(?!a)", Dialect::Perl},
      {"\\Aa|\\z", Dialect::Perl},       // only the text's own ends
      {"c(a)(t)?", Dialect::Perl},       // captures shifted with the match
      {"\\R", Dialect::Perl},            // CR LF split by a window
      {"é.", Dialect::Perl},             // two-byte characters split by a window
      {"[^\\n]{4,}", Dialect::Perl},     // a long run of anything but a line end
      {"?at", Dialect::Caret},
  };
  const std::string texts[] = {
      "aaaat cat\r\ncaaat\naé aa\n\nxcat", "catt cat\xC3\xA9\xC3\xA9 \r\n\r\naaaa", "", "a"};
  for (const Case& c : cases) {
    SearchQuery q;
    q.pattern = c.pattern;
    q.dialect = c.dialect;
    q.whole_word = c.whole_word;
    q.match_case = c.match_case;
    const auto compiled = compile_query(q, SearchContext{"", "", "\n"});
    ASSERT_TRUE(compiled) << c.pattern;
    for (const std::string& text : texts) {
      for (std::size_t from = 0; from <= text.size(); ++from) {
        if (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) continue;
        const auto expected = find_first_from_valid(*compiled, text, from);
        for (const std::size_t window : {1, 2, 3, 5, 8, 4096}) {
          EXPECT_EQ(find_first_windowed(*compiled, windowed(text), from, window), expected)
              << c.pattern << " in «" << text << "» from " << from << ", window " << window;
        }
      }
    }
  }
}

TEST(FindFirstWindowed, ReadsAboutAsFarAsTheNextMatch) {
  std::string text(1 << 20, 'a');
  text.replace(5000, 3, "cat");
  SearchQuery q;
  q.pattern = "cat";
  const auto compiled = compile_query(q, SearchContext{"", "", "\n"});
  ASSERT_TRUE(compiled);
  std::size_t reads = 0;
  const auto m = find_first_windowed(*compiled, windowed(text, &reads), 1000, 1024).value();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 5000u);
  EXPECT_LT(reads, 16u * 1024);
  reads = 0;
  EXPECT_FALSE(find_first_windowed(*compiled, windowed(text, &reads), 6000, 1024).value());
  EXPECT_LT(reads, 3 * text.size());
}

}  // namespace
}  // namespace penwright::search
