// Building menus from flat records, tidying item lists, role markers and the tree printout.
#include "brisa-menu/model.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace brisa::menu {

// Turns flat records, each carrying a path of names, into nested menus, then marks and prints
// them. menus_from_items picks the records of each title and hands them to build_item_tree, which
// groups them by the next name in the path, recurses, and sends each level through tidy_items
// before returning it. Roles are set on finished trees, found by call or by title. The other
// functions only read: depth-first walks over the commands, and describe_menus, whose text the
// layout tests compare.
MenuItem MenuItem::command(const CommandCall& call, std::string label) {
  MenuItem item;
  item.kind = Kind::Command;
  item.id = call.id;
  item.args = call.args;
  item.label = std::move(label);
  return item;
}

MenuItem MenuItem::submenu(std::string title, std::vector<MenuItem> items) {
  MenuItem item;
  item.kind = Kind::Submenu;
  // A submenu's caption lives in title, while command and system rows use label; describe_items
  // reads each kind from its own field.
  item.title = std::move(title);
  item.items = std::move(items);
  return item;
}

MenuItem MenuItem::system(std::string label, SystemAction action) {
  MenuItem item;
  item.kind = Kind::System;
  item.label = std::move(label);
  item.action = action;
  return item;
}

const MenuTexts& default_menu_texts() {
  // Built on the first call and kept until the program ends, so callers may store its address, as
  // the Mac layout test does in AppInfo.
  static const MenuTexts texts;
  return texts;
}

// The titles decide which menus exist and in what order. A title without records still yields a
// menu, with no items; a record with an empty path or an unlisted first name lands nowhere.
std::vector<Menu> menus_from_items(const std::vector<std::string>& titles, const std::vector<FlatMenuItem>& items) {
  std::vector<Menu> menus;
  menus.reserve(titles.size());
  std::vector<const FlatMenuItem*> selected;
  for (const std::string& title : titles) {
    selected.clear();
    for (const FlatMenuItem& item : items)
      if (!item.path.empty() && item.path.front() == title) selected.push_back(&item);
    menus.push_back(Menu{title, build_item_tree(selected, 1), MenuRole::None});
  }
  return menus;
}

// Entries must already agree on their first depth names. A record with path {"File", "Recent"}
// makes a submenu Recent at depth 1, then becomes a command inside it at depth 2.
std::vector<MenuItem> build_item_tree(const std::vector<const FlatMenuItem*>& entries, std::size_t depth) {
  std::vector<MenuItem> out;
  out.reserve(entries.size());
  std::vector<std::string_view> made;
  std::vector<const FlatMenuItem*> children;
  for (const FlatMenuItem* entry : entries) {
    const std::size_t n = entry->path.size();
    if (n == depth) {
      if (entry->label == "---") {
        out.push_back(MenuItem::separator());
        continue;
      }
      MenuItem item = MenuItem::command(CommandCall{entry->id, entry->args}, entry->label);
      item.check = entry->check;
      item.checked = entry->checked;
      item.enabled = entry->enabled;
      item.shortcut = entry->shortcut;
      out.push_back(std::move(item));
    } else if (n > depth) {
      const std::string& name = entry->path[depth];
      // The first record to mention a name fixes the submenu's place. Later ones were gathered
      // into children at that moment, so handling them again would duplicate the submenu.
      if (std::find(made.begin(), made.end(), name) != made.end()) continue;
      made.push_back(name);
      children.clear();
      for (const FlatMenuItem* other : entries)
        if (other->path.size() > depth && other->path[depth] == name) children.push_back(other);
      out.push_back(MenuItem::submenu(name, build_item_tree(children, depth + 1)));
    }
  }
  return tidy_items(std::move(out));
}

// Drops empty submenus and leading, repeated and trailing separators. For ---, A, ---, Sub{---},
// ---, B, --- the result is A, ---, B: Sub is tidied first and vanishes, so the separators around
// it meet and collapse.
std::vector<MenuItem> tidy_items(std::vector<MenuItem> items) {
  std::vector<MenuItem> out;
  out.reserve(items.size());
  for (MenuItem& item : items) {
    if (item.is_submenu()) {
      item.items = tidy_items(std::move(item.items));
      if (item.items.empty()) continue;
    } else if (item.is_separator()) {
      if (out.empty() || out.back().is_separator()) continue;
    }
    out.push_back(std::move(item));
  }
  while (!out.empty() && out.back().is_separator()) out.pop_back();
  return out;
}

