// The catalog parser on the shipped document and on small documents that isolate each rule, and a
// cross-check of the shipped tables against an independent Markdown parser.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/catalog_parser.hpp"
#include "penwright_catalog_tests_paths.hpp"

namespace penwright::commands {
namespace {

using Path = std::vector<std::string>;

// Tests parse_command_catalog in three ways: on the embedded catalog, on small documents that each
// isolate a rule, and against the rows a Python script reads from the same catalog file. The tests
// of the shipped catalog share one list, parsed on first use, and look single entries up in it by
// id. Totals and section lengths are written out as numbers, so a command added to or removed from
// the catalog has to be followed up here. The cross-check walks the script's rows and the parsed
// list in step, so one missing entry also upsets the comparisons after it.
const std::vector<CatalogEntry>& shipped() {
  static const std::vector<CatalogEntry> entries = parse_command_catalog(embedded_catalog_text());
  return entries;
}

// An unknown id records a failure and returns an empty static entry, so the reference stays valid
// and the calling test can go on with its other checks.
const CatalogEntry& entry(std::string_view id) {
  for (const CatalogEntry& e : shipped()) {
    if (e.id == id) return e;
  }
  ADD_FAILURE() << "no entry " << id;
  static const CatalogEntry none;
  return none;
}

TEST(ShippedCatalog, HasTheLayoutAndEntriesInDocumentOrder) {
  const std::string_view text = embedded_catalog_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 435);
  EXPECT_TRUE(text.starts_with("# Command catalog\n\nThis is the functional command inventory."));

  // Binary mode leaves line ends untouched, so the file and the embedded text are compared byte
  // for byte.
  std::ifstream file(PENWRIGHT_CATALOG_MD, std::ios::binary);
  std::stringstream source;
  source << file.rdbuf();
  EXPECT_EQ(source.str(), text) << "the embedded text differs from catalog.md";

  const auto& entries = shipped();
  // This must stop the test on a mismatch, because front and back below may not be called on an
  // empty list.
  ASSERT_EQ(entries.size(), 348u);
  EXPECT_EQ(entries.front().id, "file.new-file");
  EXPECT_EQ(entries.back().id, "git.blame-current");

  std::set<std::string> ids;
  // insert returns false in second when the id is already in the set, which is how a duplicate
  // shows up.
  for (const CatalogEntry& e : entries) EXPECT_TRUE(ids.insert(e.id).second) << "twice: " << e.id;

  // Consecutive runs of one menu, with their lengths: the sections in their order.
  std::vector<std::pair<std::string, int>> runs;
  // Runs are compared and not totals per menu, so a menu whose entries were split by another
  // section would appear twice and fail.
  std::string previous_section;
  for (const CatalogEntry& e : entries) {
    // Entries without a menu are told apart by their id: those starting with "git." form one
    // section and the rest count as keymap commands.
    std::string section = e.menu.value_or(e.id.starts_with("git.") ? "(git)" : "(keymap)");
    if (runs.empty() || section != previous_section) runs.emplace_back(section, 0);
    ++runs.back().second;
    previous_section = section;
  }
  // The lengths add up to the 348 entries asserted above, so a change in one has to be matched in
  // the other.
  const std::vector<std::pair<std::string, int>> expected = {
      {"File", 40}, {"Edit", 47}, {"Search", 23}, {"Project", 11}, {"View", 102}, {"Format", 24},
      {"Column", 11}, {"Tools", 22}, {"Help", 5}, {"(keymap)", 55}, {"(git)", 8}};
  EXPECT_EQ(runs, expected);

