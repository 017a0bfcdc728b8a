// The standard layout by host: keeps the entries meant for the host, moves About, Settings and Quit
// to the host's places, adds the host's own entries (with the Mac shortcuts, giving way where the
// application holds them) and lists open windows in the Window menu. Works on copies.
#pragma once

#include "brisa-menu/model.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisa::menu {

struct WindowEntry {
  CommandCall call;
  std::string title;
  bool current = false;  // shown as the chosen radio item
  bool hidden = false;   // kept out of the Window menu
};

struct MenuLayout {
  std::vector<Menu> menus;
  std::vector<WindowEntry> windows;

  static MenuLayout from_items(const std::vector<std::string>& titles, const std::vector<FlatMenuItem>& items) {
    return MenuLayout{menus_from_items(titles, items), {}};
  }
};

// The application's side of the layout. `texts` must outlive the call.
struct AppInfo {
  std::string name;
  const MenuTexts* texts = &default_menu_texts();
  std::vector<std::pair<Chord, CommandCall>> bindings = {};  // read by the Mac layout only
};

struct LayoutNote {
  CommandCall command;
  std::string subject;
  std::string text;
  Chord shortcut;
};

struct LayoutResult {
  MenuLayout layout;
  std::vector<LayoutNote> notes;
};

// The library's own commands, all with null arguments.
enum class HostCommand : std::uint8_t { Hide = 0, HideOthers = 1, Minimize = 2, Quit = 3 };
CommandCall host_command_call(HostCommand command);
std::optional<HostCommand> host_command_from_call(const CommandCall& call);

// `texts.text(default)` with every "{app}" replaced by the name.
std::string layout_text(const AppInfo& app, std::string_view default_text);

// Windows, Other and Web. Without a quit label no quit entry is kept. Takes its own copy: move
// the input in when it is not needed afterwards.
MenuLayout layout_menus(MenuLayout layout, MenuHost host, std::optional<std::string_view> quit_label,
                        const AppInfo& app);
LayoutResult layout_for_host(const MenuLayout& layout, MenuHost host, const AppInfo& app);
LayoutResult layout_mac_menus(const MenuLayout& layout, const AppInfo& app);

std::vector<MenuItem> filter_items_for_host(std::vector<MenuItem> items, MenuHost host);
void strip_browser_shortcuts(std::vector<Menu>& menus, std::vector<LayoutNote>& notes);
// The browser command that keeps the chord ("Close Tab", ...), or none.
std::optional<std::string> browser_reserved_name(const Chord& chord);
// The first menu with the role, inserted at the role's standard place when missing.
Menu& menu_for_role(std::vector<Menu>& menus, MenuRole role, std::string_view default_title, const AppInfo& app);

// Removes and returns the first matching item: the top level in order first, then each submenu.
enum class RoleTarget : std::uint8_t { Command, CommandOrSubmenu, Submenu };
std::optional<MenuItem> take_item_with_role(std::vector<MenuItem>& items, ItemRole role, RoleTarget target);
std::vector<MenuItem> take_all_commands_with_role(std::vector<MenuItem>& items, ItemRole role);
// A command's call, or every call inside a submenu at any depth.
std::vector<CommandCall> calls_of_item(const MenuItem& item);

}  // namespace brisa::menu
