// The standard layout for the Windows, Other and Web hosts, and the helpers every layout shares.
#include "brisa-menu/layout.hpp"
#include "layout_internal.hpp"

#include <algorithm>
#include <array>

namespace brisa::menu {

// Turns one host-independent menu description into the bar for a given host. layout_for_host picks
// the route: Mac goes to layout_mac_menus, the others to layout_menus, and Web then has its
// browser-held shortcuts stripped and noted. layout_menus filters first, then takes the About,
// Settings and Quit items out by role, and only then puts them back in their customary menus,
// creating a menu where none has the role. Taking before placing matters, since a placed item
// keeps its role and a later search would find it again.
CommandCall host_command_call(HostCommand command) {
  // Indexed by the numeric value of HostCommand, so the order of the ids must follow the order of
  // the enumerators.
  static constexpr std::array<const char*, 4> ids = {"brisa-menu.hide", "brisa-menu.hide-others", "brisa-menu.minimize",
                                                     "brisa-quit.quit"};
  return CommandCall{ids[static_cast<std::size_t>(command)], ""};
}

// Reverses host_command_call by building the call of each command and comparing ids, which keeps
// the id table in one place. A call with arguments is rejected even when its id matches, because
// host commands are built with empty args.
std::optional<HostCommand> host_command_from_call(const CommandCall& call) {
  if (!call.args.empty()) return std::nullopt;
  for (HostCommand c : {HostCommand::Hide, HostCommand::HideOthers, HostCommand::Minimize, HostCommand::Quit})
    if (host_command_call(c).id == call.id) return c;
  return std::nullopt;
}

std::string layout_text(const AppInfo& app, std::string_view default_text) {
  std::string text = app.texts->text(default_text);
  // The search resumes behind the inserted name, so a name that itself contains "{app}" is not
  // expanded again and the loop ends. With the name "Notes", "About {app}" matches at 6, becomes
  // "About Notes", and the next search starts at 11.
  for (std::size_t at = text.find("{app}"); at != std::string::npos; at = text.find("{app}", at + app.name.size()))
    text.replace(at, 5, app.name);
  return text;
}

// Keeps the order of the items and works down through submenus. A submenu whose own mask lacks the
// host goes as a whole, whatever its children allow; one that passes is kept here even if
// filtering leaves it with no children.
std::vector<MenuItem> filter_items_for_host(std::vector<MenuItem> items, MenuHost host) {
  const HostMask bit = host_bit(host);
  std::vector<MenuItem> kept;
  kept.reserve(items.size());
  for (MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator: kept.push_back(std::move(item)); break;
      // System items are decided by the host alone; their hosts mask is not consulted.
      case MenuItem::Kind::System:
        if (host == MenuHost::Mac) kept.push_back(std::move(item));
        break;
      case MenuItem::Kind::Command:
        if (item.hosts & bit) kept.push_back(std::move(item));
        break;
      case MenuItem::Kind::Submenu:
        if (item.hosts & bit) {
          item.items = filter_items_for_host(std::move(item.items), host);
          kept.push_back(std::move(item));
        }
        break;
    }
  }
  return tidy_items(std::move(kept));
}

std::optional<std::string> browser_reserved_name(const Chord& chord) {
  // Exactly one of cmd and ctrl must be held: both or neither gives no match, and so does alt.
  // Shift has to match the table row exactly, so ctrl with key 22 is "Close Tab", and adding shift
  // makes it "Close Window".
  if (chord.cmd == chord.ctrl || chord.alt) return std::nullopt;
  struct Reserved {
    keymap::KeyCode key;
    bool shift;
    const char* name;
  };
  static constexpr std::array<Reserved, 7> table = {{{22, false, "Close Tab"},
                                                     {13, false, "New Window"},
                                                     {19, false, "New Tab"},
                                                     {16, false, "Quit"},
                                                     {13, true, "New Private Window"},
                                                     {19, true, "Reopen Closed Tab"},
                                                     {22, true, "Close Window"}}};
  for (const Reserved& r : table)
    if (r.key == chord.key && r.shift == chord.shift) return std::string(r.name);
  return std::nullopt;
}

