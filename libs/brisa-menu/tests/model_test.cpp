// Building menus from flat records, tidying, and role marking by call equality.
#include "brisa-menu/model.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brisa::menu {
namespace {

// Takes the label before the arguments because few records need arguments; the record itself
// stores them the other way round.
FlatMenuItem flat(std::vector<std::string> path, std::string id, std::string label, std::string args = "") {
  return FlatMenuItem{std::move(path), std::move(id), std::move(args), std::move(label)};
}

FlatMenuItem sep(std::vector<std::string> path) { return flat(std::move(path), "sep", "---"); }

// "Recent" is created at r.1, ahead of the separators, and r.2 joins it there although "Open"
// comes in between. "Empty" holds just a separator, so it is dropped, and the separator after it
// then trails and goes too. Titles match by case, so the "file" record lands nowhere, like the one
// without a path. Labels of two or four dashes remain commands.
TEST(MenusFromItems, SubmenuStandsWhereItsFirstRecordStoodAndSeparatorsAreTidied) {
  const std::vector<FlatMenuItem> items = {
      flat({"File"}, "file.new", "New"),
      flat({"File", "Recent"}, "r.1", "One"),
      sep({"File"}),
      sep({"File"}),
      flat({"File"}, "file.open", "Open"),
      flat({"File", "Recent"}, "r.2", "Two"),
      flat({"File", "Empty"}, "sep", "---"),
      sep({"File"}),
      flat({"file"}, "lower", "Lower case title"),
      flat({}, "none", "No path"),
      flat({"Edit"}, "edit.dash", "--"),
      flat({"Edit"}, "edit.dashes", "----"),
  };
  // The title list decides which menus exist and in what order; "Tools" appears although no record
  // names it.
  const std::vector<Menu> menus = menus_from_items({"File", "Edit", "Tools"}, items);
  EXPECT_EQ(describe_menus(menus),
            "File\n"
            "  New = file.new\n"
            "  > Recent\n"
            "    One = r.1\n"
            "    Two = r.2\n"
            "  ---\n"
            "  Open = file.open\n"
            "Edit\n"
            "  -- = edit.dash\n"
            "  ---- = edit.dashes\n"
            "Tools\n");
}

TEST(MenusFromItems, RepeatedTitlesShareItemsButTitleRoleGoesToTheFirst) {
  std::vector<Menu> menus = menus_from_items({"File", "File"}, {flat({"File"}, "a", "A")});
  set_title_role(menus, "File", MenuRole::File);
  // A fatal check, since the lines below index both menus.
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].role, MenuRole::File);
  EXPECT_EQ(menus[1].role, MenuRole::None);
  EXPECT_EQ(menus[1].items.size(), 1u);
}

// The submenu tidies to nothing and disappears, which brings the separators on either side of it
// together; they must then collapse into one. Seven entries become three.
TEST(TidyItems, DropsLeadingTrailingDoubledSeparatorsAndEmptySubmenus) {
  std::vector<MenuItem> items = {MenuItem::separator(),
                                 MenuItem::command({"open", ""}, "Open"),
                                 MenuItem::separator(),
                                 MenuItem::submenu("Only separators", {MenuItem::separator(), MenuItem::separator()}),
                                 MenuItem::separator(),
                                 MenuItem::command({"save", ""}, "Save"),
                                 MenuItem::separator()};
  const std::vector<MenuItem> tidy = tidy_items(items);
  ASSERT_EQ(tidy.size(), 3u);
  EXPECT_EQ(tidy[0].label, "Open");
  EXPECT_TRUE(tidy[1].is_separator());
  EXPECT_EQ(tidy[2].label, "Save");
}

// Arguments are compared as JSON values with their types: null, 1 and "1" are three different
// calls, so just the first "file.exit" item becomes Quit.
TEST(SetMenuRole, MatchesIdAndJsonArgumentsExactlyAtAnyDepth) {
  const auto call = [](const char* id, const nlohmann::json& args) { return keymap::make_command_call(id, args); };
  std::vector<MenuItem> items = {
      MenuItem::command(call("file.exit", nullptr), "Exit"),
      MenuItem::command(call("file.exit", 1), "Exit 1"),
      MenuItem::command(call("file.exit", "1"), "Exit string"),
      MenuItem::command(call("x", 1.0), "Float"),
      MenuItem::command(call("x", {{"b", 1}, {"a", 2}}), "Object"),
      MenuItem::submenu("Sub", {MenuItem::command(call("file.exit", nullptr), "Nested exit")}),
  };
  set_menu_role(items, call("file.exit", nullptr), ItemRole::Quit);
  // The library's own == holds 1 and 1.0 equal, so a plain comparison of the parsed values would
  // mark the "Float" item here.
  set_menu_role(items, call("x", 1), ItemRole::About);  // an integer never equals a float
  // The keys are given in the opposite order from the item's; object members have no order, so the
  // calls still match.
  set_menu_role(items, call("x", {{"a", 2}, {"b", 1}}), ItemRole::Settings);
  EXPECT_EQ(items[0].role, ItemRole::Quit);
  EXPECT_FALSE(items[1].role);
  EXPECT_FALSE(items[2].role);
  EXPECT_FALSE(items[3].role);
  EXPECT_EQ(items[4].role, ItemRole::Settings);
  // The same call that marked the top-level item also marks this one: marking does not stop at the
  // first match.
  EXPECT_EQ(items[5].items[0].role, ItemRole::Quit);
}

// One-character ids make the joined string show the visiting order. 2 comes before 3 because a
// submenu is entered where it stands, not after its siblings.
TEST(CommandItems, VisitDepthFirstInListOrder) {
  std::vector<Menu> menus = {Menu::new_menu("A", {MenuItem::command({"1", ""}, "1"),
                                                   MenuItem::submenu("S", {MenuItem::command({"2", ""}, "2")}),
                                                   MenuItem::separator(), MenuItem::command({"3", ""}, "3")}),
                             Menu::new_menu("B", {MenuItem::command({"4", ""}, "4")})};
  std::string order;
  for (const MenuItem* item : command_items(menus)) order += item->id;
  EXPECT_EQ(order, "1234");
  order.clear();
  // This walk takes the items of a single menu, so the 4 from "B" is absent.
  for_each_command(menus[0].items, [&](const MenuItem& item) { order += item.id; });
  EXPECT_EQ(order, "123");
}

}  // namespace
}  // namespace brisa::menu
