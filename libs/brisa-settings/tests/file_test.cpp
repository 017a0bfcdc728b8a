// config.toml on disk: the schema check, reading, damaged copies, the backup and the merge.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "brisa-settings/file.hpp"
#include "platform/testing/support.hpp"

namespace brisa::settings {
namespace {

using platform::testing::list_dir;
using platform::testing::TempDir;
using platform::testing::write_text;
using toml_edit::Array;
using toml_edit::Document;
using toml_edit::TableValue;
using toml_edit::Value;

// Exercises the file layer on real temporary folders and the merge on documents held in memory.
// The disk tests write a file, call one function and then read the folder back, so the files left
// behind are checked as well as the result. The merge tests parse a text, merge a fresh table into
// it and compare the whole printed output, which makes any change to spacing, comments or order
// show up. The parse helper records a failure and returns an empty document, so a bad fixture
// doesn't dereference an error.
Document parse(std::string_view text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc) << doc.error().text();
  return doc ? std::move(*doc) : Document();
}

TEST(SchemaVersion, EveryForm) {
  // The text after the check is part of the case because check_schema_version may repair the
  // document it is given.
  struct Case {
    std::string text;
    SchemaCheck check;
    std::string after;
  };
  // A version that is a string, negative or too large for 32 bits counts as current and is
  // rewritten as 1. 4294967295 still fits and is therefore newer, while 4294967296 does not. A
  // missing key is added above [t], since below that header it would belong to the table.
  const Case cases[] = {
      {"schema_version = 1 # ok\n", {SchemaCheck::Current, 0}, "schema_version = 1 # ok\n"},
      {"schema_version = 0 # old\n", {SchemaCheck::MigratedFrom, 0}, "schema_version = 1\n"},
      {"schema_version = 2\n", {SchemaCheck::Newer, 2}, "schema_version = 2\n"},
      {"schema_version = 4294967295\n", {SchemaCheck::Newer, 4294967295u}, "schema_version = 4294967295\n"},
      {"schema_version = \"1\"\n", {SchemaCheck::Current, 0}, "schema_version = 1\n"},
      {"schema_version = -1\n", {SchemaCheck::Current, 0}, "schema_version = 1\n"},
      {"schema_version = 4294967296\n", {SchemaCheck::Current, 0}, "schema_version = 1\n"},
      {"a = 1\n[t]\nb = 2\n", {SchemaCheck::Current, 0}, "a = 1\nschema_version = 1\n[t]\nb = 2\n"},
  };
  for (const Case& c : cases) {
    Document doc = parse(c.text);
    // The check has to run before the print below, which shows what it changed.
    EXPECT_EQ(check_schema_version(doc), c.check) << c.text;
    EXPECT_EQ(doc.print(), c.after) << c.text;
  }
  EXPECT_EQ(new_settings_document().print(), "schema_version = 1\n");
}

TEST(SettingsText, MissingAndNotUtf8) {
  TempDir dir;
  EXPECT_EQ(read_settings_text(dir / "config.toml").error().kind, platform::ErrorKind::NotFound);
  // C3 opens a two-byte sequence, but 28 is an ordinary parenthesis and not a continuation byte,
  // so the text is not UTF-8. C3 A4 further down is the valid counterpart.
  write_text(dir / "config.toml", "a = \"\xC3\x28\"\n");
  EXPECT_EQ(read_settings_text(dir / "config.toml").error().kind, platform::ErrorKind::InvalidInput);
  write_text(dir / "config.toml", "a = \"\xC3\xA4\"\n");
  EXPECT_EQ(*read_settings_text(dir / "config.toml"), "a = \"\xC3\xA4\"\n");
}

TEST(DamagedCopies, NamesInTurnAndNeverOverAnExistingFile) {
  TempDir dir;
  write_text(dir / "config.toml", "one");
  EXPECT_EQ(*move_damaged_aside(dir / "config.toml", 1700000000), dir / "config.broken-1700000000.toml");
  write_text(dir / "config.toml", "two");
  // The same second is passed twice, so the plain name is taken and the counter starts at 1.
  EXPECT_EQ(*move_damaged_aside(dir / "config.toml", 1700000000), dir / "config.broken-1700000000-1.toml");
  EXPECT_EQ(platform::testing::read_text(dir / "config.broken-1700000000.toml"), "one");
  EXPECT_EQ(platform::testing::read_text(dir / "config.broken-1700000000-1.toml"), "two");
  EXPECT_FALSE(std::filesystem::exists(dir / "config.toml"));

  write_text(dir / "settings", "x");
  // A file without an extension still gets .toml on its copy.
  EXPECT_EQ(*move_damaged_aside(dir / "settings", 5), dir / "settings.broken-5.toml");

  // The earlier moves left no config.toml behind, so there is nothing to move and the error is
  // NotFound.
  auto missing = move_damaged_aside(dir / "config.toml", 7);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, platform::ErrorKind::NotFound);
}

TEST(DamagedCopies, AllNamesTaken) {
  TempDir dir;
  write_text(dir / "config.broken-9.toml", "");
  // Together with the plain name this takes 1001 names, the full range that is tried before giving
  // up.
  for (int n = 1; n <= 1000; ++n) write_text(dir / fmt::format("config.broken-9-{}.toml", n), "");
  write_text(dir / "config.toml", "x");
  auto r = move_damaged_aside(dir / "config.toml", 9);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, platform::ErrorKind::AlreadyExists);
  EXPECT_EQ(r.error().text, "too many broken copies");
  // Giving up must leave the damaged file where it was, with its contents intact.
  EXPECT_EQ(platform::testing::read_text(dir / "config.toml"), "x");
}