namespace {

void strip_items(std::vector<MenuItem>& items, std::vector<LayoutNote>& notes) {
  for (MenuItem& item : items) {
    if (item.is_submenu()) {
      strip_items(item.items, notes);
    } else if (item.is_command() && item.shortcut) {
      if (std::optional<std::string> name = browser_reserved_name(*item.shortcut)) {
        // The note copies the chord, so it has to be written before the shortcut is reset.
        notes.push_back(LayoutNote{item.call(), *name, "not shown: the browser keeps it", *item.shortcut});
        item.shortcut.reset();
      }
    }
  }
}

bool target_matches(const MenuItem& item, ItemRole role, RoleTarget target) {
  if (item.role != role) return false;
  switch (target) {
    case RoleTarget::Command: return item.is_command();
    case RoleTarget::Submenu: return item.is_submenu();
    case RoleTarget::CommandOrSubmenu: return item.is_command() || item.is_submenu();
  }
  return false;
}

void collect_calls(const std::vector<MenuItem>& items, std::vector<CommandCall>& out) {
  for (const MenuItem& item : items) {
    if (item.is_command()) out.push_back(item.call());
    else if (item.is_submenu()) collect_calls(item.items, out);
  }
}

}  // namespace

void strip_browser_shortcuts(std::vector<Menu>& menus, std::vector<LayoutNote>& notes) {
  for (Menu& menu : menus) strip_items(menu.items, notes);
}

// Returns the first menu with the role, or inserts an empty one: File at the front, Edit right
// after File or at the front without one, Help at the end, others before Help or at the end
// without one. For File, View, Help, a new Window menu lands at index 2. The reference points into
// the vector, so finish with it before a call that may insert another menu.
Menu& menu_for_role(std::vector<Menu>& menus, MenuRole role, std::string_view default_title, const AppInfo& app) {
  for (Menu& menu : menus)
    if (menu.role == role) return menu;
  auto first_with = [&](MenuRole r) {
    return std::find_if(menus.begin(), menus.end(), [r](const Menu& m) { return m.role == r; });
  };
  std::vector<Menu>::iterator at;
  switch (role) {
    case MenuRole::File: at = menus.begin(); break;
    case MenuRole::Edit: {
      auto file = first_with(MenuRole::File);
      at = file == menus.end() ? menus.begin() : file + 1;
      break;
    }
    case MenuRole::Help: at = menus.end(); break;
    default: at = first_with(MenuRole::Help); break;
  }
  return *menus.insert(at, Menu{layout_text(app, default_title), {}, role});
}

// Checks a whole level before going into its submenus, so a match at this level wins over a nested
// one that comes earlier. The item is removed from its list, and a matching submenu takes its
// children along.
std::optional<MenuItem> take_item_with_role(std::vector<MenuItem>& items, ItemRole role, RoleTarget target) {
  for (auto it = items.begin(); it != items.end(); ++it)
    if (target_matches(*it, role, target)) {
      // Moved out before the erase, which destroys the element and invalidates the iterator.
      MenuItem found = std::move(*it);
      items.erase(it);
      return found;
    }
  for (MenuItem& item : items)
    if (item.is_submenu())
      if (std::optional<MenuItem> found = take_item_with_role(item.items, role, target)) return found;
  return std::nullopt;
}

// Starts the search afresh after each hit, so the result is ordered by take_item_with_role's
// search, with this level's matches before nested ones. It ends because each round removes an
// item.
std::vector<MenuItem> take_all_commands_with_role(std::vector<MenuItem>& items, ItemRole role) {
  std::vector<MenuItem> out;
  while (std::optional<MenuItem> found = take_item_with_role(items, role, RoleTarget::Command))
    out.push_back(std::move(*found));
  return out;
}

// Gives a command's own call, or those of all commands nested in a submenu; other kinds give an
// empty list. The Mac layout uses it to keep Settings from conflicting with its own shortcut.
std::vector<CommandCall> calls_of_item(const MenuItem& item) {
  std::vector<CommandCall> out;
  if (item.is_command()) out.push_back(item.call());
  else if (item.is_submenu()) collect_calls(item.items, out);
  return out;
}

// Searches the menus in bar order and stops at the first that yields a match.
std::optional<MenuItem> take_from_menus(std::vector<Menu>& menus, ItemRole role, RoleTarget target) {
  for (Menu& menu : menus)
    if (std::optional<MenuItem> found = take_item_with_role(menu.items, role, target)) return found;
  return std::nullopt;
}

