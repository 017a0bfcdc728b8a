// Building the App's menus from the catalog each frame: flat records with state, shortcuts and the
// dynamic groups, then roles and the standard layout.
#include "app/menu_model.hpp"

#include <brisa-menu/layout.hpp>
#include <penwright-io/registry.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace penwright::app {
namespace {

using brisa::menu::CheckKind;
using brisa::menu::FlatMenuItem;
using commands::CatalogEntry;
using commands::CommandKind;

// Recent lists longer than this are cut at the end, so a list kept newest first loses its oldest
// entries: of 20 files, indexes 0 to 14 get a row.
constexpr std::size_t kRecentShown = 15;

// The first single-press chord bound to a command with null arguments.
std::optional<brisa::keymap::Chord> first_chord(const brisa::keymap::Keymap& keymap, const std::string& id) {
  // A command that the lookup does not find gets no shortcut text; the index must be tested before
  // it selects a row of `keymap.current`.
  const std::optional<std::uint32_t> index = brisa::keymap::find_command(keymap, brisa::keymap::CommandCall{id, ""});
  if (!index) return std::nullopt;
  // Double-press chords are skipped, so a command bound only to such a chord shows no shortcut in
  // its menu row.
  for (const brisa::keymap::ResolvedBinding& b : keymap.current[*index])
    if (!b.chord.double_press) return b.chord;
  return std::nullopt;
}

// A JSON string; encoding names are ASCII, but quotes and controls are escaped all the same.
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Only the backslash is added here; the character itself follows in the `else` below, as
    // quotes and backslashes are not below 0x20. So a"b becomes a\"b.
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", c);
    else out += c;
  }
  return out + "\"";
}

// `e.menu` must hold a value, as it is dereferenced unchecked; `menu_flat_items` skips the entries
// without one before it gets here.
std::vector<std::string> path_of(const CatalogEntry& e) {
  std::vector<std::string> path;
  path.reserve(e.submenu_path.size() + 3);
  path.push_back(*e.menu);
  path.insert(path.end(), e.submenu_path.begin(), e.submenu_path.end());
  return path;
}

// The argument counts from 0 and the label from 1: the third entry carries {"index":2} and reads
// "3 name". The doubled braces are fmt's escape for single ones. A row carries a position and not
// the entry's text, so the order of `list` gives the index its meaning.
void add_recent(std::vector<FlatMenuItem>& out, const std::vector<std::string>& path, const std::string& id,
                std::span<const std::string> list) {
  for (std::size_t i = 0; i < std::min(list.size(), kRecentShown); ++i)
    out.push_back(FlatMenuItem{path, id, fmt::format("{{\"index\":{}}}", i), fmt::format("{} {}", i + 1, list[i])});
}

// Every encoding gets a row even when it cannot be used; such rows are only disabled. `needs_path`
// also disables them all for a document without a file path.
void add_encodings(std::vector<FlatMenuItem>& out, const std::vector<std::string>& path, const std::string& id,
                   const commands::CommandContext& ctx, bool needs_path) {
  // An `active_tab` past the end of the tabs counts as no document, whatever `active_document`
  // holds.
  const commands::DocumentFacts* doc = ctx.active_tab < ctx.tabs.size() ? ctx.active_document : nullptr;
  const bool usable = doc != nullptr && !doc->hex && (!needs_path || doc->document->path.has_value());
  const std::string_view current = doc != nullptr ? doc->document->encoding : std::string_view();
  std::vector<std::string> row_path = path;
  // This adds an empty last element, which the loop overwrites with each row's group, so that the
  // rows land in one submenu per group.
  row_path.emplace_back();
  for (const io::EncodingDef& row : io::encodings()) {
    row_path.back() = row.group;
    FlatMenuItem item{row_path, id, "{\"encoding\":" + json_string(row.name) + "}", std::string(row.description), CheckKind::Radio};
    // The mark does not depend on `usable`: a document in the hex view still shows its encoding
    // checked, though the rows are disabled.
    item.checked = doc != nullptr && current == row.name;
    item.enabled = usable && io::encoding_usable(row);
    out.push_back(std::move(item));
  }
}

