// Attribute summaries and the replacement texts of a list of matches.
#include <gtest/gtest.h>

#include "app/replacement_texts.hpp"

namespace penwright::app {
namespace {

TEST(AttributeSummaries, CutsValuesToTwentyFourCharactersAndTakesTheFirstN) {
  const std::string thirty = "ααααααααααββββββββββγγγγγγγγγγ";  // 30 characters, 60 bytes
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"id", thirty}, {"class", "x"}, {"href", std::string(24, 'h')}, {"lang", "en"}, {"dir", "ltr"}};
  EXPECT_EQ(attribute_summaries(attributes, 3),
            (std::vector<std::string>{"id=\"ααααααααααββββββββββγγγγ\"", "class=\"x\"",
                                      "href=\"" + std::string(24, 'h') + "\""}));
  EXPECT_TRUE(attribute_summaries(attributes, 0).empty());
  EXPECT_EQ(attribute_summaries({{"a", ""}}, 3), (std::vector<std::string>{"a=\"\""}));
}

search::SearchMatch match(std::size_t start, std::size_t end) { return {start, end, {}}; }

TEST(ReplacementTexts, OnePerMatchWithCaseKeptWhenAsked) {
  search::ParsedReplacement world;
  world.append_text("world");
  const std::string subject = "HELLO Hello hello";
  const std::vector<search::SearchMatch> matches = {match(0, 5), match(6, 11), match(12, 17)};
  EXPECT_EQ(replacement_texts(world, subject, matches, true), (std::vector<std::string>{"WORLD", "World", "world"}));
  EXPECT_EQ(replacement_texts(world, subject, matches, false), (std::vector<std::string>{"world", "world", "world"}));
  EXPECT_TRUE(replacement_texts(world, subject, {}, true).empty());

  // The whole match as the template, in the case of each match.
  search::ParsedReplacement whole;
  whole.append_text("<");
  whole.append_group(0);
  whole.append_text(">");
  EXPECT_EQ(replacement_texts(whole, "Ab", {match(0, 2)}, true), (std::vector<std::string>{"<ab>"}));
}

TEST(ReplacementTextsDeathTest, AMatchInsideACharacterAborts) {
  search::ParsedReplacement world;
  world.append_text("world");
  EXPECT_DEATH(replacement_texts(world, "é", {match(0, 1)}, false), "internal error");
  EXPECT_DEATH(replacement_texts(world, "ab", {match(1, 3)}, false), "internal error");
}

}  // namespace
}  // namespace penwright::app