std::vector<MenuItem> window_items(const std::vector<WindowEntry>& windows) {
  std::vector<MenuItem> out;
  for (const WindowEntry& w : windows) {
    // Hidden windows get no entry, so if the current window is hidden, no radio item is checked on
    // its account.
    if (w.hidden) continue;
    MenuItem item = MenuItem::command(w.call, w.title);
    item.check = CheckKind::Radio;
    item.checked = w.current;
    out.push_back(std::move(item));
  }
  return out;
}

// The label is left empty, and callers must set it, as both layouts do.
MenuItem new_quit_command() {
  MenuItem quit = MenuItem::command(host_command_call(HostCommand::Quit), "");
  quit.role = ItemRole::Quit;
  return quit;
}

void filter_menus(std::vector<Menu>& menus, MenuHost host) {
  for (Menu& menu : menus) menu.items = filter_items_for_host(std::move(menu.items), host);
}

MenuLayout layout_menus(MenuLayout layout, MenuHost host, std::optional<std::string_view> quit_label,
                        const AppInfo& app) {
  MenuLayout out = std::move(layout);
  std::vector<Menu>& menus = out.menus;
  // Filtering comes before the searches, so an item not meant for this host can't be picked for
  // its role and block one that is.
  filter_menus(menus, host);
  std::optional<MenuItem> about = take_from_menus(menus, ItemRole::About, RoleTarget::Command);
  std::optional<MenuItem> settings = take_from_menus(menus, ItemRole::Settings, RoleTarget::CommandOrSubmenu);
  std::optional<MenuItem> quit = take_from_menus(menus, ItemRole::Quit, RoleTarget::Command);

  // Without a label, as on Web, a Quit item already taken out is dropped and the menus end up
  // without it.
  if (quit_label) {
    // The application's own Quit item keeps its call and other fields; only its label is replaced.
    MenuItem item = quit ? std::move(*quit) : new_quit_command();
    item.label = layout_text(app, *quit_label);
    std::vector<MenuItem>& file = menu_for_role(menus, MenuRole::File, "File", app).items;
    file.push_back(MenuItem::separator());
    file.push_back(std::move(item));
  }
  if (settings) {
    if (settings->is_command()) settings->label = layout_text(app, "Preferences…");
    else settings->title = layout_text(app, "Preferences");
    std::vector<MenuItem>& edit = menu_for_role(menus, MenuRole::Edit, "Edit", app).items;
    edit.push_back(MenuItem::separator());
    edit.push_back(std::move(*settings));
  }
  // With no visible window nothing is added, and no Window menu is created for the list.
  if (std::vector<MenuItem> windows = window_items(out.windows); !windows.empty()) {
    std::vector<MenuItem>& window = menu_for_role(menus, MenuRole::Window, "Window", app).items;
    window.push_back(MenuItem::separator());
    for (MenuItem& w : windows) window.push_back(std::move(w));
  }
  if (about) {
    about->label = layout_text(app, "About {app}");
    std::vector<MenuItem>& help = menu_for_role(menus, MenuRole::Help, "Help", app).items;
    help.push_back(MenuItem::separator());
    help.push_back(std::move(*about));
  }
  // Tidying runs after the insertions above, which add separators without looking at what precedes
  // them. Empty menus are removed afterwards, judged by their tidied lists.
  for (Menu& menu : menus) menu.items = tidy_items(std::move(menu.items));
  std::erase_if(menus, [](const Menu& m) { return m.items.empty(); });
  return out;
}

LayoutResult layout_for_host(const MenuLayout& layout, MenuHost host, const AppInfo& app) {
  switch (host) {
    case MenuHost::Mac: return layout_mac_menus(layout, app);
    case MenuHost::Windows: return LayoutResult{layout_menus(layout, host, "Exit", app), {}};
    case MenuHost::Other: return LayoutResult{layout_menus(layout, host, "Quit", app), {}};
    case MenuHost::Web: break;
  }
  LayoutResult result{layout_menus(layout, host, std::nullopt, app), {}};
  strip_browser_shortcuts(result.layout.menus, result.notes);
  return result;
}

}  // namespace brisa::menu
