// What the bar's drawing files share: the per-call context and the level drawing entry.
#pragma once

#include "brisa-menu/bar.hpp"

struct ImDrawList;
struct ImVec2;

namespace brisa::menu {

// One entry of a level: a command or separator item, a submenu item, or a whole menu shown as a
// submenu (the overflow title).
struct LevelEntry {
  const MenuItem* item = nullptr;
  const Menu* menu = nullptr;
  bool is_submenu() const { return menu != nullptr || (item != nullptr && item->is_submenu()); }
  const std::string& text() const { return menu ? menu->title : item->is_submenu() ? item->title : item->label; }
  const std::vector<MenuItem>& children() const { return menu ? menu->items : item->items; }
};

struct BarContext {
  ui::Ui& ui;
  BarFrame& frame;
  MenuNav& nav;
  WidgetId bar_id;
  bool pointer_moved = false;
  double last_move_time = 0;
  std::vector<Rect> popup_rects = {};     // every level drawn this pass, for clicks outside
  std::vector<Rect> previous_rects = {};  // the levels' visible rectangles of the previous pass
};

std::vector<LevelEntry> entries_of(const std::vector<MenuItem>& items);
// Draws level `depth` (1 for a title's menu) with its top-left corner at (x, y) and its submenus.
void show_menu_level(BarContext& c, std::size_t depth, const std::vector<LevelEntry>& entries, float x, float y,
                     WidgetId container, float min_width);
// The text with its mnemonic character underlined (none: no underline).
void draw_label(ImDrawList* dl, ImVec2 at, const std::string& text, Mnemonic underline, unsigned colour);
// No highlight and no keyboard flags; the held buttons are kept.
void clear_bar_keys(BarKeys& keys);
bool is_host_item(bool blocked, bool suspended, const MenuItem& item);
bool any_entry_enabled(bool blocked, bool suspended, const std::vector<MenuItem>& items);

}  // namespace brisa::menu
