// Layout helpers shared by the two layout files.
#pragma once

#include "brisa-menu/layout.hpp"

namespace brisa::menu {

std::optional<MenuItem> take_from_menus(std::vector<Menu>& menus, ItemRole role, RoleTarget target);
std::vector<MenuItem> window_items(const std::vector<WindowEntry>& windows);
MenuItem new_quit_command();
void filter_menus(std::vector<Menu>& menus, MenuHost host);

}  // namespace brisa::menu
