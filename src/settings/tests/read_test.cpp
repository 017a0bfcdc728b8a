// Reading config.toml's root table: every shape of a section, each kind of bad value, and the fallback.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace penwright::settings {
namespace {

using testing::read_text;

// Feeds TOML texts through `read_text`, which parses them and passes the root table to the
// preferences reader, then checks the record and the list of problems that come back. Reading does
// not stop at a bad value: an ordinary one puts its section back to the defaults and adds one
// problem, while the other sections keep what they read. Two cases differ: an out-of-range font
// size is replaced alone, and trouble in the shortcuts is kept inside the record.
TEST(ReadPreferences, OnlyTheSchemaVersionGivesTheDefaults) {
  PrefsReading r = read_text("schema_version = 1\n");
  EXPECT_TRUE(prefs_equal(r.prefs, default_prefs()));
  EXPECT_TRUE(r.problems.empty());
}

TEST(ReadPreferences, AcceptedValuesAreTakenAsWritten) {
  // Integers are accepted for float fields, as in `font_size = 48`, and unknown keys and sections,
  // however nested, are passed over without a problem.
  PrefsReading r = read_text(
      "unknown_top = { deep = [[1]] }\n"
      "[appearance]\nfont_size = 48\nline_spacing = 100\ncolumn_guide = 0\ntheme = \"HighContrast\"\nmine = [1, {a = 2}]\n"
      "[editor]\ntab_width = 0\n"
      "[search]\nescape_char = \"\xE2\x82\xAC\"\n"
      "[session]\nrecent_files = []\nlast_open_dir = \"\"\n"
      "[print]\nmargin_mm = 20\nprinter = \"\"\n"
      "[formatters]\nhtml = \"tidy\"\nCss = \"x\"\n"
      "[unknown]\nx = 1\n");
  // The streamed text is evaluated only when the expectation fails, so `front()` is not called on
  // an empty list.
  EXPECT_TRUE(r.problems.empty()) << r.problems.front().message;
  EXPECT_EQ(r.prefs.appearance.font_size, 48.0f);
  EXPECT_EQ(r.prefs.appearance.line_spacing, 100.0f);
  // Reading does not apply the ranges of the window's controls: a guide of 0 and a tab width of 0
  // stay, although `clamp_tab_width` would give 1.
  EXPECT_EQ(r.prefs.appearance.column_guide, 0u);
  EXPECT_EQ(r.prefs.appearance.theme, ThemeChoice::HighContrast);
  EXPECT_EQ(r.prefs.editor.tab_width, 0u);
  EXPECT_EQ(r.prefs.search.escape_char, U'\u20AC');
  EXPECT_EQ(r.prefs.session.last_open_dir, "");
  EXPECT_EQ(r.prefs.print.margin_mm, 20.0f);
  EXPECT_EQ(r.prefs.print.printer, "");
  EXPECT_EQ(r.prefs.formatters.begin()->first, "Css");
  EXPECT_EQ(r.prefs.files.fallback_encoding, "WIN-1252");  // a missing section is the default one
}

TEST(ReadPreferences, ABadValueResetsItsWholeSectionOnly) {
  // The valid `font_size = 20.0` shares a section with the bad theme and is lost with it, giving
  // 14 again, while the tab width in its own section stays 8.
  PrefsReading r = read_text(
      "[appearance]\ntheme = \"dark\"\nfont_size = 20.0\n[editor]\ntab_width = 8\n[files]\nlarge_file_kb = -1\n");
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].key, "appearance");
  // A message has two lines, the reason and then the dotted path of the value, each ended by a
  // line feed.
  EXPECT_EQ(r.problems[0].message,
            "unknown name \"dark\", expected one of Light, Dark, HighContrast, Espresso, Glitch, Ore, Slate, Sterling, "
            "Titanium, Twilight\nappearance.theme\n");
  EXPECT_EQ(r.problems[1].key, "files");
  EXPECT_EQ(r.prefs.appearance.font_size, 14.0f);
  EXPECT_EQ(r.prefs.editor.tab_width, 8u);
  EXPECT_EQ(r.prefs.files.large_file_kb, 51200u);
}

