// Attribute summaries and the replacement texts of a list of matches.
#include <gtest/gtest.h>

#include "app/replacement_texts.hpp"

namespace penwright::app {
namespace {

// Checks the short name="value" summaries of a tag's attributes, and the texts that a parsed
// replacement yields for a list of matches. Both count on UTF-8: summaries are cut by characters,
// while match offsets are bytes that have to fall on character boundaries.
TEST(AttributeSummaries, CutsValuesToTwentyFourCharactersAndTakesTheFirstN) {
  const std::string thirty = "ααααααααααββββββββββγγγγγγγγγγ";  // 30 characters, 60 bytes
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"id", thirty}, {"class", "x"}, {"href", std::string(24, 'h')}, {"lang", "en"}, {"dir", "ltr"}};
  // Ten alphas, ten betas and four gammas make 24 characters in 48 bytes. The href has exactly 24
  // and stays whole.
  EXPECT_EQ(attribute_summaries(attributes, 3),
            (std::vector<std::string>{"id=\"ααααααααααββββββββββγγγγ\"", "class=\"x\"",
                                      "href=\"" + std::string(24, 'h') + "\""}));
  EXPECT_TRUE(attribute_summaries(attributes, 0).empty());
  EXPECT_EQ(attribute_summaries({{"a", ""}}, 3), (std::vector<std::string>{"a=\"\""}));
}

// Offsets are half-open: 6 to 11 is "Hello" in the subject below.
search::SearchMatch match(std::size_t start, std::size_t end) { return {start, end, {}}; }

TEST(ReplacementTexts, OnePerMatchWithCaseKeptWhenAsked) {
  search::ParsedReplacement world;
  world.append_text("world");
  const std::string subject = "HELLO Hello hello";
  const std::vector<search::SearchMatch> matches = {match(0, 5), match(6, 11), match(12, 17)};
  EXPECT_EQ(replacement_texts(world, subject, matches, true), (std::vector<std::string>{"WORLD", "World", "world"}));
  EXPECT_EQ(replacement_texts(world, subject, matches, false), (std::vector<std::string>{"world", "world", "world"}));
  EXPECT_EQ(replacement_texts(world, subject, {}, true), std::vector<std::string>{});

  // The whole match as the template, in the case of each match.
  search::ParsedReplacement whole;
  whole.append_text("<");
  whole.append_group(0);
  whole.append_text(">");
  // "Ab" is capitalised, so the capital goes to the first character, here a "<" that has no case,
  // and the rest is lowered.
  EXPECT_EQ(replacement_texts(whole, "Ab", {match(0, 2)}, true), (std::vector<std::string>{"<ab>"}));
}

TEST(ReplacementTexts, AMatchOffTheCharactersIsAnErrorNotAnAbort) {
  search::ParsedReplacement world;
  world.append_text("world");
  // é takes two bytes, so the boundaries of "aé" are 0, 1 and 3.
  const std::pair<std::string_view, std::vector<search::SearchMatch>> cases[] = {
      {"é", {match(0, 1)}},               // ends inside é
      {"aé", {match(0, 1), match(2, 3)}},  // the second starts inside it
      {"ab", {match(1, 3)}},              // past the end
      {"ab", {match(2, 1)}},              // backwards
  };
  for (const auto& [subject, matches] : cases) {
    const auto texts = replacement_texts(world, subject, matches, false);
    // One bad match fails the whole list: the first match of "aé" is good, yet no texts come back.
    ASSERT_FALSE(texts) << subject;
    EXPECT_EQ(search::search_error_text(texts.error()), "the search stopped: a match is not on the text's characters");
  }
}

}  // namespace
}  // namespace penwright::app
