// What every pane of the window draws with for one frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-keymap/dialog_state.hpp>
#include <brisa-keymap/reports.hpp>
#include <brisa-ui/galley.hpp>
#include <brisa-ui/popup_field.hpp>
#include <brisa-ui/ui.hpp>

struct ImFont;

namespace brisa::keymap::view {

struct View {
  ui::Ui& ui;
  const ShortcutsHost& host;
  ShortcutsDialogState& state;
  std::uint32_t warning_colour = 0;
  std::uint32_t weak_colour = 0;
  float row_height = 0;

  std::string text(std::string_view english) const { return host.texts.text(english); }
  // Reports the last item, a named widget, to the host's automation hook.
  void report(std::string_view id, std::string_view label) const;
  void report(std::string_view id, std::string_view label, const ui::Rect& box) const;
  // A blocking prompt or review is pending: the regions under it are drawn disabled.
  bool blocked() const {
    return state.conflict_prompt.has_value() || state.prompt.has_value() || state.review.has_value();
  }
};

// A push button under a "shortcuts." id; drawn disabled when not enabled.
bool shortcuts_button(const View& view, bool enabled, std::string_view label, std::string_view id);
// A drop-down list (brisa-ui's popup field) `width` wide showing `shown`, cut with "…" when longer; its
// entries drawn by `entries` while it is open; reported under `id` with `label`.
void drop_down(const View& view, std::string_view salt, const std::string& shown, float width, std::string_view id,
               std::string_view label, ui::ListCallback entries);
// One entry of a drop-down's list; the current one is where the keyboard starts in it.
bool drop_down_entry(const std::string& label, bool current);
// The last item gets the keyboard, highlighted as after a Tab.
void focus_last_item();
// "⚠ " and the text.
std::string warning_label(std::string_view text);

// A text laid out on one line and fitted into `max_width` (below 0 counts as 0): whole when it fits
// within half a point, else cut at its end, or for right-to-left texts at its start, with "…".
struct ElidedText {
  ui::Galley galley;
  bool elided = false;
};
ElidedText elide_to_width(const ImFont& font, float size, std::string_view text, std::uint32_t colour, float max_width,
                          bool right_to_left);

// The set bar, for a host that lends a set store and allows editing.
void draw_sets_menu(View& view);
// The group tabs, for hosts that offer the groups as tabs, and the "Show:" and "Filter:" lists.
void draw_group_tabs(View& view);
void draw_group_items(View& view);
void draw_filter_list(View& view);
void draw_search_bar(View& view);
void draw_command_table(View& view);
void draw_detail_pane(View& view);
// The import sheet over `area` while a review is open; false, drawing nothing, without one.
bool update_import_review(View& view, ui::Rect area);
// The keyboard view's rectangles: the view rounded to 1/32 point, the keyboard, the key panel of width
// `side` (on the left right to left), 12 points apart, and the key unit.
struct KeyboardLayout {
  ui::Rect view, keyboard, panel;
  float side = 0;
  float unit = 1;
};
KeyboardLayout keyboard_layout(ui::Rect view, bool right_to_left);
struct KeyCapSizes {
  float font = 0, inset = 0, margin = 0;
};
KeyCapSizes key_cap_sizes(float unit);
// A held modifier's toggle only goes off; one not held flips.
void apply_modifier_toggle(std::array<bool, 4>& toggles, const std::array<bool, 4>& held, std::uint8_t modifier);
// A use of the key with the lookup chord the index holds it under.
struct KeyListEntry {
  KeyUse use;
  Chord lookup;
};
// Every use of the key under any modifiers: by lookup chord (Cmd, Ctrl, Alt, Shift; off first), then id.
std::vector<KeyListEntry> key_list_entries(const KeyIndex& index, const Keymap& keymap, KeyCode key);
std::string modifier_caption(const View& view, std::uint8_t modifier);
void draw_keyboard_view(View& view, ui::Rect area);
// The prompts, the problem lines, the message line and the bottom buttons.
void draw_lower_bars(View& view);

}  // namespace brisa::keymap::view