TEST(ReadPreferences, EachKindOfBadValue) {
  struct Case {
    std::string text;
    std::string key;
    std::string path;  // the second line of the message
  };
  // Each text holds a single bad value. Whole-number fields refuse floats, even 4.0, and negative
  // numbers; texts are not converted to numbers or booleans; names are matched by case. A section
  // of the wrong type is reported under its bare name, without a key.
  const Case cases[] = {
      {"appearance = 5\n", "appearance", "appearance"},
      {"[appearance]\ntheme = \"Highcontrast\"\n", "appearance", "appearance.theme"},
      {"[appearance]\nshow_toolbar = \"true\"\n", "appearance", "appearance.show_toolbar"},
      {"[appearance]\nfont_size = \"14\"\n", "appearance", "appearance.font_size"},
      {"[appearance]\ncolumn_guide = -1\n", "appearance", "appearance.column_guide"},
      {"[search]\nescape_char = \"ab\"\n", "search", "search.escape_char"},
      {"[search]\nescape_char = \"\"\n", "search", "search.escape_char"},
      {"[files]\nlarge_file_kb = 1.5\n", "files", "files.large_file_kb"},
      {"[files]\nbackup_keep = 4.0\n", "files", "files.backup_keep"},
      {"[editor]\nword_chars = 1\n", "editor", "editor.word_chars"},
      {"[session]\nrecent_files = \"a\"\n", "session", "session.recent_files"},
      {"[session]\nfavorites = [\"a\", 1]\n", "session", "session.favorites"},
      {"[session]\nlast_save_dir = 1979-05-27\n", "session", "session.last_save_dir"},
      {"[print]\npaper = \"a4\"\n", "print", "print.paper"},
      {"[formatters]\ncss = 1\n", "formatters", "formatters.css"},
      {"formatters = [\"x\"]\n", "formatters", "formatters"},
  };
  for (const Case& c : cases) {
    PrefsReading r = read_text(c.text);
    ASSERT_EQ(r.problems.size(), 1u) << c.text;
    EXPECT_EQ(r.problems[0].key, c.key) << c.text;
    std::string_view message = r.problems[0].message;
    // The leading line feed makes the path match as a whole line, so "theme" alone at the end of a
    // longer path would not pass.
    EXPECT_TRUE(message.ends_with("\n" + c.path + "\n")) << c.text << message;
    EXPECT_TRUE(prefs_equal(r.prefs, default_prefs())) << c.text;
  }
}

TEST(ReadPreferences, AFontSizeNoZoomReachesIsClampedAndReportedAlone) {
  struct Case {
    std::string value;
    float want;
    std::string found;
  };
  // Sizes from 7 to 48 are kept, both ends included. Below that the result is 8, above it 32, and
  // NaN gives the default 14; so 6.5 becomes 8, not 7, while 40 stays although the window's slider
  // ends at 32. 3e38 still fits a float, but 1e39 overflows to infinity and is reported as "inf".
  const Case cases[] = {
      {"nan", 14.0f, "nan"}, {"-nan", 14.0f, "nan"}, {"0", 8.0f, "0"}, {"-5", 8.0f, "-5"}, {"6.5", 8.0f, "6.5"},
      {"1e5", 32.0f, "100000"}, {"3e38", 32.0f, "3e+38"}, {"1e39", 32.0f, "inf"}, {"-inf", 8.0f, "-inf"},
      {"48.5", 32.0f, "48.5"}, {"7", 7.0f, ""}, {"48", 48.0f, ""}, {"40", 40.0f, ""},
  };
  for (const Case& c : cases) {
    // The font size sits between two sections that are bad on purpose, which shows that its
    // problem takes its place in the order of the file.
    PrefsReading r = read_text("[files]\nlarge_file_kb = -1\n[appearance]\ntheme = \"Ore\"\nfont_size = " + c.value +
                               "\n[editor]\ntab_width = \"x\"\n");
    EXPECT_EQ(r.prefs.appearance.font_size, c.want) << c.value;
    EXPECT_EQ(r.prefs.appearance.theme, ThemeChoice::Ore) << c.value;  // the section's other keys stay
    std::vector<std::string> keys;
    for (const auto& p : r.problems) keys.push_back(p.key);
    // An empty `found` marks an accepted size: only the two planted problems may appear.
    if (c.found.empty()) {
      EXPECT_EQ(keys, (std::vector<std::string>{"files", "editor"})) << c.value;
      continue;
    }
    ASSERT_EQ(keys, (std::vector<std::string>{"files", "appearance", "editor"})) << c.value;
    EXPECT_EQ(r.problems[1].message,
              "found " + c.found + ", expected a size from 7 to 48\nappearance.font_size\n") << c.value;
  }
}

TEST(ReadPreferences, EverySectionShapeReadsAlike) {
  PrefsReading standard = read_text("[appearance]\ntheme = \"Ore\"\nfont_size = 12.5\n");
  // The header, inline and dotted spellings describe the same table, so all three must give equal
  // records.
  PrefsReading inline_table = read_text("appearance = { theme = \"Ore\", font_size = 12.5 }\n");
  PrefsReading dotted = read_text("appearance.theme = \"Ore\"\nappearance.font_size = 12.5\n");
  EXPECT_EQ(standard.prefs.appearance.theme, ThemeChoice::Ore);
  EXPECT_TRUE(prefs_equal(standard.prefs, inline_table.prefs));
  EXPECT_TRUE(prefs_equal(standard.prefs, dotted.prefs));
}

TEST(ReadPreferences, ShortcutsNeverFailTheFile) {
  // `true` is no shortcut list, but that is noted in the record's own problem list. The array of
  // tables under `formatters` is no text value, so it is the one section problem in the reading.
  PrefsReading r = read_text("shortcuts = true\n[[formatters.x]]\n");
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].key, "formatters");
  ASSERT_EQ(r.prefs.shortcuts.problems.size(), 1u);
  EXPECT_EQ(r.prefs.shortcuts.problems[0].kind, brisa::keymap::KeymapProblemKind::PartDropped);
}

}  // namespace
}  // namespace penwright::settings
