// The menu bar: drawn once per frame from the laid-out menus, opened by press, drag and release,
// hover switching, Alt tap, F10, Alt+mnemonic and the arrows; returns the commands chosen.
//
// The bar keeps nothing between frames in its own objects: BarKeys, MenuNav, the press flag, the
// per-level menu state and three global marks live in the toolkit layer's typed memory. UI thread
// only; call show_menu_bar inside a Dear ImGui window, once per pass.
#pragma once

#include "brisa-menu/mnemonics.hpp"
#include "brisa-menu/model.hpp"

#include <brisa-ui/ui.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace brisa::menu {

using ui::Rect;
using ui::WidgetId;

enum class BarStyle : std::uint8_t { Mac = 0, Windows = 1, Other = 2, Auto = 3 };

struct MarkStyle {
  std::string check = "✓";
  std::string radio = "●";
  float title_padding_x = 4, title_padding_y = 3;
  std::uint32_t title_color = 0xFF000000;  // ImGui's packed ABGR
  float min_menu_width = 12 * 19.0f;
  float separator_spacing = 9.0f;

  // The defaults from the current Dear ImGui style.
  static MarkStyle from_style();
};

// Ids: the library's own hashing, so the keyboard steps work without a Dear ImGui context.
WidgetId hash_id(std::string_view text);
WidgetId child_id(WidgetId parent, std::string_view text);
WidgetId child_id(WidgetId parent, std::uint32_t index);

struct MenuBar {
  std::optional<MarkStyle> marks;
  std::optional<float> max_width;
  const std::vector<Menu>* menus = nullptr;
  const MenuTexts* texts = &default_menu_texts();
  std::vector<std::pair<std::string, char32_t>> mnemonic_hints;
  WidgetId id = hash_id("brisa-menu-bar");
  std::function<std::optional<std::string>(std::string_view)> title_hook;
  bool blocked = false;    // a modal prompt or native dialog: keyboard off, only host entries enabled
  bool suspended = false;  // as blocked
  bool text_input_focused = false;
  BarStyle style = BarStyle::Windows;

  static MenuBar new_bar(const std::vector<Menu>& menus) {
    MenuBar bar;
    bar.menus = &menus;
    return bar;
  }
};

// What the steps of one call share; `chosen` is the one chosen-command slot.
struct BarFrame {
  std::optional<CommandCall> chosen;
  MarkStyle marks;
  const MenuTexts* texts = &default_menu_texts();
  WidgetId press_id = 0;
  bool blocked = false, suspended = false, text_input_focused = false;
  bool mnemonics_on = true;
  BarStyle style = BarStyle::Windows;
};

// The keyboard state of the bar.
struct BarKeys {
  std::optional<std::size_t> highlight;
  bool keyboard_mode = false;
  bool alt_down = false;
  bool alt_tap_pending = false;
  bool open_first_entry = false;
  std::uint8_t buttons_down = 0;
};

struct MenuEntry {
  std::optional<CommandCall> command;  // none: a submenu row
  WidgetId key = 0;
  Rect rect;
  Mnemonic mnemonic;
  bool enabled = false;
};

struct HoverRecord {
  WidgetId row = 0;
  std::size_t index = 0;
  float x = 0, y = 0;
  std::uint8_t state = 2;  // 0 over the row, 1 travelling towards its submenu, 2 none
};

// The navigation model of the open levels (level 0 is the title's menu).
struct MenuNav {
  bool active = false;
  std::size_t open_menu = 0;
  std::optional<std::size_t> pending_first;
  std::optional<std::size_t> hover_guard;
  std::vector<WidgetId> title_popups;
  std::vector<std::optional<std::size_t>> highlights;
  std::vector<std::vector<MenuEntry>> levels;
  std::vector<WidgetId> level_ids;
  std::vector<Rect> level_rects;
  std::vector<float> level_heights;
  std::vector<std::optional<Rect>> anchors;
  std::vector<HoverRecord> hover;
  std::optional<float> bar_bottom;
  std::size_t active_level = 0;
  bool show_mnemonics = false;
  bool scroll_to_highlight = false;
};

// Which child submenu of a menu container is open, and the pass in which the container was shown.
struct MenuState {
  std::optional<WidgetId> open;
  std::uint64_t shown_pass = 0;
};

// Draws the bar in the current Dear ImGui window and returns the commands chosen in this frame
// (none or one). Quit and Minimize of the host layout are carried out through `host`, not returned.
struct HostActions {
  std::function<void()> close_root_window;
  std::function<void()> minimize_window;
};
std::vector<CommandCall> show_menu_bar(ui::Ui& ui, const MenuBar& bar, const HostActions& host = {});

// ---- marks the application reads (found flag, pass number)
std::pair<bool, std::uint64_t> read_menu_bar_open(const ui::Ui& ui);
std::pair<bool, std::uint64_t> read_menu_bar_focus(const ui::Ui& ui);
bool menu_bar_focused(const ui::Ui& ui);
// Before each keyboard command: drops the keyboard highlight when a shortcut chord is pressed.
bool dismiss_menu_bar(ui::Ui& ui);

// ---- the steps, exposed for tests
// The keyboard's events after the pass's first key press wait for the next pass: in the menus the
// keys act one a pass, in their order.
void hold_keys_after_the_first(ui::Ui& ui);
MenuNav load_menu_nav(ui::Ui& ui, WidgetId bar_id);
BarKeys load_bar_keys(ui::Ui& ui, WidgetId bar_id);
void store_bar_state(ui::Ui& ui, WidgetId bar_id, const BarKeys& keys, const MenuNav& nav);
void handle_bar_keys(BarKeys& keys, ui::Ui& ui, bool text_input_focused, std::span<const WidgetId> title_popups,
                     std::span<const Mnemonic> title_mnemonics, MenuNav& nav, std::optional<CommandCall>& chosen);
void handle_menu_keys(MenuNav& nav, ui::Ui& ui, std::span<const WidgetId> title_popups, std::optional<CommandCall>& chosen);
bool has_shortcut_chord(const ui::Ui& ui);
void move_highlight(MenuNav& nav, std::size_t level, bool down);
void open_submenu_at(MenuNav& nav, ui::Ui& ui, std::size_t level, WidgetId entry_key);
std::optional<std::size_t> find_mnemonic_entry(const MenuNav& nav, char32_t mnemonic);
bool in_aim_triangle(float from_x, float from_y, const Rect& child, float px, float py);

// The per-container menu state, ignoring a child whose container was not shown in the previous pass.
std::optional<WidgetId> open_submenu_of(const ui::Ui& ui, WidgetId container);
void set_open_submenu(ui::Ui& ui, WidgetId container, std::optional<WidgetId> child);
void mark_menu_shown(ui::Ui& ui, WidgetId container);

}  // namespace brisa::menu
