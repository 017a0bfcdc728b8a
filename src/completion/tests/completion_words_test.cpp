/*
 * Checks the word gathering, the prefix search and the popup list on plain values, with no window
 * or frame. Gathering is compared with fixed tables and, over a rope of many chunks, with the
 * counts of grep, sort and uniq. The prefix tests use char positions in one small document. The
 * list tests change a single popup step by step, so each expectation there depends on the calls
 * before it.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "completion/completion_words.hpp"

namespace penwright::completion {
namespace {

using Words = std::vector<std::string>;

// The result owns its strings, so the rope and the language list may end with this call.
Words gather(std::string_view text, std::string_view prefix, std::string_view word_chars = "_",
             std::string_view language = "text") {
  const auto lang = language_words(language);
  return gather_completion_words(rope::Rope(text), prefix, lang, WordChars(word_chars));
}

TEST(CompletionGather, Cases) {
  struct Case {
    const char* text;
    const char* prefix;
    const char* word_chars;
    Words words;
  };
  // In "al al alpha" the frequent "al" equals the prefix and is left out. foo-bar counts as one
  // word only once the hyphen is listed; otherwise it splits into foo and bar, and foo is no
  // longer than the prefix.
  const Case cases[] = {
      {"alpha alphabet alpha alpine\nal", "al", "_", {"alpha", "alphabet", "alpine"}},
      {"alpha alphabet alpha alpine\nal", "Al", "_", {}},
      {"al al alpha", "al", "_", {"alpha"}},
      {"foo-bar foo_baz", "foo", "_", {"foo_baz"}},
      {"foo-bar foo_baz", "foo", "_-", {"foo-bar", "foo_baz"}},
      {"naïve naïveté na", "na", "_", {"naïve", "naïveté"}},
      {"x·y x·z x", "x", "·", {"x·y", "x·z"}},
      {"ab\xC2\xA0" "abc ab", "ab", "_", {"abc"}},  // a no-break space separates
      {"", "a", "_", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(gather(c.text, c.prefix, c.word_chars), c.words) << c.text << " / " << c.prefix;
}

TEST(CompletionGather, LanguageWordsFollowTheTextsWords) {
  // const sorts before conx by bytes but comes after it, because words found in the text precede
  // those known only from the language.
  EXPECT_EQ(gather("int conx = cond; cond;", "con", "_", "c"),
            (Words{"cond", "conx", "const", "constexpr", "continue"}));
  const Words c = gather("", "con", "_", "c");
  EXPECT_TRUE(std::ranges::find(c, "continue") != c.end());
  EXPECT_EQ(gather("", "con", "_", "no-such-language"), Words{});
}

TEST(CompletionGather, AtMostSixtyMostFrequentFirst) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    // Word i is written i % 7 + 1 times: w13 seven times, w14 once.
    for (int k = 0; k <= i % 7; ++k) text += "w" + std::to_string(i) + " ";
  }
  const Words words = gather(text, "w");
  ASSERT_EQ(words.size(), max_completion_words);
  EXPECT_EQ(words.front(), "w13");  // seven times, the lowest in byte order
  // Each of the counts seven to four has 14 words, 56 together, which leaves four places for the
  // words that occur three times.
  EXPECT_EQ(words.back(), "w30");  // the fourth of the three-times words, by bytes: w16 w2 w23 w30
}

// Over a rope of many chunks, so that words span chunk ends, against grep, sort and uniq.
TEST(CompletionGather, ManyChunksAsGrepCounts) {
  // A fixed seed gives the same text in every run.
  std::mt19937 rng(7);
  // "bal" and "x_al" hold "al" inside a word and must not be found, since the underscore is a word
  // char here.
  const std::vector<std::string> stems = {"al", "alp", "alpha", "alpine", "alder", "bal", "x_al", "al_"};
  std::string text;
  while (text.size() < 400'000) {
    text += stems[rng() % stems.size()] + std::to_string(rng() % 500);
    text += " \n,.-"[rng() % 5];
  }
  const rope::Rope rope(text);
  std::size_t chunks = 0;
  for (rope::Rope::ChunkCursor c(rope, 0); c.valid(); c.next()) ++chunks;
  ASSERT_GT(chunks, 50U);

  const auto file = std::filesystem::temp_directory_path() / ("penwright-completion-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the text is on disk before grep
  // reads it.
  std::ofstream(file, std::ios::binary) << text;
  // The + asks for at least one char after "al", as gathering wants words longer than the prefix.
  // uniq counts only neighbours, hence the first sort; the second orders by falling count, then by
  // word, and the C locale makes that byte order.
  const std::string command = "LC_ALL=C grep -oE '\\bal[[:alnum:]_]+' '" + file.string() +
                              "' | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 | head -60";
  Words peer;
  FILE* pipe = ::popen(command.c_str(), "r");
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string_view v(line);
    v.remove_suffix(1);
    // uniq pads its counts: from "   12 alp3" the leading blanks go, then everything up to the
    // next blank, leaving "alp3".
    peer.emplace_back(v.substr(v.find_first_not_of(' ')).substr(v.substr(v.find_first_not_of(' ')).find(' ') + 1));
  }
  ::pclose(pipe);
  std::filesystem::remove(file);
  // The peer must fill the list, so that the cut at 60 is compared too.
  ASSERT_EQ(peer.size(), max_completion_words);
  EXPECT_EQ(gather_completion_words(rope, "al", {}, WordChars("_")), peer);
}

TEST(CompletionPrefix, StopsAtSeparatorsAndTheLineStart) {
  const auto doc = doc::Document::from_text("alpha\nbeta al\n x-y_z\nnaïve", doc::LineEnding::Lf, "UTF-8");
  const WordChars word_chars("_");
  struct Case {
    std::uint64_t caret;
    std::uint64_t start;
  };
  // "alpha\n" is 0..5, "beta al\n" 6..13, " x-y_z\n" 14..20, "naïve" 21..25.
  const Case cases[] = {{5, 0}, {6, 6}, {10, 6}, {11, 11}, {13, 11}, {12, 11}, {14, 14}, {20, 17}, {15, 15}, {26, 21}, {24, 21}};
  // Caret 6 stays at 6 because the search does not cross the line break, and caret 20 stops at 17
  // because the hyphen before y is no word char.
  for (const Case& c : cases) EXPECT_EQ(completion_prefix_start(doc, c.caret, word_chars), c.start) << c.caret;

  EXPECT_EQ(current_completion_prefix(doc, 11, 13, word_chars), "al");
  EXPECT_EQ(current_completion_prefix(doc, 21, 25, word_chars), "naïv");
  // A caret on the start gives an empty prefix, which differs from none.
  EXPECT_EQ(current_completion_prefix(doc, 11, 11, word_chars), "");
  EXPECT_EQ(current_completion_prefix(doc, 11, 10, word_chars), std::nullopt);  // caret before the start
  EXPECT_EQ(current_completion_prefix(doc, 11, 14, word_chars), std::nullopt);  // a line break came between
  EXPECT_EQ(current_completion_prefix(doc, 21, 27, word_chars), std::nullopt);  // beyond the text
  EXPECT_EQ(current_completion_prefix(doc, 15, 20, WordChars("_-")), "x-y_z");
}

TEST(CompletionPopupList, SelectionWrapsAndNarrowingKeepsTheHighlight) {
  CompletionPopup popup{{"alpha", "alphabet", "alpine"}, 10, 0};
  move_completion_selection(popup, false, true);
  EXPECT_EQ(popup.selected, 2U);
  move_completion_selection(popup, true, false);
  EXPECT_EQ(popup.selected, 0U);
  // Down goes to row 1 and Up returns to row 0.
  move_completion_selection(popup, true, true);
  EXPECT_EQ(popup.selected, 0U);

  popup.selected = 1;
  EXPECT_TRUE(remove_prefixed_words(popup, "alp"));
  EXPECT_EQ(popup.words, (Words{"alpha", "alphabet", "alpine"}));
  EXPECT_EQ(popup.selected, 1U);
  // The highlight sits on the word about to go, so it moves to the first row left.
  popup.selected = 0;
  EXPECT_TRUE(remove_prefixed_words(popup, "alpha"));  // the typed word itself goes
  EXPECT_EQ(popup.words, Words{"alphabet"});
  EXPECT_EQ(popup.selected, 0U);
  // The emptied list breaks the rule for an open popup, so false tells the caller to close it.
  EXPECT_FALSE(remove_prefixed_words(popup, "alphax"));
  EXPECT_TRUE(popup.words.empty());
}

}  // namespace
}  // namespace penwright::completion
