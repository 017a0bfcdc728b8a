// The settings changes: their rules, their answers, and the one save a burst of them causes.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "platform/testing/support.hpp"
#include "settings/changes.hpp"
#include "test_support.hpp"

namespace penwright::settings {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The store is opened without a folder, so these tests work on the record in memory. The two
// clocks are handed over by pointer, and a test moves time by assigning to them. They must stay
// declared above store, because members are initialised in declaration order and the store's
// options take their addresses.
struct Changes : ::testing::Test {
  brisa::settings::Instant now{};
  std::int64_t unix_now = 1700000000;
  SettingsStore store = open_settings_store(testing::options_for(std::nullopt, &now, &unix_now)).store;
  const Prefs& p() const { return store.prefs; }
};

TEST_F(Changes, FlagsAndColumnMarker) {
  EXPECT_TRUE(toggle_show_whitespace(store));
  EXPECT_TRUE(toggle_show_whitespace(store));
  EXPECT_FALSE(p().appearance.whitespace);
  EXPECT_TRUE(show_all_toolbars(store));
  EXPECT_TRUE(p().appearance.show_web_toolbar && p().appearance.show_toolbar);
  // The answer says whether the record changed. Both toolbars are already on here, so a second
  // call has nothing to do and gives false.
  EXPECT_FALSE(show_all_toolbars(store));

  EXPECT_TRUE(set_column_guide(store, 100));
  EXPECT_TRUE(toggle_column_guide(store));
  EXPECT_FALSE(p().appearance.column_guide);
  // Switching the guide off forgets its column: it was 100 before, and switching it on again gives
  // 80.
  EXPECT_TRUE(toggle_column_guide(store));
  EXPECT_EQ(p().appearance.column_guide, 80u);

  EXPECT_TRUE(toggle_column_guide(store));
  // Pinning needs a guide to work with. With none set it puts one at column 8, and unpinning
  // leaves that guide in place.
  EXPECT_TRUE(toggle_pin_columns(store));
  EXPECT_TRUE(p().appearance.pin_columns);
  EXPECT_EQ(p().appearance.column_guide, 8u);
  EXPECT_TRUE(toggle_pin_columns(store));
  EXPECT_FALSE(p().appearance.pin_columns);
  EXPECT_EQ(p().appearance.column_guide, 8u);
  // A guide that already exists is not moved by pinning, so 30 stays instead of becoming 8.
  EXPECT_TRUE(set_column_guide(store, 30));
  EXPECT_TRUE(toggle_pin_columns(store));
  EXPECT_EQ(p().appearance.column_guide, 30u);
}

TEST_F(Changes, FontZoomBounds) {
  struct Case {
    float from;
    float in, out;
  };
  // Each case holds the starting size, then the size after one step in and after one step out. A
  // step is 1, and each direction checks only its own bound: 47.5 goes in to 48 and not 48.5,
  // while 60 goes out to 59 without being pulled down to 48. NaN lands on the bound of the
  // direction taken.
  for (Case c : {Case{47.5f, 48.0f, 46.5f}, Case{60.0f, 48.0f, 59.0f}, Case{3.0f, 4.0f, 7.0f},
                 Case{7.5f, 8.5f, 7.0f}, Case{std::nanf(""), 48.0f, 7.0f}}) {
    for (bool in : {true, false}) {
      // The size is put in through replace_settings, which leaves out-of-range values alone, so
      // the zoom functions meet them as they are. Both directions start again from the same size.
      Prefs start = settings_clone(p());
      start.appearance.font_size = c.from;
      replace_settings(store, start);
      in ? zoom_in_font(store) : zoom_out_font(store);
      EXPECT_EQ(p().appearance.font_size, in ? c.in : c.out) << c.from << in;
    }
  }
  Prefs at_max = settings_clone(p());
  at_max.appearance.font_size = 48.0f;
  replace_settings(store, at_max);
  EXPECT_FALSE(zoom_in_font(store));
  at_max.appearance.font_size = 7.0f;
  replace_settings(store, at_max);
  EXPECT_FALSE(zoom_out_font(store));
}

TEST_F(Changes, NewestFirstLists) {
  // Adding f20 first and f1 last leaves f1 at the front and the list full at 20. Adding f3 again
  // moves it to the front, so the size stays the same and no second f3 appears.
  for (int i = 20; i >= 1; --i) add_recent_file(store, fmt::format("f{}", i));
  EXPECT_TRUE(add_recent_file(store, "f3"));
  EXPECT_EQ(p().session.recent_files.size(), 20u);
  EXPECT_EQ((Strings(p().session.recent_files.begin(), p().session.recent_files.begin() + 3)),
            (Strings{"f3", "f1", "f2"}));
  EXPECT_FALSE(add_recent_file(store, "f3"));
  EXPECT_TRUE(add_recent_file(store, "F3"));  // no case folding
  EXPECT_EQ(p().session.recent_files.size(), 20u);
  EXPECT_EQ(p().session.recent_files.back(), "f19");  // f20, the oldest, went

  // The project list holds 15, so the sixteenth entry pushes out p1.
  for (int i = 1; i <= 16; ++i) add_recent_project(store, fmt::format("p{}", i));
  EXPECT_EQ(p().session.recent_projects.size(), 15u);
  EXPECT_EQ(p().session.recent_projects.back(), "p2");

  for (int i = 1; i <= 26; ++i) set_search_defaults(store, {"perl", fmt::format("s{}", i), true, false, true});
  EXPECT_EQ(p().search.history.size(), 25u);
  EXPECT_EQ(p().search.history.front(), "s26");
  EXPECT_TRUE(set_search_defaults(store, {"unix", "s22", false, true, false}));
  EXPECT_EQ(p().search.history.front(), "s22");
  // An empty search text still stores the dialect and the flags but adds no history entry, so s22
  // stays in front.
  EXPECT_TRUE(set_search_defaults(store, {"caret", "", true, true, true}));
  EXPECT_EQ(p().search.history.front(), "s22");
  EXPECT_EQ(p().search.dialect, "caret");
  EXPECT_TRUE(p().search.match_case && p().search.whole_word && p().search.wrap);
  EXPECT_EQ(p().search.escape_char, U'^');
}

TEST_F(Changes, FavoritesWordsAndRenames) {
  add_favorite(store, "A");
  add_favorite(store, "B");
  // Unlike the recent lists, favorites keep the order of adding and allow duplicates. That is why
  // removal goes by index: 3 is one past the end and is refused, and 0 takes only the first A.
  EXPECT_TRUE(add_favorite(store, "A"));
  EXPECT_EQ(p().session.favorites, (Strings{"A", "B", "A"}));
  EXPECT_FALSE(remove_favorite(store, 3));
  EXPECT_TRUE(remove_favorite(store, 0));
  EXPECT_EQ(p().session.favorites, (Strings{"B", "A"}));
  add_recent_file(store, "A");
  add_recent_project(store, "A");
  set_open_files(store, {"A"});
  // A rename reaches favorites and recent files, but leaves recent projects and open files alone.
  // Favorites are not merged afterwards, so B, A becomes B, B.
  EXPECT_TRUE(rename_in_file_lists(store, "A", "B"));
  EXPECT_EQ(p().session.favorites, (Strings{"B", "B"}));
  EXPECT_EQ(p().session.recent_files, (Strings{"B"}));
  EXPECT_EQ(p().session.recent_projects, (Strings{"A"}));
  EXPECT_EQ(p().session.open_files, (Strings{"A"}));
  EXPECT_FALSE(rename_in_file_lists(store, "nowhere", "C"));

  EXPECT_TRUE(add_personal_word(store, "teh"));
  EXPECT_FALSE(add_personal_word(store, "teh"));
}

TEST_F(Changes, PrintServicesAndWholeRecords) {
  EXPECT_TRUE(set_printer(store, "Office"));
  PageSetup page;
  page.paper = Paper::Letter;
  // The page setup replaces the print settings as a whole. This one names no printer, so the
  // printer set just before is cleared.
  EXPECT_TRUE(set_page_setup(store, page));
  EXPECT_FALSE(p().print.printer);
  EXPECT_EQ(p().print.paper, Paper::Letter);
  EXPECT_TRUE(toggle_mirror_display_font(store));

  EXPECT_TRUE(mark_update_checked(store));
  EXPECT_EQ(p().services.last_update_check, 1700000000u);
  EXPECT_FALSE(mark_update_checked(store));  // the same second
  // The stored time is unsigned, so a clock before the epoch is saved as 0 instead of wrapping to
  // a huge number.
  unix_now = -5;
  EXPECT_TRUE(mark_update_checked(store));
  EXPECT_EQ(p().services.last_update_check, 0u);

  brisa::keymap::KeymapOverrides o;
  o.overrides["file.open"] = {};
  EXPECT_TRUE(set_shortcut_overrides(store, o));
  EXPECT_EQ(p().shortcuts, o);
  EXPECT_TRUE(set_formatters(store, {{"css", "x"}}));
  EXPECT_FALSE(set_formatters(store, {{"css", "x"}}));
  EXPECT_TRUE(set_theme(store, ThemeChoice::Twilight));
  EXPECT_TRUE(set_toolbar_style(store, "both"));
  EXPECT_TRUE(set_editor_font_file(store, "/f.ttf"));
  EXPECT_TRUE(replace_settings(store, default_prefs()));
  EXPECT_FALSE(replace_settings(store, default_prefs()));
}

TEST(ChangesOnDisk, ToggleTwiceSavesOnceWithTheRestoredValue) {
  platform::testing::TempDir dir;
  brisa::settings::Instant now{};
  std::int64_t unix_now = 0;
  SettingsStore store = open_settings_store(testing::options_for(dir / "conf", &now, &unix_now)).store;
  EXPECT_TRUE(toggle_show_whitespace(store));
  now += 100ms;
  EXPECT_TRUE(toggle_show_whitespace(store));
  // The wait runs 500 ms from the latest change, not the first. The second toggle came at 100 ms,
  // so at 599 ms the save still waits and at 600 ms it is due.
  now += 499ms;
  EXPECT_TRUE(std::holds_alternative<SaveTick::WaitUntil>(save_settings_if_due(store, now).state));
  now += 1ms;
  EXPECT_TRUE(std::holds_alternative<SaveTick::Saved>(save_settings_if_due(store, now).state));
  EXPECT_TRUE(std::holds_alternative<SaveTick::Idle>(save_settings_if_due(store, now).state));
  std::string text = platform::testing::read_text(dir / "conf" / "config.toml");
  EXPECT_TRUE(text.starts_with("schema_version = 1\nshortcuts = []\n")) << text;
  // The two toggles cancel out, yet the save still happens and writes the value they ended on.
  EXPECT_NE(text.find("whitespace = false\n"), std::string::npos);
}

}  // namespace
}  // namespace penwright::settings
