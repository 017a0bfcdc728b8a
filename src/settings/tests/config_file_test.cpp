// config.toml end to end: a hand-written file survives a load, one change and a save with only the
// changed value differing; the other rewrites give the expected diffs; the store's failure paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <fmt/format.h>

#include "brisa-settings/file.hpp"
#include "platform/testing/support.hpp"
#include "settings/changes.hpp"
#include "test_support.hpp"

namespace penwright::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::list_dir;
using platform::testing::TempDir;
using platform::testing::write_text;

// GNU diff's normal output for the two texts.
std::string diff(const TempDir& dir, std::string_view before, std::string_view after) {
  // The scratch files go in the temporary folder itself, beside the settings folder, so they never
  // show up when a test lists the settings folder.
  write_text(dir / "before", before);
  write_text(dir / "after", after);
  std::string command = fmt::format("diff '{}' '{}'", (dir / "before").string(), (dir / "after").string());
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // The message stands in for the diff, so the caller's comparison fails with a readable reason.
  if (!pipe) return "cannot run diff";
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The exit status is ignored because diff exits with 1 whenever the texts differ, which is the
  // usual case here.
  pclose(pipe);
  return out;
}

// Puts a carriage return before each newline. The input must have bare newlines, since an existing
// CRLF would come out with two carriage returns.
std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every key of the record, each spelled as the writer spells it, with comments, unknown keys, an
// inline-table section, dotted keys and an inline shortcuts array (whose item lines are the value's own).
const std::string every_key = crlf(R"(# Penwright settings, by hand
schema_version = 1
shortcuts = [
  { command = "edit.copy", keys = ["Ctrl+C", "Ctrl+Insert"] },
  { command = "file.open", keys = [] },
] # two overrides
services = { forums_url = "https://forum.example", products_url = "https://example.com", update_url = "https://feed.example", update_notifications = false, last_update_check = 1700000000, skipped_version = "2.1" } # inline
formatters.css = "prettier --parser css" # dotted
formatters.json = "jq ." # dotted too
my_own_key = "kept" # unknown

# how it looks
[appearance] # section comment
theme = "Twilight" # colours
font_size = 15.5 # points
show_toolbar = true # a
show_status_bar = false # b
show_file_tree = true # c
line_numbers = true # d
whitespace = true # visible
line_endings = false # e
highlight_current_line = true # f
column_guide = 100 # marker
syntax_highlighting = true # g
word_wrap = false # h
folding = true # i
ruler = false # j
document_map = true # k
change_marks = true # l
page_breaks = false # m
line_spacing = 1.5 # n
pin_columns = false # o
toolbar_large = true # p
toolbar_style = "both" # q
show_web_toolbar = false # r
editor_font_file = "/usr/share/fonts/x.ttf" # s
future_key = { nested = [1, 2] } # unknown

[editor] # editing
tab_width = 8 # columns
insert_spaces = true # a
auto_indent = true # b
home_first_nonblank = false # c
grouped_undo = true # d
word_chars = "_-" # e
personal_words = ["teh", "Penwright"] # f

[files] # files
fallback_encoding = "WIN-1252" # a
new_document_encoding = "UTF-8" # b
default_line_ending = "lf" # c
backups = true # d
backup_suffix = "~" # e
backup_keep = 3 # f
external_change = "reload" # g
trim_trailing_whitespace = true # h
large_file_kb = 1024 # i
recovery_secs = 0 # j
last_tab_closed = "new" # k

[search] # search
dialect = "perl" # a
match_case = true # b
whole_word = false # c
wrap = true # d
escape_char = '\' # e
history = ["foo", "b.r"] # f
file_patterns = "*.cpp;*.hpp" # g

[session] # session
recent_files = ["/a", "/b"] # a
recent_projects = ["/p.zevararuzovar"] # b
favorites = ["/a", "/a"] # c
restore_open_files = false # d
open_files = ["/b"] # e
last_open_dir = "/home" # f
last_save_dir = "/tmp" # g
last_search_dir = "/src" # h

[print] # printing
paper = "Letter" # a
landscape = true # b
margin_mm = 20.0 # c
font_size = 9.0 # d
line_numbers = true # e
header = false # f
mirror_display_font = true # g
printer = "Office" # h

[unknown_table] # unknown
x = 1 # y
)");

// Each test gets its own settings folder on disk. Calling open() again on that folder acts as a
// further program start, reading whatever the earlier store left there, with both clocks carrying
// on.
struct ConfigFile : ::testing::Test {
  TempDir dir;
  brisa::settings::Instant now{};
  // This value also ends up in the names of copies kept aside, such as
  // config.broken-1700000000.toml, so tests that check those names depend on it.
  std::int64_t unix_now = 1700000000;
  fs::path folder() const { return dir / "conf"; }
  fs::path file() const { return folder() / "config.toml"; }
  OpenedSettings open() { return open_settings_store(testing::options_for(folder(), &now, &unix_now)); }
  void SetUp() override { fs::create_directories(folder()); }

