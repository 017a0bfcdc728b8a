// Matching imported items to commands: paths, menus and names, toggles, kinds, choices, partial matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisa-keymap/import_match.hpp"
#include "brisa-keymap/rows.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::spec;

// Checks how an imported menu item is resolved to a command of the built tables, and which keys
// the label index stores for that. The commands below feed build_command_tables, and
// match_import_item then answers with a status (0 matched, 1 ambiguous, 2 none), a strength (1 for
// a partial match) and the command's position. A map of the user's choices can settle an ambiguous
// item. The last test fills and queries the index directly.
ImportItem item(std::optional<std::string> menu, std::vector<std::string> path, bool partial = true,
                std::uint8_t kind = 0) {
  ImportItem i;
  i.menu = std::move(menu);
  i.path = std::move(path);
  i.kind = kind;
  i.allow_partial = partial;
  return i;
}

// The expected results name commands by position in this list, from sidebar at 0 to tool_named at
// 6, so a new command belongs at the end.
std::vector<CommandSpec> commands() {
  CommandSpec sidebar = spec("view.sidebar", {}, {"View", "Show/Hide Sidebar"});
  sidebar.label = "Show/Hide Sidebar";
  sidebar.toggle_label = true;
  CommandSpec tool = spec("tools.run", {}, {"Tools", "Global Tools", "Tool 1"});
  tool.label = "Tool 1";
  tool.choice_group = ChoiceGroup{"Global Tools"};
  CommandSpec save = spec("file.save", {}, {"File", "Save"});
  save.label = "Save";
  CommandSpec save_as = spec("file.save-as", {}, {"File", "Save &As\u2026"});
  save_as.label = "Save As\u2026";
  CommandSpec edit_save = spec("edit.save", {}, {"Edit", "Save"});
  edit_save.label = "Save";
  CommandSpec recent = spec("file.recent.clear", {}, {"File", "Recent", "Clear List"});
  recent.label = "Clear List";
  CommandSpec tool_named = spec("tools.save", {}, {"File", "Save As…"});
  tool_named.label = "Save As";
  // A group without a title still makes the command a tool, so kind 0 passes over it although its
  // label is "Save As".
  tool_named.choice_group = ChoiceGroup{std::nullopt};
  return {sidebar, tool, save, save_as, edit_save, recent, tool_named};
}

TEST(ImportMatch, PathsMenusNamesAndKinds) {
  const CommandTables t = build_command_tables(commands());
  struct Case {
    const char* what;
    ImportItem item;
    std::uint8_t kind;
    MatchResult want;
  };
  // "Save As..." finds "Save &As…" at 3, so the ampersand and the form of the ellipsis do not
  // count. "Save" alone fits 2 and 4 and is ambiguous until the menu Edit leaves 4.
  const std::vector<Case> cases = {
      {"empty path", item(std::string("File"), {}), 0, {2, 0, 0}},
      {"full path", item(std::string("File"), {"Save As..."}), 0, {0, 0, 3}},
      {"label twice, no menu", item(std::nullopt, {"Save"}), 0, {1, 0, 0}},
      {"the menu decides", item(std::string("Edit"), {"Save"}), 0, {0, 0, 4}},
      {"toggle through its stripped label", item(std::string("View"), {"Show Sidebar"}), 0, {0, 0, 0}},
      {"a tool is not a menu command", item(std::string("Tools"), {"Global Tools", "Tool 1"}), 0, {2, 0, 0}},
      {"the tool itself", item(std::string("Tools"), {"Global Tools", "Tool 1"}), 1, {0, 0, 1}},
      {"other kind does not make a group ambiguous", item(std::string("File"), {"Save As"}), 0, {0, 0, 3}},
      {"path end, partial", item(std::nullopt, {"Recent", "Clear List"}), 0, {0, 1, 5}},
      {"path end refused without partial", item(std::nullopt, {"Recent", "Clear List"}, false), 0, {2, 0, 0}},
      {"title alone after a menu word", item(std::nullopt, {"File", "Clear List"}), 0, {0, 1, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(match_import_item(t, c.item, c.kind, nullptr), c.want) << c.what;
}

TEST(ImportMatch, ChoicesWinUnlessStaleOrOfTheOtherKind) {
  const std::vector<CommandSpec> specs = commands();
  const CommandTables t = build_command_tables(specs);
  const ImportItem twice = item(std::nullopt, {"Save"});
  ImportChoiceMap choices{{import_item_key(twice.menu, twice.path), specs[4].call}};
  EXPECT_EQ(match_import_item(t, twice, 0, &choices), (MatchResult{0, 0, 4}));
  // A choice that cannot be used is passed over, not reported: the result falls back to the
  // ambiguity between the two Save commands.
  choices.begin()->second = specs[1].call;  // a tool, asked for a menu command
  EXPECT_EQ(match_import_item(t, twice, 0, &choices), (MatchResult{1, 0, 0}));
  choices.begin()->second = make_command_call("gone");
  EXPECT_EQ(match_import_item(t, twice, 0, &choices), (MatchResult{1, 0, 0}));
}

TEST(ImportMatch, IndexKeys) {
  LabelIndex index;
  CommandSpec s = spec("x", {}, {"A", "B", "C"});
  s.label = "Lbl";
  // The callback returns its text unchanged, so the lower case of the keys below comes from the
  // indexing itself.
  index_command_names(index, 7, s, [](std::string_view v) { return std::string(v); });
  index_command_names(index, 7, s, [](std::string_view v) { return std::string(v); });
  // The literals are split because a hex escape takes in all hex digits after it: "\x1fb" would be
  // one escape, not a separator and a b.
  EXPECT_EQ(index.by_path.at("a\x1f" "b\x1f" "c"), Positions{7});  // never twice in a row
  EXPECT_TRUE(index.by_path_end.contains("b\x1f" "c"));
  // The label also stands in for the last path part, giving A, B, Lbl beside A, B, C.
  EXPECT_TRUE(index.by_path_end.contains("a\x1f" "b\x1f" "lbl"));
  EXPECT_TRUE(index.by_menu_and_name.contains({"a", "lbl"}));
  EXPECT_TRUE(index.by_menu_and_name.contains({"a", "c"}));
  EXPECT_TRUE(index.by_name.contains("c"));
  EXPECT_TRUE(lookup_label_index(index, std::nullopt, {}, PartialMode::PathEnds).empty());
  const auto groups = lookup_label_index(index, std::string("a"), {"b", "c"}, PartialMode::PathEnds);
  // The size is asserted first because the lines below read groups by position; a group without a
  // hit keeps its place with null positions.
  ASSERT_EQ(groups.size(), 6u);
  EXPECT_NE(groups[0].positions, nullptr);
  EXPECT_EQ(groups[1].positions, nullptr);  // (a, "b c")
  EXPECT_EQ(groups[3].strength, 1);
}

}  // namespace
}  // namespace brisa::keymap
