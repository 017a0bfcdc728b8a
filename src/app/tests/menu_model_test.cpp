// The App's menus built from the real catalog and keymap: menu order, states, shortcuts, the
// dynamic groups and the host layout.
#include "app/menu_model.hpp"

#include "commands/registration.hpp"
#include "doc/document.hpp"
#include "editor/tab.hpp"

#include <penwright-io/registry.hpp>

#include <gtest/gtest.h>

namespace penwright::app {
namespace {

using brisa::menu::Menu;
using brisa::menu::MenuItem;

// Builds the menus from the embedded command catalog and checks them against the catalog, the
// recent lists and the active document. The fixture owns the inputs: a test changes them first and
// then calls build(), or menu_flat_items for the flat form. Lookups go by title: find_menu
// searches the top level, list() walks down from there through find_submenu, and encoding_rows
// flattens the list it is given. They hand back pointers and references into the menus, so the
// built vector has to stay alive while a result is in use.
const MenuItem* find_submenu(const std::vector<MenuItem>& items, std::string_view title) {
  for (const MenuItem& i : items)
    if (i.is_submenu() && i.title == title) return &i;
  return nullptr;
}
const Menu* find_menu(const std::vector<Menu>& menus, std::string_view title) {
  for (const Menu& m : menus)
    if (m.title == title) return &m;
  return nullptr;
}

// Every row of an encoding list (its group submenus flattened).
std::vector<const MenuItem*> encoding_rows(const MenuItem& list) {
  std::vector<const MenuItem*> rows;
  brisa::menu::for_each_command(list.items, [&](const MenuItem& i) { rows.push_back(&i); });
  return rows;
}

class MenuModelTest : public testing::Test {
protected:
  std::vector<commands::CatalogEntry> catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  // Stays below `catalog`: members initialise in declaration order, and registering reads the
  // catalog. The empty second argument passes no user overrides.
  brisa::keymap::Keymap keymap = commands::register_commands(catalog, {});
  std::vector<std::string> recent_files;
  std::vector<std::string> recent_projects;
  commands::CommandContext context;