  std::map<CommandKind, int> kinds;
  for (const CatalogEntry& e : entries) ++kinds[e.kind];
  EXPECT_EQ(kinds[CommandKind::DynamicGroup], 7);
  EXPECT_EQ(kinds[CommandKind::Choice], 10 + 10 + 3 + 25);
}

TEST(ShippedCatalog, EntriesTheMenusAndKeymapRelyOn) {
  // This row has an em dash in place of an id, so the parser itself supplies the id, the submenu
  // and the label checked here.
  const CatalogEntry& encoding = entry("file.convert-to.encoding");
  EXPECT_EQ(encoding.menu, "File");
  EXPECT_EQ(encoding.submenu_path, Path{"Convert To"});
  EXPECT_EQ(encoding.label, "Encoding");
  EXPECT_EQ(encoding.kind, CommandKind::DynamicGroup);
  EXPECT_EQ(encoding.shortcut, std::nullopt);

  const CatalogEntry& view_as = entry("view.view-as-file-encoding");
  EXPECT_EQ(view_as.menu, "View");
  EXPECT_TRUE(view_as.submenu_path.empty());
  EXPECT_EQ(view_as.label, "View As (File Encoding)");
  EXPECT_EQ(view_as.kind, CommandKind::DynamicGroup);

  const CatalogEntry& git = entry("view.toolbars-windows.toolbars.git");
  // Only the › sign separates levels; the slash in "Toolbars / Windows" is part of one level's
  // name.
  EXPECT_EQ(git.submenu_path, (Path{"Toolbars / Windows", "Toolbars"}));
  EXPECT_EQ(git.label, "Git");
  EXPECT_EQ(git.kind, CommandKind::Toggle);

  EXPECT_EQ(entry("file.ftp.ftp-browser").label, "FTP Browser");
  EXPECT_EQ(entry("file.ftp.ftp-browser").submenu_path, Path{"FTP"});
  EXPECT_EQ(entry("file.convert-to.line-terminator.unix-lf").submenu_path, (Path{"Convert To", "Line Terminator"}));
  EXPECT_EQ(entry("git.add-untracked").label, "Add All New Files");
  EXPECT_EQ(entry("git.add-untracked").shortcut, "Ctrl+Shift+M");
  // The parser keeps shortcuts as the catalog writes them. Keypad and page key names are changed
  // only later, by split_shortcut_text during registration.
  EXPECT_EQ(entry("editor.previous-word-end").shortcut, "Ctrl+Keypad 1");
  EXPECT_EQ(entry("editor.top-window").shortcut, "Alt+Page Up");
  EXPECT_EQ(entry("view.increase-font-size").shortcut, "Ctrl++");
  EXPECT_EQ(entry("file.new-custom").shortcut, std::nullopt);
  EXPECT_EQ(entry("edit.clipboards.user-clipboard-9").shortcut, "Ctrl+9");
  EXPECT_EQ(entry("search.incremental-search").kind, CommandKind::Toggle);
  EXPECT_EQ(entry("view.themes.twilight").kind, CommandKind::Choice);
  EXPECT_FALSE(entry("file.new-file").effect.empty());

  for (const CatalogEntry& e : shipped()) {
    if (!e.menu) {
      EXPECT_EQ(e.kind, CommandKind::Action) << e.id;
      EXPECT_TRUE(e.submenu_path.empty()) << e.id;
    }
    // The HTML toolbar table has no plain "ID" column and yields no entries, so bare names like
    // these must not turn up as ids.
    EXPECT_NE(e.id, "bold");
    EXPECT_NE(e.id, "tidy");
    EXPECT_FALSE(e.label.empty()) << e.id;
  }
}

struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and made of
  // letters, digits and underscores.
  const char* name;
  std::string document;
  std::vector<CatalogEntry> expected;
};

// The order of the parameters differs from that of the CatalogEntry fields: effect comes last here
// but fourth there. Several of them are strings, so a mix-up would still compile.
CatalogEntry make(std::string id, Path path, std::string label, std::optional<std::string> menu,
                  std::optional<std::string> shortcut = {}, CommandKind kind = CommandKind::Action,
                  std::string effect = {}) {
  return CatalogEntry{std::move(id), std::move(path), std::move(label), std::move(effect),
                      std::move(menu), std::move(shortcut), kind};
}

class ParseRules : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRules, YieldsTheExpectedEntries) {
  // Whole lists are compared, so a surplus entry or a wrong order fails as well as a wrong field.
  EXPECT_EQ(parse_command_catalog(GetParam().document), GetParam().expected);
}

// Ends with a line feed, so that a case can append its rows directly.
const std::string kMenuHeader = "| ID | Discovery label | Type | Initial shortcut | Effect |\n| --- | --- | --- | --- | --- |\n";