// The entry's own label becomes a submenu, and its id decides which list fills it.
void add_dynamic_group(std::vector<FlatMenuItem>& out, const CatalogEntry& e, const MenuModelInputs& in) {
  std::vector<std::string> path = path_of(e);
  path.push_back(e.label);
  const std::size_t before = out.size();
  if (e.id == "file.convert-to.encoding") add_encodings(out, path, e.id, in.context, false);
  else if (e.id == "view.view-as-file-encoding") add_encodings(out, path, e.id, in.context, true);
  else if (e.id == "file.recent-files") add_recent(out, path, e.id, in.recent_files);
  else if (e.id == "file.recent-projects" || e.id == "project.recent-projects") add_recent(out, path, e.id, in.recent_projects);
  else if (e.id == "file.recent-remote-files") add_recent(out, path, e.id, in.recent_remote_files);
  else if (e.id == "edit.insert-template.named-templates")
    for (const FlatMenuItem& t : in.named_templates) {
      FlatMenuItem item = t;
      // Path and id are replaced by the group's own; the template's other fields, such as its
      // label, stay as supplied.
      item.path = path;
      item.id = e.id;
      out.push_back(std::move(item));
    }
  // `out` already holds the rows of earlier entries, so the size is compared instead of testing
  // for empty. An empty list and an id that matches no branch both end in the disabled "(None)"
  // row.
  if (out.size() == before) {
    FlatMenuItem none{path, e.id, "", "(None)"};
    none.enabled = false;
    out.push_back(std::move(none));
  }
}

}  // namespace

FlatMenus menu_flat_items(const MenuModelInputs& in) {
  FlatMenus out;
  out.items.reserve(in.catalog.size() + 2 * io::encodings().size() + 64);
  const CatalogEntry* previous = nullptr;
  for (const CatalogEntry& e : in.catalog) {
    if (!e.menu) continue;
    if (std::find(out.titles.begin(), out.titles.end(), *e.menu) == out.titles.end()) out.titles.push_back(*e.menu);
    // A separator closes a run of entries in a submenu when the menu goes on at its top level.
    if (previous != nullptr && previous->menu == e.menu && previous->submenu_path != e.submenu_path &&
        e.submenu_path.empty() && !previous->submenu_path.empty()) {
      FlatMenuItem sep{{*e.menu}, "sep", "", "---"};
      sep.enabled = false;
      out.items.push_back(std::move(sep));
    }
    // This is set before the dynamic groups leave the loop body, so that a group also counts as
    // the predecessor when the next entry decides about a separator. Entries without a menu never
    // count.
    previous = &e;
    if (e.kind == CommandKind::DynamicGroup) {
      add_dynamic_group(out.items, e, in);
      continue;
    }
    const commands::CommandState state = commands::command_state(in.context, e.id);
    FlatMenuItem item{path_of(e), e.id, "", e.label};
    item.enabled = state.enabled;
    if (e.kind == CommandKind::Toggle) {
      item.check = CheckKind::Check;
      item.checked = state.checked == 1;
    } else if (e.kind == CommandKind::Choice && state.checked != 2) {
      // A choice whose state is 2 does not come here and stays a plain item without a radio mark.
      item.check = CheckKind::Radio;
      item.checked = state.checked == 1;
    }
    item.shortcut = first_chord(in.keymap, e.id);
    out.items.push_back(std::move(item));
  }
  return out;
}

std::vector<brisa::menu::Menu> build_menu_model(const MenuModelInputs& in) {
  using namespace brisa::menu;
  const FlatMenus flat = menu_flat_items(in);
  std::vector<Menu> menus = menus_from_items(flat.titles, flat.items);
  set_title_role(menus, "File", MenuRole::File);
  set_title_role(menus, "Edit", MenuRole::Edit);
  set_title_role(menus, "View", MenuRole::View);
  set_title_role(menus, "Window", MenuRole::Window);
  set_title_role(menus, "Help", MenuRole::Help);
  // The empty second value matches the empty arguments that `menu_flat_items` gives ordinary
  // commands. Roles have to be set before `layout_menus`, which takes the menus over by move.
  set_role_in_menus(menus, {"help.about", ""}, ItemRole::About);
  set_role_in_menus(menus, {"file.exit", ""}, ItemRole::Quit);
  set_role_in_menus(menus, {"edit.settings", ""}, ItemRole::Settings);
  const AppInfo app{"Penwright"};
  return layout_menus(MenuLayout{std::move(menus), {}}, MenuHost::Other, "Quit", app).menus;
}

}  // namespace penwright::app