  // Writes `before`, loads it, applies `edit`, saves, and returns what the file then holds.
  template <class F> std::string resave(const std::string& before, F edit) {
    write_text(file(), before);
    OpenedSettings opened = open();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(opened.report.problems.empty()) << opened.report.problems.front().message;
    edit(opened.store);
    // The save is made at once, without the waiting time, and also when edit changed nothing.
    // Tests that pass an empty edit rely on this to see how the writer rewrites a file.
    EXPECT_TRUE(save_settings_now(opened.store));
    return platform::testing::read_text(file());
  }
};

TEST_F(ConfigFile, AHandWrittenFileKeepsEveryByteButTheChangedValue) {
  // The load is checked by itself first, so a misread value shows up here and not as a puzzling
  // diff further down.
  OpenedSettings check = [&] {
    write_text(file(), every_key);
    return open();
  }();
  const Prefs& p = check.store.prefs;
  EXPECT_TRUE(check.report.problems.empty());
  EXPECT_EQ(p.appearance.theme, ThemeChoice::Twilight);
  EXPECT_EQ(p.appearance.column_guide, 100u);
  EXPECT_EQ(p.services.update_url, "https://feed.example");
  // The file spells this as a TOML literal string, where a backslash is not an escape, so the
  // value is a single backslash.
  EXPECT_EQ(p.search.escape_char, U'\\');
  EXPECT_EQ(p.formatters.at("json"), "jq .");
  EXPECT_EQ(p.print.printer, "Office");
  EXPECT_EQ(p.shortcuts.overrides.at("edit.copy").size(), 2u);

  std::string after = resave(every_key, [](SettingsStore& s) { EXPECT_TRUE(toggle_show_whitespace(s)); });
  EXPECT_EQ(diff(dir, every_key, after), "20c20\n< whitespace = true # visible\r\n---\n> whitespace = false # visible\r\n");
  // The backup holds the text as it was just before the save.
  EXPECT_EQ(platform::testing::read_text(brisa::settings::settings_backup_path(file())), every_key);
}

TEST_F(ConfigFile, AnArrayOfTablesBecomesOneInlineArrayInTheRootArea) {
  // The second entry gives its keys as a bare string. It is read as a list of one and written back
  // as an array, like the first.
  const std::string before =
      "schema_version = 1\n\n[[shortcuts]]\ncommand = \"file.open\"\nkeys = [\"Ctrl+O\"]\n\n"
      "[[shortcuts]]\ncommand = \"file.save\"\nkeys = \"Ctrl+S\"\n";
  std::string after = resave(before, [](SettingsStore&) {});
  std::string_view expected_start =
      "schema_version = 1\nshortcuts = [\n  { command = \"file.open\", keys = [\"Ctrl+O\"] },\n"
      "  { command = \"file.save\", keys = [\"Ctrl+S\"] },\n]\n\n[appearance]\n";
  EXPECT_TRUE(std::string_view(after).starts_with(expected_start)) << after;
  std::string d = diff(dir, before, after);
  EXPECT_TRUE(d.starts_with("1a2,5\n> shortcuts = [\n>   { command = \"file.open\", keys = [\"Ctrl+O\"] },\n"
                            ">   { command = \"file.save\", keys = [\"Ctrl+S\"] },\n> ]\n3,9c7,82\n"
                            "< [[shortcuts]]\n< command = \"file.open\"\n< keys = [\"Ctrl+O\"]\n< \n"
                            "< [[shortcuts]]\n< command = \"file.save\"\n< keys = \"Ctrl+S\"\n---\n> [appearance]\n"))
      << d;
}

TEST_F(ConfigFile, MissingKeysAreAppendedAtTheEndOfTheirTables) {
  const std::string before = "schema_version = 1 # version\n\n[editor]\ntab_width = 2 # mine\n\n[files]\n";
  std::string after = resave(before, [](SettingsStore&) {});
  std::string d = diff(dir, before, after);
  // Adding shortcuts below schema_version rewrites that line as well, and the expected text no
  // longer has its comment. The comment on tab_width, by contrast, stays.
  EXPECT_TRUE(d.starts_with("1c1,2\n< schema_version = 1 # version\n---\n> schema_version = 1\n> shortcuts = []\n"))
      << d;
  // The user's key keeps its place at the top of its table, and the missing ones follow it. An
  // empty table such as [files] is filled from its first key.
  EXPECT_NE(after.find("[editor]\ntab_width = 2 # mine\ninsert_spaces = false\nauto_indent = true\n"), std::string::npos)
      << after;
  EXPECT_NE(after.find("[files]\nfallback_encoding = \"WIN-1252\"\n"), std::string::npos) << after;
  // Reading the result back shows that the patched text is still valid TOML and that the user's 2
  // was not replaced by a default.
  toml_edit::Document again = testing::parse(after);
  PrefsReading read = read_preferences(again.root());
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.prefs.editor.tab_width, 2u);
}