// Marks each matching command at any depth, replacing a role it had; a submenu's own role is left
// alone.
void set_menu_role(std::vector<MenuItem>& items, const CommandCall& call, ItemRole role) {
  for (MenuItem& item : items) {
    if (item.is_submenu()) set_menu_role(item.items, call, role);
    else if (item.has_call(call)) item.role = role;
  }
}

void set_role_in_menus(std::vector<Menu>& menus, const CommandCall& call, ItemRole role) {
  for (Menu& menu : menus) set_menu_role(menu.items, call, role);
}

// Unlike the command roles, this stops at the first menu with the title; without a match nothing
// changes.
void set_title_role(std::vector<Menu>& menus, std::string_view title, MenuRole role) {
  for (Menu& menu : menus)
    if (menu.title == title) {
      menu.role = role;
      return;
    }
}

namespace {

void collect_commands(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out) {
  for (const MenuItem& item : items) {
    if (item.is_command()) out.push_back(&item);
    else if (item.is_submenu()) collect_commands(item.items, out);
  }
}

const char* role_name(ItemRole role) {
  // The enum value is the index, so names must follow the order of ItemRole and grow with it; the
  // two tables below depend on their enums likewise.
  static const char* const names[] = {"About", "Settings", "Quit", "Hide", "Minimize", "Appearance", "Language"};
  return names[static_cast<int>(role)];
}

const char* menu_role_name(MenuRole role) {
  static const char* const names[] = {"None", "App", "File", "Edit", "View", "Window", "Help"};
  return names[static_cast<int>(role)];
}

const char* system_name(SystemAction action) {
  static const char* const names[] = {"Services", "ShowAll", "Minimize", "Zoom", "BringAllToFront", "CloseWindow"};
  return names[static_cast<int>(action)];
}

void describe_items(const std::vector<MenuItem>& items, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator: out += indent + "---\n"; break;
      case MenuItem::Kind::System: out += fmt::format("{}[system {}] {}\n", indent, system_name(item.action), item.label); break;
      case MenuItem::Kind::Submenu:
        out += fmt::format("{}> {}{}\n", indent, item.title, item.role ? fmt::format(" <{}>", role_name(*item.role)) : "");
        describe_items(item.items, depth + 1, out);
        break;
      case MenuItem::Kind::Command: {
        // Suffixes follow a fixed order: check mark, disabled, shortcut, role. Changing it changes
        // the text that tests compare.
        std::string line = indent + item.label + " = " + keymap::command_text(item.call());
        if (item.check == CheckKind::Check) line += item.checked ? " [x]" : " [ ]";
        if (item.check == CheckKind::Radio) line += item.checked ? " (o)" : " ( )";
        if (!item.enabled) line += " disabled";
        if (item.shortcut) line += " " + keymap::chord_canonical_text(*item.shortcut);
        if (item.role) line += fmt::format(" <{}>", role_name(*item.role));
        out += line + "\n";
        break;
      }
    }
  }
}

}  // namespace

// The pointers refer into menus, so they hold only while the caller keeps those menus alive and
// their item lists unchanged.
std::vector<const MenuItem*> command_items(const std::vector<Menu>& menus) {
  std::vector<const MenuItem*> out;
  for (const Menu& menu : menus) collect_commands(menu.items, out);
  return out;
}

void for_each_command(const std::vector<MenuItem>& items, const std::function<void(const MenuItem&)>& visitor) {
  for (const MenuItem& item : items) {
    if (item.is_command()) visitor(item);
    else if (item.is_submenu()) for_each_command(item.items, visitor);
  }
}

std::string describe_menus(const std::vector<Menu>& menus) {
  std::string out;
  for (const Menu& menu : menus) {
    out += menu.role == MenuRole::None ? menu.title + "\n" : fmt::format("{} <{}>\n", menu.title, menu_role_name(menu.role));
    describe_items(menu.items, 1, out);
  }
  return out;
}

}  // namespace brisa::menu