TEST(Backup, BesideTheFile) {
  TempDir dir;
  EXPECT_EQ(settings_backup_path(dir / "config.toml"), dir / "config.toml.bak");
  ASSERT_TRUE(write_settings_backup(dir / "config.toml", "old"));
  // A second backup replaces the first, unlike the damaged copies, which gather under new names.
  ASSERT_TRUE(write_settings_backup(dir / "config.toml", "older"));
  EXPECT_EQ(platform::testing::read_text(dir / "config.toml.bak"), "older");
  // Nothing but the backup may remain, so a leftover temporary file would fail here.
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"config.toml.bak"});
  // Saving does not create a missing parent folder; it reports it.
  auto failed = save_settings_file(dir / "gone" / "config.toml", "x");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text.find("does not exist"), std::string::npos) << failed.error().text;
}

// For editor, the listed keys belong to the program and others are the user's. The true flag on
// formatters makes the program own all of its keys, so entries missing from the fresh table are
// removed.
const std::vector<OwnedTable> owned = {{{"editor"}, {"tab_width", "font_file"}, false}, {{"formatters"}, {}, true}};

TEST(Merge, KeepsLayoutCommentsAndUnknownKeys) {
  Document kept = parse(
      "schema_version = 1\n\n# about the editor\n[editor]\ntab_width = 4 # columns\nfont_file = \"a.ttf\"\n"
      "mine = true\n\n[formatters]\ncss = \"x\"\nhtml = \"y\"\n");
  // Each difference tests one rule: font_file is owned and absent, so it goes; mine is not owned,
  // so it stays; css goes because formatters is owned whole. word_chars and files are new and get
  // appended, although neither is in the owned list.
  TableValue fresh = {{"editor", TableValue{{"tab_width", 8}, {"word_chars", "_"}}},
                      {"formatters", TableValue{{"html", "y"}}},
                      {"files", TableValue{{"backups", false}}}};
  ASSERT_TRUE(merge_into_document(kept, fresh, owned));
  EXPECT_EQ(kept.print(),
            "schema_version = 1\n\n# about the editor\n[editor]\ntab_width = 8 # columns\n"
            "mine = true\nword_chars = \"_\"\n\n[formatters]\nhtml = \"y\"\n\n[files]\nbackups = false\n");
}

// The array has to come before [editor], because a key printed after that header would become part
// of the editor table.
TEST(Merge, ArrayOfTablesBecomesAnInlineArrayInTheRootArea) {
  Document kept = parse("schema_version = 1\n[[shortcuts]]\ncommand = \"a\"\nkeys = [\"x\"]\n\n[editor]\ntab_width = 4\n");
  TableValue fresh = {{"shortcuts", Array{TableValue{{"command", "a"}, {"keys", Array{"x"}}}}},
                      {"editor", TableValue{{"tab_width", 4}}}};
  ASSERT_TRUE(merge_into_document(kept, fresh, owned));
  EXPECT_EQ(kept.print(),
            "schema_version = 1\nshortcuts = [\n  { command = \"a\", keys = [\"x\"] },\n]\n\n[editor]\ntab_width = 4\n");
}

// Values change inside the notation the user chose: neither the inline table nor the dotted key is
// expanded into a section with a header.
TEST(Merge, InlineAndDottedTablesStayAsTheyAre) {
  Document kept = parse("editor = { tab_width = 4, mine = 1 } # inline\nformatters.css = \"x\"\n");
  TableValue fresh = {{"editor", TableValue{{"tab_width", 2}}}, {"formatters", TableValue{{"css", "z"}}}};
  ASSERT_TRUE(merge_into_document(kept, fresh, owned));
  EXPECT_EQ(kept.print(), "editor = { tab_width = 2, mine = 1 } # inline\nformatters.css = \"z\"\n");
}

// The printed order differs from the fresh table's order. Once formatters is a plain value it has
// to stand in the root area, above the [editor] header that replaces the old number.
TEST(Merge, TablesAndValuesReplaceEachOther) {
  Document kept = parse("editor = 5\n[formatters]\nx = 1\n");
  TableValue fresh = {{"editor", TableValue{{"tab_width", 3}}}, {"formatters", Value("none")}};
  ASSERT_TRUE(merge_into_document(kept, fresh, {}));
  EXPECT_EQ(kept.print(), "formatters = \"none\"\n\n[editor]\ntab_width = 3\n");
}

TEST(Merge, AFailedMergeLeavesTheDocumentUnchanged) {
  const std::string text = "[editor]\ntab_width = 4\nfont_file = \"a\"\n";
  Document kept = parse(text);
  // tab_width comes before the invalid string, so a merge that wrote as it went would already have
  // changed 4 to 8 when it failed.
  TableValue fresh = {{"editor", TableValue{{"tab_width", 8}, {"word_chars", "\xFF"}}}};
  auto r = merge_into_document(kept, fresh, owned);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "a string to write is not valid UTF-8");
  EXPECT_EQ(kept.print(), text);
  EXPECT_EQ(document_from_table(TableValue{{"a", TableValue{{"b", 1}}}})->print(), "[a]\nb = 1\n");
}

}  // namespace
}  // namespace brisa::settings