// Each case pairs a document with the full list it must give. In the subheading case, "### More"
// keeps the menu Edit but ends the table, so a.lost is dropped and a.two counts only because the
// header is repeated before it. In the last case, no-break and ideographic blanks around cells are
// trimmed, the unknown type "Gadget" falls back to Action, and the final row is read although no
// line feed follows it.
INSTANTIATE_TEST_SUITE_P(
    Catalog, ParseRules,
    testing::Values(
        ParseCase{"HeadingWithoutCommandsSuffixLeavesNoMenu",
                  "## File things\n\n" + kMenuHeader + "| `a.b` | A | Toggle | — | x |\n",
                  {make("a.b", {}, "A", std::nullopt, {}, CommandKind::Toggle, "x")}},
        ParseCase{"SubheadingKeepsMenuButNeedsItsOwnHeader",
                  "## Edit commands\n" + kMenuHeader + "| `a.one` | One | Action | F2 | e |\n### More\n"
                      "| `a.lost` | Lost | Action | — | e |\n" + kMenuHeader + "| `a.two` | Two | Choice | — | e |\n",
                  {make("a.one", {}, "One", "Edit", "F2", CommandKind::Action, "e"),
                   make("a.two", {}, "Two", "Edit", {}, CommandKind::Choice, "e")}},
        ParseCase{"ToolbarSubheadingLeavesTheMenu",
                  "## View commands\n### Some toolbar\n" + kMenuHeader + "| `a.b` | B | Toggle | — | e |\n",
                  {make("a.b", {}, "B", std::nullopt, {}, CommandKind::Toggle, "e")}},
        ParseCase{"KeymapSectionHasNoMenu",
                  "## Keymap commands\n" + kMenuHeader + "| `a.b` | B | Action | Home | e |\n",
                  {make("a.b", {}, "B", std::nullopt, "Home", CommandKind::Action, "e")}},
        ParseCase{"HeaderCellIdIsNotID", "## File commands\n| Id | Type |\n| --- | --- |\n| `a.b` | Toggle |\n", {}},
        ParseCase{"RowsBeforeAnyHeaderAreDropped", "## File commands\n| `a.b` | B | Action | — | e |\n", {}},
        ParseCase{"LevelsSplitWithOrWithoutBlanks",
                  "## File commands\n" + kMenuHeader + "| `a.b` | One › Two › Three | Action | — | e |\n"
                      "| `a.c` | One›Two›Three | Action | — | e |\n",
                  {make("a.b", {"One", "Two"}, "Three", "File", {}, CommandKind::Action, "e"),
                   make("a.c", {"One", "Two"}, "Three", "File", {}, CommandKind::Action, "e")}},
        ParseCase{"EmDashRowsNameTheEncodingListsOnlyUnderFileAndView",
                  "## File commands\n" + kMenuHeader + "| — | Whatever | Encoding choices | — | e |\n"
                      "## Edit commands\n" + kMenuHeader + "| — | Lost | Encoding choices | — | e |\n"
                      "## View commands\n" + kMenuHeader + "| — | View As (File Encoding) | Encoding choices | — | e |\n",
                  {make("file.convert-to.encoding", {"Convert To"}, "Encoding", "File", {}, CommandKind::DynamicGroup, "e"),
                   make("view.view-as-file-encoding", {}, "View As (File Encoding)", "View", {},
                        CommandKind::DynamicGroup, "e")}},
        ParseCase{"ColumnsByNameShortRowsAndFallbackLabels",
                  "## Help commands\n| Effect | ID | Action |\n| --- | --- | --- |\n"
                  "### Git toolbar\n| ID | Action | Effect |\n| --- | --- | --- |\n| `g.x` | Do It | does |\n"
                  "| `g.short` |\n| `` |  | empty id |\n",
                  {make("g.x", {}, "Do It", std::nullopt, {}, CommandKind::Action, "does"),
                   make("g.short", {}, "g.short", std::nullopt)}},
        ParseCase{"HtmlStyleTableWithoutIdHeaderYieldsNothing",
                  "### HTML toolbar\n| ID suffix under `html.` | Action | Effect |\n| --- | --- | --- |\n"
                  "| `bold`, `italic` | Bold | wraps |\n",
                  {}},
        ParseCase{"CrLfLinesUnicodeBlanksAndUnknownTypes",
                  "## Tools commands\r\n\u00A0" + std::string("| ID | Discovery label | Type | Initial shortcut |\r\n") +
                      "|\u3000`t.x`\u00A0| X\u2003| Dynamic group | Ctrl+Keypad 1 |\r\n| `t.y` | Y | Gadget | |",
                  {make("t.x", {}, "X", "Tools", "Ctrl+Keypad 1", CommandKind::DynamicGroup),
                   make("t.y", {}, "Y", "Tools")}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// [SECTION] Cross-check with markdown-it

std::vector<std::vector<std::string>> markdown_it_lines() {
  // Error output joins the normal output, so that the failure message below can show what the
  // script complained about.
  const std::string command = std::string(PENWRIGHT_DEBIAN_PYTHON) + " " + PENWRIGHT_CATALOG_TABLES_PY + " " +
                              PENWRIGHT_CATALOG_MD + " 2>&1";
  std::vector<std::vector<std::string>> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty list is the sign of failure here, and the calling test rejects it with its first
  // assertion.
  if (!pipe) return lines;
  std::string all;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) all.append(buffer, n);
  // The output has been read to its end by now, so the script is not left blocked on a full pipe
  // while pclose waits for it. Any status other than 0 fails the test.
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << "markdown-it failed: " << all;
    return {};
  }
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, so "R", a tab, a tab and "x" give three fields, and the cells stay in
    // line with their header.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // The part after the last tab is added even when it is empty, so each line has at least one
    // field and reading fields[0] is valid.
    fields.push_back(line.substr(start));
    lines.push_back(std::move(fields));
  }
  return lines;
}

