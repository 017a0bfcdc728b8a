// What every pane of the window draws with for one frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-keymap/dialog_state.hpp>
#include <brisa-keymap/reports.hpp>
#include <brisa-ui/galley.hpp>
#include <brisa-ui/popup_field.hpp>
#include <brisa-ui/ui.hpp>

struct ImFont;
struct ImDrawList;

namespace brisa::keymap::view {

// How one of the dialog's small controls looks in one state; colours are Dear ImGui's 0xAABBGGRR.
struct ButtonStyle {
  float stroke_width = 0;
  std::uint32_t stroke = 0;
  std::uint32_t fill = 0;
  std::uint32_t text = 0;
};

struct View {
  ui::Ui& ui;
  const ShortcutsHost& host;
  ShortcutsDialogState& state;
  std::uint32_t warning_colour = 0;
  std::uint32_t weak_colour = 0;
  float row_height = 0;
  std::uint32_t capture_colour = 0;
  std::uint32_t changed_colour = 0;
  ButtonStyle pressed{}, idle{}, hovered{}, selected{};
  float corner_radius = 0;
  std::uint32_t focus_colour = 0;

  std::string text(std::string_view english) const { return host.texts.text(english); }
  // Reports the last item, a named widget, to the host's automation hook.
  void report(std::string_view id, std::string_view label) const;
  void report(std::string_view id, std::string_view label, const ui::Rect& box) const;
  // A set prompt or an import review is pending: the table, the detail pane, the divider and the
  // bars' editing buttons are drawn disabled. A waiting conflict question blocks nothing.
  bool blocked() const { return state.prompt.has_value() || state.review.has_value(); }
};

// Places the items of one horizontal row from its start: left to right from the left edge, or, for
// right-to-left texts, right to left from the right edge, so that the row reads mirrored. The row runs
// over the width available at the cursor; every item's width is given before it is drawn.
class RowPlacer {
 public:
  explicit RowPlacer(bool mirrored);
  // Moves the layout cursor to where the next item, `width` wide, goes.
  void place(float width);
  // The width not yet taken, where the next item starts.
  float remaining() const;

 private:
  bool mirrored_;
  float start_, end_, y_;
  float used_ = 0;
};
// The width a push button labelled `text` needs.
float button_width(const std::string& text);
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
// A label in strong text (the body font drawn twice, half a point apart), on one line or wrapped at the
// region's edge.
void strong_text(const std::string& text, bool wrapped = false);
// "⚠ " and the text.
std::string warning_label(std::string_view text);
// A text link; true when clicked.
bool text_link(const View& view, const std::string& text, std::uint32_t colour);

// The icon painters: each draws its glyph centred in the rectangle.
using IconPainter = void (*)(ImDrawList&, const ui::Rect&, std::uint32_t);
void paint_plus_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour);
void paint_cross_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour);
void paint_restore_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour);
void paint_keyboard_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour);
// A button over `r` painted by `paint` in the view's idle, hovered or pressed style; `label` is its hover
// text and accessible name. True when clicked (by the pointer or the keyboard) while enabled.
bool draw_icon_button(const View& view, const ui::Rect& r, std::string_view identity, const std::string& label,
                      bool enabled, IconPainter paint);
// The side of the square icon_button_here draws.
constexpr float kIconButton = 20;
// The same at the layout cursor, kIconButton points square, reported under `id`.
bool icon_button_here(const View& view, std::string_view identity, const std::string& label, IconPainter paint,
                      std::string_view id);

// A text laid out on one line and fitted into `max_width` (below 0 counts as 0): whole when it fits
// within half a point, else cut at its end, or for right-to-left texts at its start, with "…".
struct ElidedText {
  ui::Galley galley;
  bool elided = false;
};
ElidedText elide_to_width(const ImFont& font, float size, std::string_view text, std::uint32_t colour, float max_width,
                          bool right_to_left, std::span<const ui::ColourRun> runs = {});

// The dialog body's rectangle from the available one: its edges rounded to 1/32 point, its width and
// height kept within 0 to 4096, and 800 × 600 when the area is unbounded.
ui::Rect body_area(const ui::Rect& available);
// The set bar, for a host that lends a set store and allows editing.
void draw_sets_menu(View& view);
// The group tabs, for hosts that offer the groups as tabs, and the "Show:" and "Filter:" lists.
void draw_group_tabs(View& view);
void draw_group_items(View& view, RowPlacer& row);
void draw_filter_list(View& view, RowPlacer& row);
// The filter and search bars: one row when everything fits in the available width, else the search
// bar on a second row.
void draw_filter_bar(View& view);
bool filter_bar_fits(const View& view, float available);
float keyboard_toggle_width(const View& view);
// A drop-down that fits its shown text: at least the default width, at most 200 points.
constexpr float kDefaultDropDown = 120;
float fitted_drop_down_width(const std::string& shown);
void draw_command_table(View& view);
// The table's rows area is its own navigation root, so that Tab passes over every row, chip and button
// in one step. A Tab made there (from a clicked group header, or from nowhere in it) goes on from the
// table instead; called at the frame's start, before anything of the dialog is drawn.
void hand_tab_to_table();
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