  std::vector<Menu> build() {
    return build_menu_model(MenuModelInputs{catalog, context, keymap, recent_files, recent_projects});
  }
  const MenuItem& list(const std::vector<Menu>& menus, std::string_view menu, std::vector<std::string_view> path) {
    // `menu` has to exist and `path` has to hold at least one title, since both pointers are
    // dereferenced and an empty path leaves `sub` null.
    const std::vector<MenuItem>* items = &find_menu(menus, menu)->items;
    const MenuItem* sub = nullptr;
    for (std::string_view p : path) {
      sub = find_submenu(*items, p);
      EXPECT_NE(sub, nullptr) << p;
      // EXPECT_NE lets the code run on, and a function that returns a reference has nothing to
      // give for a missing submenu, so the process stops once the title is reported.
      if (sub == nullptr) std::abort();
      items = &sub->items;
    }
    return *sub;
  }
};

TEST_F(MenuModelTest, MenusFollowTheCatalogAndTheOtherHostLayout) {
  const std::vector<Menu> menus = build();
  std::vector<std::string> titles;
  for (const Menu& m : menus) titles.push_back(m.title);
  std::vector<std::string> expected;
  // Menus are expected in the order in which the catalog first names them; entries without a menu
  // add none.
  for (const commands::CatalogEntry& e : catalog)
    if (e.menu && std::find(expected.begin(), expected.end(), *e.menu) == expected.end()) expected.push_back(*e.menu);
  EXPECT_EQ(titles, expected);

  const Menu& file = *find_menu(menus, "File");
  EXPECT_EQ(file.role, brisa::menu::MenuRole::File);
  EXPECT_EQ(file.items.back().label, "Quit");
  EXPECT_EQ(file.items.back().id, "file.exit");
  EXPECT_EQ(file.items.back().shortcut, (brisa::keymap::Chord{true, false, false, false, 16, false}));  // Ctrl+Q folded
  EXPECT_TRUE(file.items[file.items.size() - 2].is_separator());
  EXPECT_EQ(find_menu(menus, "Edit")->items.back().label, "Preferences…");
  EXPECT_EQ(find_menu(menus, "Help")->items.back().label, "About Penwright");
}

TEST_F(MenuModelTest, RecentListsShowFifteenNumberedEntriesOrNone) {
  // Five more than the list shows. Labels count from 1 and the index argument from 0, so the last
  // row kept is "15 /tmp/f14" and f15 to f19 are dropped.
  for (int i = 0; i < 20; ++i) recent_files.push_back("/tmp/f" + std::to_string(i));
  const std::vector<Menu> menus = build();
  const MenuItem& recent = list(menus, "File", {"Recent Files"});
  ASSERT_EQ(recent.items.size(), 15u);
  EXPECT_EQ(recent.items[0].label, "1 /tmp/f0");
  EXPECT_EQ(recent.items[0].args, "{\"index\":0}");
  EXPECT_EQ(recent.items[14].label, "15 /tmp/f14");
  const MenuItem& projects = list(menus, "File", {"Recent Projects"});
  // No project was added, and an empty list still gets one disabled row, so the submenu is not
  // blank.
  ASSERT_EQ(projects.items.size(), 1u);
  EXPECT_EQ(projects.items[0].label, "(None)");
  EXPECT_FALSE(projects.items[0].enabled);
  EXPECT_EQ(list(menus, "File", {"Recent Remote Files"}).items[0].label, "(None)");
}

TEST_F(MenuModelTest, EncodingListsFollowTheActiveDocument) {
  const std::size_t rows = io::encodings().size();
  // Rebuilds the menus on each call, so it sees whatever the test last changed in the context. An
  // empty `checked` means that no row may carry the mark.
  const auto check = [&](const char* name, bool convert_enabled, bool view_enabled, std::string_view checked) {
    SCOPED_TRACE(name);
    const std::vector<Menu> menus = build();
    for (auto [menu, path, enabled] : {std::tuple{"File", std::vector<std::string_view>{"Convert To", "Encoding"}, convert_enabled},
                                       std::tuple{"View", std::vector<std::string_view>{"View As (File Encoding)"}, view_enabled}}) {
      const std::vector<const MenuItem*> items = encoding_rows(list(menus, menu, path));
      ASSERT_EQ(items.size(), rows);
      std::size_t enabled_rows = 0, checked_rows = 0;
      for (const MenuItem* i : items) {
        enabled_rows += i->enabled;
        if (i->checked) {
          ++checked_rows;
          EXPECT_EQ(i->args, "{\"encoding\":\"" + std::string(checked) + "\"}");
        }
        EXPECT_EQ(i->check, brisa::menu::CheckKind::Radio);
      }
      // Asks whether some row is enabled, not whether all are: a list may hold disabled rows and
      // still count as enabled.
      EXPECT_EQ(enabled_rows > 0, enabled);
      EXPECT_EQ(checked_rows, checked.empty() ? 0u : 1u);
    }
  };
  check("no tab", false, false, "");

  doc::Document untitled(doc::LineEnding::Lf, "UTF-8");
  const std::vector<editor::Tab> tabs = {editor::new_tab(untitled.id)};
  commands::DocumentFacts facts;
  // The context points at `facts` and `facts` at `untitled`, so the later changes to the path and
  // to `hex` reach the next check without setting the context again.
  facts.document = &untitled;
  context.tabs = tabs;
  context.active_document = &facts;
  check("untitled text", true, false, "UTF-8");
  untitled.path = "/tmp/a.txt";
  check("saved text", true, true, "UTF-8");
  // Hex facts switch both lists off, yet the document's encoding keeps its mark.
  facts.hex = commands::HexFacts{};
  check("hex view", false, false, "UTF-8");
}

TEST_F(MenuModelTest, KindsMapToMarksAndSubmenuRunsEndWithASeparator) {
  // Replaces the real catalog after the keymap was made from it; these ids exist nowhere but in
  // this list.
  catalog = {
      {"x.action", {}, "Action", "", "Tools", std::nullopt, commands::CommandKind::Action},
      {"x.toggle", {"Sub"}, "Toggle", "", "Tools", std::nullopt, commands::CommandKind::Toggle},
      {"x.choice", {"Sub"}, "Choice", "", "Tools", std::nullopt, commands::CommandKind::Choice},
      {"x.after", {}, "After", "", "Tools", std::nullopt, commands::CommandKind::Action},
      {"x.none", {}, "Nowhere", "", std::nullopt, std::nullopt, commands::CommandKind::Action},
  };
  const FlatMenus flat = menu_flat_items(MenuModelInputs{catalog, context, keymap, recent_files, recent_projects});
  ASSERT_EQ(flat.titles, std::vector<std::string>{"Tools"});
  // Action, Toggle, Choice, the separator that ends the "Sub" run, and After. "Sub" gets no row of
  // its own, and the entry without a menu is left out.
  ASSERT_EQ(flat.items.size(), 5u);
  EXPECT_EQ(flat.items[1].check, brisa::menu::CheckKind::Check);  // no mark reported: an unchecked check item
  EXPECT_FALSE(flat.items[1].checked);
  EXPECT_EQ(flat.items[2].check, brisa::menu::CheckKind::None);   // a choice without a mark is plain
  EXPECT_EQ(flat.items[3].label, "---");
  EXPECT_EQ(flat.items[3].id, "sep");
  EXPECT_EQ(flat.items[4].label, "After");
}

}  // namespace
}  // namespace penwright::app
