// The Settings window's field rules and its end-of-frame commit.
#include <gtest/gtest.h>

#include <cmath>

#include "settings/window_model.hpp"
#include "test_support.hpp"

namespace penwright::settings {
namespace {

// Exercises the Settings window's rules without a window: first the conversions between field text
// and stored values, then the commit that compares a working copy with the store. Each commit case
// clones the store's current record, changes one value and checks which flags are raised, so
// earlier commits carry over into later cases.
TEST(SettingsFields, AddressesEscapeCharacterAndRanges) {
  // Only an all-blank text means no address; the spaces around a real one are stored as they are.
  const std::pair<const char*, std::optional<std::string>> addresses[] = {
      {"", std::nullopt}, {"  ", std::nullopt}, {"\t \n", std::nullopt}, {" https://x.test ", " https://x.test "}};
  for (const auto& [typed, stored] : addresses) EXPECT_EQ(service_address_from(typed), stored) << '"' << typed << '"';

  // Just the first character counts, whatever its length in bytes: "ab" gives 'a'. The byte 0xFF
  // cannot start a UTF-8 character, so it gives none.
  const std::pair<const char*, std::optional<char32_t>> escapes[] = {
      {"", std::nullopt}, {"\\", U'\\'}, {"ab", U'a'}, {"\xc3\xa9x", U'\u00e9'}, {"\xf0\x9f\x98\x80", U'\U0001F600'},
      {"\xff", std::nullopt}};
  for (const auto& [typed, c] : escapes) EXPECT_EQ(escape_char_from(typed), c) << typed;
  EXPECT_EQ(escape_char_text(U'\U0001F600'), "\xf0\x9f\x98\x80");

  EXPECT_EQ(clamp_font_size(40), 32);
  EXPECT_EQ(clamp_font_size(7.5f), 8);
  EXPECT_EQ(clamp_font_size(13.5f), 13.5f);
  EXPECT_TRUE(std::isnan(clamp_font_size(NAN)));
  EXPECT_EQ(clamp_tab_width(0), 1u);
  EXPECT_EQ(clamp_tab_width(40), 16u);

  // Matching is by case, so "Perl" falls back to 0 just like the empty text.
  const std::pair<const char*, int> dialects[] = {{"literal", 0}, {"caret", 1}, {"unix", 2}, {"perl", 3}, {"Perl", 0}, {"", 0}};
  for (const auto& [text, index] : dialects) EXPECT_EQ(dialect_index(text), index) << text;
}

TEST(SettingsCommitTest, OnlyADifferenceIsStoredAndItsKindIsReported) {
  // The store's clocks keep pointers to these two values, so they are declared first and outlive
  // it.
  brisa::settings::Instant now{};
  std::int64_t unix_now = 1700000000;
  SettingsStore store = open_settings_store(testing::options_for(std::nullopt, &now, &unix_now)).store;

  const SettingsCommit same = commit_settings_window(store, settings_clone(store.prefs));
  EXPECT_FALSE(same.changed || same.theme_changed || same.search_changed);

  Prefs working = settings_clone(store.prefs);
  working.editor.tab_width = 8;
  SettingsCommit c = commit_settings_window(store, working);
  EXPECT_TRUE(c.changed);
  EXPECT_FALSE(c.theme_changed || c.search_changed);
  EXPECT_EQ(store.prefs.editor.tab_width, 8u);

  working = settings_clone(store.prefs);
  // The search history is part of the `search` section, so adding to it raises the search flag
  // though no option was changed.
  working.search.history = {"needle"};
  c = commit_settings_window(store, working);
  EXPECT_TRUE(c.changed && c.search_changed && !c.theme_changed);

  working = settings_clone(store.prefs);
  working.appearance.theme = ThemeChoice::Dark;
  c = commit_settings_window(store, working);
  EXPECT_TRUE(c.changed && c.theme_changed && !c.search_changed);

  // A NaN read from the file equals itself, so showing it changes nothing.
  working = settings_clone(store.prefs);
  // The first commit is a real change from the stored size; the second passes a copy with the same
  // NaN bits, which the comparison treats as equal.
  working.appearance.font_size = NAN;
  ASSERT_TRUE(commit_settings_window(store, working).changed);
  EXPECT_FALSE(commit_settings_window(store, settings_clone(store.prefs)).changed);
}

}  // namespace
}  // namespace penwright::settings