// Removes backticks from both ends, however many there are, and leaves those inside: "`a.b`"
// becomes "a.b".
std::string strip_backticks(std::string s) {
  while (!s.empty() && s.front() == '`') s.erase(0, 1);
  while (!s.empty() && s.back() == '`') s.pop_back();
  return s;
}

TEST(ShippedCatalog, MarkdownItReadsTheSameRowsAndCells) {
  // The build supplies the interpreter's path. An empty one, or one ending in NOTFOUND as CMake
  // marks a failed search, skips the test and does not fail it.
  if (std::string_view(PENWRIGHT_DEBIAN_PYTHON).empty() || std::string_view(PENWRIGHT_DEBIAN_PYTHON).ends_with("NOTFOUND")) {
    GTEST_SKIP() << "no /usr/bin/python3";
  }
  const auto lines = markdown_it_lines();
  ASSERT_FALSE(lines.empty());

  int headings = 0;
  int tables = 0;
  std::string section;
  std::vector<std::string> header;
  std::size_t next = 0;  // the parser's entry the next row must match
  for (const auto& fields : lines) {
    if (fields[0] == "H") {
      // The comparison adds 1 for a heading below the top level and 0 for the document title.
      headings += fields[1] != "1";
      section = fields[2];
      continue;
    }
    if (fields[0] == "T") {
      ++tables;
      // The header cells follow the mark in the same line and hold for the rows up to the next
      // table.
      header.assign(fields.begin() + 1, fields.end());
      continue;
    }
    const std::vector<std::string> cells(fields.begin() + 1, fields.end());
    // The cell lookup below uses one index for both lists, so they must have the same length.
    ASSERT_EQ(cells.size(), header.size()) << section;
    // Such rows are passed over before next moves on, so they use up no parsed entry.
    if (header[0] != "ID") continue;  // the HTML toolbar table gives no entries
    // Looks a cell up by its column's name. No value means the table lacks that column, which is
    // different from an empty cell and lets the fallbacks below apply.
    const auto cell = [&](std::string_view name) -> std::optional<std::string> {
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return cells[i];
      }
      return std::nullopt;
    };
    // Stops before reading past the parsed list when the script finds more rows than the parser.
    // The opposite case, entries left over, is caught by the check of next after the loop.
    ASSERT_LT(next, shipped().size()) << section;
    const CatalogEntry& e = shipped()[next++];
    SCOPED_TRACE(section + ": " + e.id);
    if (cells[0] == "—") {
      EXPECT_TRUE(e.id == "file.convert-to.encoding" || e.id == "view.view-as-file-encoding");
    } else {
      EXPECT_EQ(e.id, strip_backticks(cells[0]));
    }
    // Joins the levels again with a blank on each side of the sign: One, Two and the label Three
    // give "One › Two › Three". The shipped catalog has to be written that way, although the
    // parser also accepts it without the blanks.
    std::string discovery;
    for (const std::string& level : e.submenu_path) discovery += level + " \u203A ";
    discovery += e.label;
    // The label comes from the first of these that exists: the "Discovery label" column, the
    // "Action" column, the id.
    EXPECT_EQ(discovery, cell("Discovery label").value_or(cell("Action").value_or(e.id)));
    // A table without this column is treated like a dash in it: both mean that there is no
    // shortcut.
    const std::string shortcut = cell("Initial shortcut").value_or("—");
    EXPECT_EQ(e.shortcut, shortcut == "—" ? std::nullopt : std::optional(shortcut));
    EXPECT_EQ(e.effect, cell("Effect").value_or(""));
    const std::map<std::string, CommandKind> kinds = {{"Action", CommandKind::Action},
                                                      {"Toggle", CommandKind::Toggle},
                                                      {"Choice", CommandKind::Choice},
                                                      {"Dynamic group", CommandKind::DynamicGroup},
                                                      {"Encoding choices", CommandKind::DynamicGroup}};
    // A type that is not in the map makes at throw and so fails the test, whereas the parser would
    // quietly take it as Action. A table without the column gives Action.
    EXPECT_EQ(e.kind, cell("Type") ? kinds.at(*cell("Type")) : CommandKind::Action);
    const bool menu_section = section.ends_with(" commands") && !section.starts_with("Keymap");
    // " commands" has 9 characters, so "File commands" with its 13 leaves "File".
    EXPECT_EQ(e.menu, menu_section ? std::optional(section.substr(0, section.size() - 9)) : std::nullopt);
  }
  // Together with the assertion inside the loop this proves that both sides have the same number
  // of entries.
  EXPECT_EQ(next, shipped().size());
  EXPECT_EQ(headings, 13);
  // Tables are counted before the rows are filtered, so the HTML toolbar table is included.
  EXPECT_EQ(tables, 12);
}

}  // namespace
}  // namespace penwright::commands