TEST_F(ConfigFile, OptionalValuesAndFormattersThatWentAreRemoved) {
  const std::string before =
      "schema_version = 1\n[appearance]\ncolumn_guide = 80\nmine = 1\n[formatters]\ncss = \"x\"\nhtml = \"y\"\n";
  std::string after = resave(before, [](SettingsStore& s) {
    // A guide that is off has no value to write, so its key is taken out of the file. The unknown
    // key next to it has to survive that.
    EXPECT_TRUE(toggle_column_guide(s));
    // The new map replaces the old one, so css, which it leaves out, must disappear from the file
    // too.
    EXPECT_TRUE(set_formatters(s, {{"html", "y"}}));
  });
  EXPECT_EQ(after.find("column_guide"), std::string::npos) << after;
  EXPECT_EQ(after.find("css"), std::string::npos) << after;
  EXPECT_NE(after.find("mine = 1\n"), std::string::npos) << after;
  toml_edit::Document again = testing::parse(after);
  EXPECT_FALSE(read_preferences(again.root()).prefs.appearance.column_guide);
}

// A size that leaves no text is one of the reset values: noticed, kept aside, and saved in range.
TEST_F(ConfigFile, AnUnusableFontSizeIsNoticedKeptAsideAndSavedInRange) {
  // 1e5 is valid TOML and a number, so only its size makes it unusable. The theme beside it is
  // still read, which shows that one bad value does not reset the rest of its table.
  const std::string mine = "schema_version = 1\n[appearance]\ntheme = \"Ore\"\nfont_size = 1e5 # huge\n";
  write_text(file(), mine);
  OpenedSettings opened = open();
  EXPECT_TRUE(report_needs_notice(opened.report));
  ASSERT_TRUE(opened.report.kept_copy);
  EXPECT_EQ(platform::testing::read_text(*opened.report.kept_copy), mine);
  EXPECT_EQ(opened.store.prefs.appearance.font_size, 32.0f);
  EXPECT_EQ(opened.store.prefs.appearance.theme, ThemeChoice::Ore);
  // The change is to a different key, yet the save also writes the corrected size over 1e5 and
  // keeps the comment that followed it.
  ASSERT_TRUE(toggle_ruler(opened.store));
  ASSERT_TRUE(save_settings_now(opened.store));
  const std::string saved = platform::testing::read_text(file());
  EXPECT_NE(saved.find("font_size = 32.0 # huge\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("theme = \"Ore\""), std::string::npos) << saved;
}

