// Command search, checked against an independent Python search with exact fractions.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisa-keymap/search.hpp"
#include "search_items.hpp"
#include "test_support.hpp"
#include "brisa_keymap_tests_paths.hpp"

namespace brisa::keymap {
namespace {

// Checks how texts become search keys, how many queries rank against a Python script, and when a
// result is confident. Our results and the script's output are compared as text with one line per
// query: "!" if confident, then position:score entries joined by commas. Fractions are reduced by
// their greatest common divisor before printing, so 6/10 and 3/5 read alike.
std::string result_line(const SearchResult& result) {
  std::string line = result.confident ? "!" : "";
  for (std::size_t i = 0; i < result.hits.size(); ++i) {
    const SearchScore s = result.hits[i].score;
    const std::uint64_t g = std::gcd(s.num, s.den);
    if (i > 0) line += ",";
    line += std::to_string(result.hits[i].position) + ":" + std::to_string(s.num / g) + "/" + std::to_string(s.den / g);
  }
  return line + "\n";
}

std::vector<CommandSearchItem> word_items() {
  std::vector<CommandSearchItem> items = word_pair_search_items();
  items.push_back({"edit.select.select-word", {"Pick the token"}});
  items.push_back({"panel:view.goToLine", {"Go to Line\u2026", "ΟΔΥΣΣΕΥΣ"}});
  return items;
}

TEST(CommandSearch, KeysAndWords) {
  const SearchKey key = make_search_key("Go-to Line…");
  EXPECT_EQ(key.alnum_text, "gotoline");
  EXPECT_EQ(key.words, (std::vector<std::string>{"go", "to", "line"}));
  // The eight letters of "gotoline" give seven neighbouring pairs.
  EXPECT_EQ(key.pairs.size(), 7u);
  EXPECT_TRUE(std::is_sorted(key.pairs.begin(), key.pairs.end()));
  // A word breaks where a capital follows a small letter or a digit. A run of capitals does not
  // break, so "ABCDef" stays whole.
  EXPECT_EQ(split_search_words("fooBar foo2Bar ABCDef x2Go"),
            (std::vector<std::string>{"foo", "bar", "foo2", "bar", "abcdef", "x2", "go"}));
  EXPECT_EQ(make_search_key("ΟΔΥΣΣΕΥΣ").alnum_text, "οδυσσευς");  // a closing capital sigma becomes ς
  EXPECT_EQ(split_search_words("ΟΔΥΣΣΕΥΣ x"), (std::vector<std::string>{"οδυσσευς", "x"}));
  EXPECT_EQ(make_search_key("...").alnum_text, "");
  // Keys are cut at 200 letters, which bounds the work for overlong names.
  EXPECT_EQ(make_search_key(std::string(250, 'a')).alnum_text.size(), 200u);
}

TEST(CommandSearch, MatchesTheReference) {
  const std::vector<CommandSearchItem> items = word_items();
  const std::vector<std::string> queries = {
      "open save", "Open-Save…", "save open", "sav", "go to line", "selectWord", "zoom", "ΣΊΣΥΦΟΣ", "GRÖSSE file",
      "...", "", "foo bar", "x2 go", "tool cmd", "word word word", "lnie", "cmd.find.next", "Find Next", "zebra",
      "yak", "Save As", "al tab", "replacene", "select word", "go to line…", "οδυσσευς", "Pick token"};
  const CommandSearch search = build_command_search(items);
  std::string ours;
  for (const std::string& q : queries) ours += result_line(search_commands(search, q));

  // Hits are printed as positions, so the script must get the items in the same order as our
  // index.
  nlohmann::json input = {{"items", nlohmann::json::array()}, {"queries", queries}};
  for (const CommandSearchItem& item : items) input["items"].push_back({item.id, item.names});
  testing::TempFile json("search-input");
  const std::string& path = json.write(input.dump());
  const testing::Run python =
      testing::run("python3 " + std::string(KEYMAP_TEST_DIR) + "/search_reference.py < " + path);
  ASSERT_EQ(python.status, 0);
  EXPECT_EQ(ours, python.out);
}

TEST(CommandSearch, ConfidenceNeedsAClearLead) {
  // select word: words 2 × 2 / (2 + 4) against edit.select.select-word.
  const CommandSearch one = build_command_search({{"edit.select.select-word", {"Pick"}}});
  const SearchResult r = search_commands(one, "select word");
  ASSERT_EQ(r.hits.size(), 1u);
  EXPECT_TRUE(r.confident);
  EXPECT_EQ(r.hits[0].score, (SearchScore{2, 3}));

  // 0.6 − 0.5 is exactly the margin (in doubles it falls short): confident.
  const CommandSearch margin = build_command_search({{"p.q", {"a b c d e f g"}}, {"r.s", {"a b x y z"}}});
  // The first name has seven words and shares three: 2 × 3 / (3 + 7) = 6/10. The second has five
  // and shares two: 2 × 2 / (3 + 5) = 4/8. Only the leader stays in the hits.
  const SearchResult lead = search_commands(margin, "a b c");
  EXPECT_TRUE(lead.confident);
  EXPECT_EQ(lead.hits, (std::vector<SearchHit>{{0, {6, 10}}}));

  const CommandSearch lone = build_command_search({{"z.q", {"one two three four five six seven eight nine ten"}}});
  // Three shared words of ten give 2 × 3 / (3 + 10) = 6/13. Being the only hit does not make so
  // low a score confident.
  const SearchResult weak = search_commands(lone, "one two three");
  EXPECT_FALSE(weak.confident);
  EXPECT_EQ(weak.hits, (std::vector<SearchHit>{{0, {6, 13}}}));
  // A query without letters or digits has an empty key and finds nothing.
  EXPECT_TRUE(search_commands(one, "...").hits.empty());
}

}  // namespace
}  // namespace brisa::keymap
