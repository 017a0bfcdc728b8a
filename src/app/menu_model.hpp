// The App's menu bar model, built every frame from the command catalog: live enabled and checked
// states, shortcut texts from the keymap, the dynamic groups (recent files and projects, the two
// encoding lists), roles, and the layout for the host Other. Nothing is kept between frames.
#pragma once

#include <brisa-keymap/keymap.hpp>
#include <brisa-menu/model.hpp>

#include "commands/catalog_parser.hpp"
#include "commands/command_state.hpp"

#include <span>
#include <string>
#include <vector>

namespace penwright::app {

// Borrowed from the App for the duration of one call.
struct MenuModelInputs {
  std::span<const commands::CatalogEntry> catalog;
  const commands::CommandContext& context;
  const brisa::keymap::Keymap& keymap;
  std::span<const std::string> recent_files;     // the session's recent_files, newest first
  std::span<const std::string> recent_projects;  // the settings' recent_projects
  // recent_remote_labels: one per recent remote file, in list order.
  std::span<const std::string> recent_remote_files = {};
  // Filled by the automation feature (list_named_templates); empty until it exists.
  std::span<const brisa::menu::FlatMenuItem> named_templates = {};
};

// The menu titles in order of first appearance in the catalog, and one flat record per entry.
struct FlatMenus {
  std::vector<std::string> titles;
  std::vector<brisa::menu::FlatMenuItem> items;
};
FlatMenus menu_flat_items(const MenuModelInputs& inputs);

// The menus the bar draws this frame: built, given their roles and laid out for the host Other
// (so "file.exit" shows "Quit" at the end of File).
std::vector<brisa::menu::Menu> build_menu_model(const MenuModelInputs& inputs);

}  // namespace penwright::app
