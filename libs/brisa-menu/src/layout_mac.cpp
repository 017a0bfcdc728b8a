// The Mac layout: the application menu with About, Settings, Language, Appearance, Services, Hide and
// Quit; Close Window and Minimize; the standard shortcuts, giving way to the application's own.
#include "brisa-menu/layout.hpp"
#include "layout_internal.hpp"

#include <unordered_map>

namespace brisa::menu {
namespace {

namespace k = keymap::key;
// Builds the Mac menu bar from a copy of the layout and settles who owns each standard shortcut.
// After filtering, ShortcutMap records which command holds each chord; then items are pulled out
// by role and assembled into a new application menu at the front, followed by additions to File
// and Window. Whenever an application command already holds a standard chord, the standard item
// moves to another chord, goes without or is left out, and a LayoutNote names the holder. The key
// codes are zero-based letter positions, so H is 7 and W is 22.
constexpr keymap::KeyCode kH = 7, kM = 12, kQ = 16, kW = 22;

// The flags add to the command key: cmd(kH, true) is ⌃⌘H and cmd(kH, false, true) is ⌥⌘H.
Chord cmd(keymap::KeyCode key, bool ctrl = false, bool alt = false) { return Chord{true, ctrl, alt, false, key, false}; }

// The first user of each shortcut: the menus' commands depth first, then the application's bindings.
class ShortcutMap {
public:
  ShortcutMap(const std::vector<Menu>& menus, const std::vector<std::pair<Chord, CommandCall>>& bindings) {
    for (const MenuItem* item : command_items(menus))
      if (item->shortcut) map_.try_emplace(keymap::chord_bits(*item->shortcut), item->call());
    for (const auto& [chord, call] : bindings) map_.try_emplace(keymap::chord_bits(chord), call);
  }
  // The holder of the chord unless it is one of the exceptions.
  std::optional<CommandCall> holder(const Chord& chord, const std::vector<CommandCall>& except) const {
    auto it = map_.find(keymap::chord_bits(chord));
    if (it == map_.end()) return std::nullopt;
    // Only the first user of a chord is stored, so when that one is an exception the chord counts
    // as free, even if another command uses it too.
    for (const CommandCall& e : except)
      if (e == it->second) return std::nullopt;
    return it->second;
  }

private:
  std::unordered_map<std::uint64_t, CommandCall> map_;
};

MenuItem host_item(HostCommand command, std::string label, std::optional<ItemRole> role) {
  MenuItem item = MenuItem::command(host_command_call(command), std::move(label));
  item.role = role;
  return item;
}

// Adds nothing to an empty list or after a separator, so Services can open the menu when no items
// precede it.
void end_with_separator(std::vector<MenuItem>& items) {
  if (!items.empty() && !items.back().is_separator()) items.push_back(MenuItem::separator());
}

}  // namespace

LayoutResult layout_mac_menus(const MenuLayout& layout, const AppInfo& app) {
  LayoutResult result{MenuLayout{layout.menus, layout.windows}, {}};
  std::vector<Menu>& menus = result.layout.menus;
  std::vector<LayoutNote>& notes = result.notes;
  filter_menus(menus, MenuHost::Mac);
  // Taken after filtering, so items not shown on the Mac can't block a shortcut, and before the
  // searches below, so the items they remove are still counted. Shortcuts assigned later are not
  // added to it.
  const ShortcutMap shortcuts(menus, app.bindings);

  std::optional<MenuItem> about = take_from_menus(menus, ItemRole::About, RoleTarget::Command);
  std::optional<MenuItem> settings = take_from_menus(menus, ItemRole::Settings, RoleTarget::CommandOrSubmenu);
  std::optional<MenuItem> language = take_from_menus(menus, ItemRole::Language, RoleTarget::CommandOrSubmenu);
  std::optional<MenuItem> quit = take_from_menus(menus, ItemRole::Quit, RoleTarget::Command);
  // The submenu is taken before the loose commands are collected; otherwise its own children with
  // the Appearance role would be pulled out of it.
  std::optional<MenuItem> appearance_menu = take_from_menus(menus, ItemRole::Appearance, RoleTarget::Submenu);
  std::vector<MenuItem> appearance_loose;
  for (Menu& menu : menus)
    for (MenuItem& item : take_all_commands_with_role(menu.items, ItemRole::Appearance))
      appearance_loose.push_back(std::move(item));

  std::vector<MenuItem> appearance;
  // With a submenu present, loose appearance commands are appended to it behind a separator.
  // Without one they go straight into the application menu.
  if (appearance_menu) {
    appearance_menu->title = layout_text(app, "Appearance");
    if (!appearance_loose.empty()) {
      appearance_menu->items.push_back(MenuItem::separator());
      for (MenuItem& item : appearance_loose) appearance_menu->items.push_back(std::move(item));
    }
    appearance.push_back(std::move(*appearance_menu));
  } else {
    appearance = std::move(appearance_loose);
  }

  std::vector<MenuItem> app_menu_items;
  for (auto it = menus.begin(); it != menus.end(); ++it)
    if (it->role == MenuRole::App) {
      app_menu_items = std::move(it->items);
      // The erase invalidates the iterator, so the loop must stop here. The saved items return
      // below, after the appearance items.
      menus.erase(it);
      break;
    }

  std::vector<MenuItem> items;
  if (about) {
    about->label = layout_text(app, "About {app}");
    items.push_back(std::move(*about));
    items.push_back(MenuItem::separator());
  }
  if (settings) {
    const Chord comma = cmd(k::Comma);
    // The calls of Settings itself are excepted, so a Settings item that already uses ⌘, does not
    // conflict with itself.
    const std::optional<CommandCall> holder = shortcuts.holder(comma, calls_of_item(*settings));
    if (holder) notes.push_back(LayoutNote{*holder, "Settings", "Settings has no shortcut", comma});
    if (settings->is_command()) {
      settings->label = layout_text(app, "Settings…");
      if (!holder && !settings->shortcut) settings->shortcut = comma;
    } else {
      settings->title = layout_text(app, "Settings");
      // A submenu can't be triggered as a command, so ⌘, goes to its first enabled direct command.
      // The loop stops at that child even if it keeps a shortcut of its own.
      for (MenuItem& child : settings->items)
        if (child.is_command() && child.enabled) {
          if (!holder && !child.shortcut) child.shortcut = comma;
          break;
        }
    }
    items.push_back(std::move(*settings));
  }
  if (language) {
    if (language->is_submenu()) language->title = layout_text(app, "Language");
    items.push_back(std::move(*language));
  }
  for (MenuItem& item : appearance) items.push_back(std::move(item));
  if (!app_menu_items.empty()) {
    items.push_back(MenuItem::separator());
    for (MenuItem& item : app_menu_items) items.push_back(std::move(item));
  }
  end_with_separator(items);
  items.push_back(MenuItem::system(layout_text(app, "Services"), SystemAction::Services));
  items.push_back(MenuItem::separator());

  MenuItem hide = host_item(HostCommand::Hide, layout_text(app, "Hide {app}"), ItemRole::Hide);
  // Tries ⌘H, then ⌃⌘H, then goes without. Both notes name the holder of ⌘H, as that is the chord
  // Hide had to give up.
  if (const auto h = shortcuts.holder(cmd(kH), {}); !h) {
    hide.shortcut = cmd(kH);
  } else if (!shortcuts.holder(cmd(kH, true), {})) {
    hide.shortcut = cmd(kH, true);
    notes.push_back(LayoutNote{*h, "Hide", "Hide moves to ⌃⌘H", cmd(kH)});
  } else {
    notes.push_back(LayoutNote{*h, "Hide", "Hide has no shortcut", cmd(kH)});
  }
  items.push_back(std::move(hide));

  MenuItem others = host_item(HostCommand::HideOthers, layout_text(app, "Hide Others"), std::nullopt);
  if (const auto h = shortcuts.holder(cmd(kH, false, true), {}); !h) others.shortcut = cmd(kH, false, true);
  else notes.push_back(LayoutNote{*h, "Hide Others", "Hide Others has no shortcut", cmd(kH, false, true)});
  items.push_back(std::move(others));
  items.push_back(MenuItem::system(layout_text(app, "Show All"), SystemAction::ShowAll));
  items.push_back(MenuItem::separator());

  MenuItem quit_item = quit ? std::move(*quit) : new_quit_command();
  quit_item.label = layout_text(app, "Quit {app}");
  // The item's own call is excepted, so a binding of ⌘Q to the same command is no conflict. Unlike
  // Settings, Quit doesn't keep a different shortcut: it gets ⌘Q or none.
  if (const auto h = shortcuts.holder(cmd(kQ), {quit_item.call()})) {
    quit_item.shortcut.reset();
    notes.push_back(LayoutNote{*h, "Quit", "Quit has no shortcut", cmd(kQ)});
  } else {
    quit_item.shortcut = cmd(kQ);
  }
  items.push_back(std::move(quit_item));
  menus.insert(menus.begin(), Menu{app.name, std::move(items), MenuRole::App});

  // Close Window is added only to an existing File menu; none is created for it. If a command
  // holds ⌘W, the item is left out altogether.
  if (const auto h = shortcuts.holder(cmd(kW), {})) {
    notes.push_back(LayoutNote{*h, "Close Window", "no system Close Window item", cmd(kW)});
  } else {
    for (Menu& menu : menus)
      if (menu.role == MenuRole::File) {
        menu.items.push_back(MenuItem::separator());
        menu.items.push_back(MenuItem::system(layout_text(app, "Close Window"), SystemAction::CloseWindow));
        break;
      }
  }

  MenuItem minimize;
  // The system item is used only while ⌘M is free. Otherwise a host command takes its place, with
  // ⌃⌘M if that is free and no shortcut if not.
  if (const auto h = shortcuts.holder(cmd(kM), {}); !h) {
    minimize = MenuItem::system(layout_text(app, "Minimize"), SystemAction::Minimize);
  } else {
    minimize = host_item(HostCommand::Minimize, layout_text(app, "Minimize"), ItemRole::Minimize);
    if (!shortcuts.holder(cmd(kM, true), {})) {
      minimize.shortcut = cmd(kM, true);
      notes.push_back(LayoutNote{*h, "Minimize", "Minimize moves to ⌃⌘M", cmd(kM)});
    } else {
      notes.push_back(LayoutNote{*h, "Minimize", "Minimize has no shortcut", cmd(kM)});
    }
  }
  // The reference stays valid to the end of its use because no menu is inserted or erased before
  // window.items is assigned.
  Menu& window = menu_for_role(menus, MenuRole::Window, "Window", app);
  std::vector<MenuItem> window_list;
  window_list.push_back(std::move(minimize));
  window_list.push_back(MenuItem::system(layout_text(app, "Zoom"), SystemAction::Zoom));
  window_list.push_back(MenuItem::separator());
  // The application's own window items sit between Zoom and Bring All to Front, with the open
  // windows last.
  for (MenuItem& item : window.items) window_list.push_back(std::move(item));
  window_list.push_back(MenuItem::separator());
  window_list.push_back(MenuItem::system(layout_text(app, "Bring All to Front"), SystemAction::BringAllToFront));
  window_list.push_back(MenuItem::separator());
  if (std::vector<MenuItem> windows = window_items(result.layout.windows); !windows.empty()) {
    window_list.push_back(MenuItem::separator());
    for (MenuItem& w : windows) window_list.push_back(std::move(w));
  }
  window.items = std::move(window_list);

  for (Menu& menu : menus) menu.items = tidy_items(std::move(menu.items));
  // An empty Help menu is kept here, whereas layout_menus drops it.
  std::erase_if(menus, [](const Menu& m) { return m.items.empty() && m.role != MenuRole::Help; });
  return result;
}

}  // namespace brisa::menu