// The first save writes the default over a value it could not read, and the backup holds the user's
// text only until the save after it: the start keeps the file aside before anything is written.
TEST_F(ConfigFile, AValueOfTheWrongTypeIsKeptAsideBeforeAnyWriteGoesOverIt) {
  const std::string mine = "schema_version = 1\n[editor]\ntab_width = \"four\" # mine\ninsert_spaces = true\n";
  const fs::path copy = folder() / "config.broken-1700000000.toml";
  write_text(file(), mine);
  OpenedSettings first = open();
  ASSERT_FALSE(first.report.problems.empty());
  EXPECT_EQ(first.report.kept_copy, copy);
  EXPECT_EQ(platform::testing::read_text(copy), mine);
  EXPECT_EQ(settings_reset_text(first.report), "Some settings could not be read and were reset to their defaults. "
                                               "The file as it was is kept as " + copy.string() + ".");
  // Once the copy exists, nothing can be lost by writing, so the store stays writable.
  EXPECT_FALSE(read_only_notice(first.store));

  unix_now += 5;  // a start that wrote nothing: the next one names the same copy and makes no other
  OpenedSettings second = open();
  EXPECT_EQ(second.report.kept_copy, copy);
  // The clock has moved on by 5 seconds, so a second copy would have carried the name ending in
  // 1700000005. The listing shows there is none.
  EXPECT_EQ(list_dir(folder()), (std::vector<std::string>{"config.broken-1700000000.toml", "config.toml"}));

  EXPECT_TRUE(toggle_ruler(second.store));
  ASSERT_TRUE(save_settings_now(second.store));
  // A second save is needed to push the user's text out of the backup. After it, the word four is
  // found only in the copy kept aside.
  EXPECT_TRUE(toggle_ruler(second.store));
  ASSERT_TRUE(save_settings_now(second.store));
  const std::string written = platform::testing::read_text(file());
  EXPECT_NE(written.find("tab_width = 4 # mine\n"), std::string::npos) << written;
  EXPECT_EQ(platform::testing::read_text(brisa::settings::settings_backup_path(file())).find("four"), std::string::npos);
  EXPECT_EQ(platform::testing::read_text(copy), mine);
  // The saved file now reads without problems, so a new start names no copy, although the old one
  // is still in the folder.
  EXPECT_FALSE(open().report.kept_copy);

  // Without a copy nothing may be written over the user's values.
  write_text(file(), mine);
  // The earlier copy has to go first, because a start that finds the same text already kept would
  // simply name it again.
  fs::remove(copy);
  // This takes every name the store may try for the current clock value of 1700000005: the plain
  // one and those ending in -1 to -1000. With none free, no copy can be made.
  for (int n = 0; n <= 1000; ++n)
    write_text(folder() / (n == 0 ? "config.broken-1700000005.toml" : fmt::format("config.broken-1700000005-{}.toml", n)), "");
  OpenedSettings full = open();
  EXPECT_FALSE(full.report.kept_copy);
  EXPECT_EQ(read_only_notice(full.store),
            "Settings cannot be saved this session: config.toml is damaged and cannot be moved aside: too many broken copies");
  // The change is still accepted in memory. Only writing is refused, and the file keeps the user's
  // text.
  EXPECT_TRUE(toggle_ruler(full.store));
  EXPECT_FALSE(flush_settings(full.store));
  EXPECT_EQ(platform::testing::read_text(file()), mine);
}

TEST_F(ConfigFile, StoreFailurePathsWithTheRecord) {
  // Defining the same table twice is a TOML syntax error, so no value can be taken from the file
  // and the whole record falls back to defaults. The report then fills damaged_copy, where a
  // single unreadable value fills kept_copy.
  write_text(file(), "[appearance]\ntheme = \"Dark\"\n[appearance]\n");
  OpenedSettings damaged = open();
  EXPECT_TRUE(prefs_equal(damaged.store.prefs, default_prefs()));
  EXPECT_EQ(damaged.report.damaged_copy, folder() / "config.broken-1700000000.toml");
  EXPECT_TRUE(report_needs_notice(damaged.report));
  EXPECT_EQ(settings_reset_text(damaged.report), "Some settings could not be read and were reset to their defaults. "
                                                 "The file as it was is kept as " +
                                                     (folder() / "config.broken-1700000000.toml").string() + ".");
  EXPECT_FALSE(read_only_notice(damaged.store));

  // The toggles come 100 ms apart, so each one restarts the wait before a save falls due. Five is
  // an odd number, so the ruler ends up on.
  for (int i = 0; i < 5; ++i) {
    toggle_ruler(damaged.store);
    now += 100ms;
  }
  int saves = 0;
  // The frames start 100 ms after the last toggle and are 16 ms apart, so the 500 ms wait is
  // reached at frame 25 (100 + 25 * 16). The frames after it find nothing left to save.
  for (int frame = 0; frame < 100; ++frame, now += 16ms)
    saves += std::holds_alternative<SaveTick::Saved>(save_settings_if_due(damaged.store, now).state);
  EXPECT_EQ(saves, 1);
  EXPECT_NE(platform::testing::read_text(file()).find("ruler = true\n"), std::string::npos);

  // A newer schema is no damage: the values that can be read are used, but the file is never
  // written and no copy of it is made.
  const std::string newer = "schema_version = 3\n[appearance]\ntheme = \"Dark\"\n";
  write_text(file(), newer);
  OpenedSettings read_only = open();
  EXPECT_EQ(read_only.store.prefs.appearance.theme, ThemeChoice::Dark);
  EXPECT_EQ(read_only_notice(read_only.store),
            "Settings cannot be saved this session: config.toml has schema version 3, newer than this build's 1");
  EXPECT_TRUE(toggle_ruler(read_only.store));
  EXPECT_EQ(save_failure_notice(flush_settings(read_only.store).error()),
            "Settings could not be saved: settings are read-only: config.toml has schema version 3, newer than this "
            "build's 1");
  EXPECT_EQ(platform::testing::read_text(file()), newer);
  // The first save after the move had no previous text, so there is no backup.
  EXPECT_EQ(list_dir(folder()), (std::vector<std::string>{"config.broken-1700000000.toml", "config.toml"}));
}

}  // namespace
}  // namespace penwright::settings
