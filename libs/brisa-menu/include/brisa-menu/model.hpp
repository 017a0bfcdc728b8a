// The menu model: top-level menus of items (commands, separators, submenus, host items), built from
// the application's flat records, tidied, and marked with the roles the standard layout moves.
//
// Plain owned data: every operation takes its inputs by value or reference, allocates new lists and
// keeps nothing between calls. UI thread only (nothing here is shared).
#pragma once

#include <brisa-keymap/chord.hpp>
#include <brisa-keymap/command_call.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisa::menu {

using keymap::Chord;
using keymap::CommandCall;

enum class MenuRole : std::uint8_t { None = 0, App = 1, File = 2, Edit = 3, View = 4, Window = 5, Help = 6 };
enum class CheckKind : std::uint8_t { None = 0, Check = 1, Radio = 2 };
enum class ItemRole : std::uint8_t { About = 0, Settings = 1, Quit = 2, Hide = 3, Minimize = 4, Appearance = 5, Language = 6 };
enum class SystemAction : std::uint8_t { Services = 0, ShowAll = 1, Minimize = 2, Zoom = 3, BringAllToFront = 4, CloseWindow = 5 };
enum class MenuHost : std::uint8_t { Mac = 0, Windows = 1, Other = 2, Web = 3 };

// One bit per host: 1 << host number.
using HostMask = std::uint8_t;
inline constexpr HostMask kAllHosts = 15;
constexpr HostMask host_bit(MenuHost host) { return static_cast<HostMask>(1u << static_cast<unsigned>(host)); }

// One entry of a menu. Which fields count depends on the kind:
//   Command: id, args, label, check, checked, enabled, shortcut, role, hosts
//   Separator: none;  Submenu: title, items, role, hosts;  System: label, action
// `args` is the canonical JSON text of the arguments (the keymap's CommandCall form, empty for
// null), so equal texts mean equal JSON values and an integer never equals a float.
struct MenuItem {
  enum class Kind : std::uint8_t { Command, Separator, Submenu, System };
  Kind kind = Kind::Separator;
  std::string id;
  std::string args;
  std::string label;
  std::string title;
  CheckKind check = CheckKind::None;
  bool checked = false;
  bool enabled = true;
  std::optional<Chord> shortcut;
  std::optional<ItemRole> role;
  HostMask hosts = kAllHosts;
  std::vector<MenuItem> items;
  SystemAction action = SystemAction::Services;

  // A Command with the call's id and arguments and the label: no mark, enabled, no shortcut, no role.
  static MenuItem command(const CommandCall& call, std::string label);
  static MenuItem separator() { return MenuItem{}; }
  static MenuItem submenu(std::string title, std::vector<MenuItem> items);
  static MenuItem system(std::string label, SystemAction action);

  bool is_command() const { return kind == Kind::Command; }
  bool is_separator() const { return kind == Kind::Separator; }
  bool is_submenu() const { return kind == Kind::Submenu; }
  bool is_system() const { return kind == Kind::System; }
  CommandCall call() const { return CommandCall{id, args}; }
  bool has_call(const CommandCall& c) const { return kind == Kind::Command && id == c.id && args == c.args; }
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  MenuRole role = MenuRole::None;

  static Menu new_menu(std::string title, std::vector<MenuItem> items) { return Menu{std::move(title), std::move(items)}; }
};

// The application's flat description of one entry; the label "---" makes it a separator.
struct FlatMenuItem {
  std::vector<std::string> path;  // menu title, then nested submenu names, outermost first
  std::string id;
  std::string args;  // canonical JSON text, as in MenuItem
  std::string label;
  CheckKind check = CheckKind::None;
  bool checked = false;
  bool enabled = true;
  std::optional<Chord> shortcut = {};
};

// The text provider for the library's own texts. Only `text` is asked by the library; both the
// default provider and the application's answer every text unchanged.
class MenuTexts {
public:
  virtual ~MenuTexts() = default;
  virtual std::string label(std::string_view default_text) const { return std::string(default_text); }
  virtual std::string description(std::string_view default_text) const { return std::string(default_text); }
  virtual std::string text(std::string_view default_text) const { return std::string(default_text); }
};
const MenuTexts& default_menu_texts();

std::vector<Menu> menus_from_items(const std::vector<std::string>& titles, const std::vector<FlatMenuItem>& items);
std::vector<MenuItem> build_item_tree(const std::vector<const FlatMenuItem*>& entries, std::size_t depth);
// No leading, trailing or doubled separators and no empty submenus.
std::vector<MenuItem> tidy_items(std::vector<MenuItem> items);

// Every Command item (at any depth) whose call equals `call` gets the role.
void set_menu_role(std::vector<MenuItem>& items, const CommandCall& call, ItemRole role);
void set_role_in_menus(std::vector<Menu>& menus, const CommandCall& call, ItemRole role);
// The first menu titled exactly `title` gets the role.
void set_title_role(std::vector<Menu>& menus, std::string_view title, MenuRole role);

std::vector<const MenuItem*> command_items(const std::vector<Menu>& menus);
void for_each_command(const std::vector<MenuItem>& items, const std::function<void(const MenuItem&)>& visitor);

// The menus as an indented tree, one line per entry, for logs and test fixtures.
std::string describe_menus(const std::vector<Menu>& menus);

}  // namespace brisa::menu
