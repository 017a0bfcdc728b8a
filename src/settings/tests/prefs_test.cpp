// The preferences record: defaults, the written form, the names and the comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "penwright-io/registry.hpp"
#include "settings/prefs.hpp"
#include "settings/prefs_io.hpp"
#include "settings/store.hpp"
#include "test_support.hpp"

namespace penwright::settings {
namespace {

using toml_edit::Array;
using toml_edit::TableValue;
using toml_edit::Value;

// Checks the preferences record from three sides: what the writer emits for it, how names map to
// choices and back, and when two records count as equal. The helpers `section`, `keys` and `find`
// walk a written table in its own order, and `section` and `find` hand out references into that
// table, so the root must outlive what they return. A section that is absent records a test
// failure and yields an empty table, which lets the remaining expectations run.
const TableValue& section(const TableValue& root, std::string_view key) {
  for (const auto& [k, v] : root)
    if (k == key) return *v.get<TableValue>();
  ADD_FAILURE() << key;
  static const TableValue none;
  return none;
}

// The names come out in the table's iteration order, so comparing them with a list pins the order
// of the keys as well as their presence.
std::vector<std::string> keys(const TableValue& t) {
  std::vector<std::string> out;
  for (const auto& entry : t) out.push_back(entry.first);
  return out;
}

const Value* find(const TableValue& t, std::string_view key) {
  for (const auto& [k, v] : t)
    if (k == key) return &v;
  return nullptr;
}

TEST(Prefs, DefaultsAsWritten) {
  TableValue root = *prefs_to_toml(default_prefs());
  EXPECT_EQ(keys(root), (std::vector<std::string>{"appearance", "editor", "files", "search", "session", "shortcuts",
                                                  "services", "print", "formatters"}));
  // Unset keys are left out rather than written as empty, so this count does not include the two
  // looked up below.
  EXPECT_EQ(section(root, "appearance").size(), 21u);
  EXPECT_FALSE(find(section(root, "appearance"), "column_guide"));
  EXPECT_FALSE(find(section(root, "appearance"), "editor_font_file"));
  EXPECT_EQ(section(root, "editor").size(), 7u);
  EXPECT_EQ(section(root, "files").size(), 11u);
  EXPECT_EQ(section(root, "search").size(), 7u);
  EXPECT_EQ(keys(section(root, "session")),
            (std::vector<std::string>{"recent_files", "recent_projects", "favorites", "restore_open_files", "open_files"}));
  EXPECT_EQ(keys(section(root, "services")),
            (std::vector<std::string>{"update_notifications", "last_update_check", "skipped_version"}));
  EXPECT_EQ(keys(section(root, "print")), (std::vector<std::string>{"paper", "landscape", "margin_mm", "font_size",
                                                                    "line_numbers", "header", "mirror_display_font"}));
  EXPECT_EQ(*find(root, "shortcuts"), Value(Array{}));
  EXPECT_TRUE(section(root, "formatters").empty());
  // An empty text is still written here, unlike an unset `column_guide`, which gets no key at all.
  EXPECT_EQ(*find(section(root, "services"), "skipped_version"), Value(""));
  EXPECT_EQ(*find(section(root, "editor"), "personal_words"), Value(Array{}));
  EXPECT_EQ(*find(section(root, "search"), "escape_char"), Value("^"));
  EXPECT_EQ(*find(section(root, "files"), "large_file_kb"), Value(51200));
}

TEST(Prefs, DefaultFallbackEncodingNamesARegistryRow) {
  // The default is stored as a name, so it has to be one the registry can look up.
  const penwright::io::EncodingDef* row = penwright::io::find_encoding(default_prefs().files.fallback_encoding);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(default_prefs().files.fallback_encoding, "WIN-1252");
}

TEST(Prefs, ValuesAsTheWriterSpellsThem) {
  Prefs p = default_prefs();
  // 1.2 has no exact float form; widened to a double, the stored value prints as
  // 1.2000000476837158, while 14 and 15 are exact and print with ".0".
  p.appearance.line_spacing = 1.2f;
  p.appearance.theme = ThemeChoice::HighContrast;
  p.appearance.column_guide = 80;
  p.search.escape_char = U'\U0001F600';
  // Inserted with "html" first, yet written with "Css" first, since 'C' (0x43) sorts before 'h'
  // (0x68).
  p.formatters = {{"html", "tidy"}, {"Css", "prettier"}};
  p.print.paper = Paper::Legal;
  std::string text = prefs_to_document(p)->print();
  for (std::string_view line : {"line_spacing = 1.2000000476837158\n", "font_size = 14.0\n", "margin_mm = 15.0\n",
                                "theme = \"HighContrast\"\n", "column_guide = 80\n", "escape_char = \"\xF0\x9F\x98\x80\"\n",
                                "paper = \"Legal\"\n", "[formatters]\nCss = \"prettier\"\nhtml = \"tidy\"\n", "shortcuts = []\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // TOML integers are commonly limited to signed 64 bits, at most 2^63-1, so 2^64-1 cannot be
  // written. The whole conversion fails with an error instead of wrapping to a negative number.
  p.services.last_update_check = std::numeric_limits<std::uint64_t>::max();
  auto failed = prefs_to_toml(p);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("u64"), std::string::npos) << failed.error().message;
}

TEST(Prefs, Names) {
  for (std::size_t i = 0; i < theme_names.size(); ++i)
    EXPECT_EQ(theme_name(*theme_from_name(theme_names[i])), theme_names[i]);
  // Names match by case: "dark" is not "Dark", and the error lists the accepted spellings in table
  // order.
  auto bad = theme_from_name("dark");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("Light, Dark, HighContrast, Espresso, Glitch, Ore, Slate, Sterling, Titanium, Twilight"),
            std::string::npos);
  EXPECT_EQ(*paper_from_name("Letter"), Paper::Letter);
  EXPECT_EQ(paper_from_name("a4").error(), "unknown variant `a4`, expected one of `A4`, `Letter`, `Legal`");
  EXPECT_EQ(serialize_paper(Paper::A4), Value("A4"));
  // Known keys give their position, 0 to 7, and an unknown key gives 8, one past the last.
  // "Paper", "" and "printers" show that the match is exact, with no case folding or prefix match.
  const std::pair<std::string_view, std::size_t> fields[] = {
      {"paper", 0}, {"landscape", 1}, {"margin_mm", 2}, {"font_size", 3}, {"line_numbers", 4}, {"header", 5},
      {"mirror_display_font", 6}, {"printer", 7}, {"Paper", 8}, {"", 8}, {"printers", 8}};
  for (const auto& [key, index] : fields) EXPECT_EQ(page_setup_field_index(key), index) << key;
  EXPECT_EQ(*paper_from_name("Legal"), Paper::Legal);
  EXPECT_EQ(paper_from_name(" A4").error(), "unknown variant ` A4`, expected one of `A4`, `Letter`, `Legal`");
  PageSetup page;
  EXPECT_EQ(keys(*serialize_page_setup(page)).size(), 7u);  // no printer chosen: no key
  // A printer set to empty text is still set, so the eighth key appears; only an unset one is
  // omitted.
  page.printer = "";
  EXPECT_EQ(keys(*serialize_page_setup(page)).size(), 8u);
  page.printer = "Office";
  EXPECT_EQ(keys(*serialize_page_setup(page)).back(), "printer");
}

TEST(Prefs, ComparisonIsByBitPattern) {
  Prefs a = default_prefs();
  // With ==, a NaN differs even from its own copy; comparing bits makes the copy equal.
  a.appearance.line_spacing = std::nanf("");
  Prefs b = settings_clone(a);
  EXPECT_TRUE(prefs_equal(a, b));
  // The opposite case: 0.0 and -0.0 are equal under ==, but their sign bits differ, so the records
  // count as different.
  b.appearance.line_spacing = -0.0f;
  a.appearance.line_spacing = 0.0f;
  EXPECT_FALSE(prefs_equal(a, b));
  b = settings_clone(a);
  // Problems found while reading take part in the comparison too, although the writer leaves them
  // out of the shortcuts value.
  b.shortcuts.problems.push_back({});
  EXPECT_FALSE(prefs_equal(a, b));
  b = settings_clone(a);
  // Indexing creates the entry, so the maps differ in size even though the new value is empty.
  b.formatters["x"] = "";
  EXPECT_FALSE(prefs_equal(a, b));

  // A NaN read from the file is no change on every comparison.
  auto reading = testing::read_text("[appearance]\nline_spacing = nan\n");
  EXPECT_TRUE(std::isnan(reading.prefs.appearance.line_spacing));
  OpenedSettings opened = open_settings_store(testing::options_for(std::nullopt, nullptr, nullptr));
  brisa::settings::Instant now{};
  // The clocks from `options_for` dereference the null pointers passed above when called, so this
  // one is replaced before `settings_set` runs.
  opened.store.core.clock.monotonic = [&] { return now; };
  EXPECT_TRUE(settings_set(opened.store, reading.prefs));
  // The first call reports a change from the defaults; this one passes an equal copy and must
  // report none, NaN included.
  EXPECT_FALSE(settings_set(opened.store, settings_clone(reading.prefs)));
}

TEST(Prefs, RemoveEqualStrings) {
  std::vector<std::string> list = {"a", "B", "a", "b", "a/"};
  // Both copies of "a" go and the rest keep their order; "b" and "a/" stay because only a fully
  // equal string matches.
  remove_equal_strings(list, "a");
  EXPECT_EQ(list, (std::vector<std::string>{"B", "b", "a/"}));
}

}  // namespace
}  // namespace penwright::settings
