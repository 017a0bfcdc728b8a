/*
 * Draws the themed buttons and their icons straight into ImGui's draw list. The public buttons
 * choose a size and an enabled state and pass them to one shared routine, which submits an
 * invisible button first, reads its state, picks one look from it and paints fill, border, icon
 * and focus ring on top. Colours are taken from the active palette and pass through the current
 * scope's opacity, so a disabled scope fades the whole button. Nothing is stored here between
 * calls.
 */
#include "icons/buttons.hpp"

#include <algorithm>
#include <string>

#include <brisa-ui/ui.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "icons/icon_image.hpp"
#include "view/theme_ui.hpp"

namespace penwright::icons {
namespace {

// A palette colour with the current scope's opacity (faded inside a disabled scope).
ImU32 scoped_colour(std::uint32_t straight) { return ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(straight)); }
ImU32 scoped_colour(view::Rgba c) { return scoped_colour(view::to_imgui_colour(c)); }

// The icon name and hover text together form the button's ID, so two buttons that share both need
// an ID scope of their own from the caller. The item queries below refer to the last submitted
// item, so no other item may be submitted between the invisible button and the tooltip.
ButtonResponse draw_button(brisa::ui::Ui& ui, std::string_view icon, std::string_view hover_text, ImVec2 size,
                           float icon_size, bool icon_enabled, bool checked) {
  // The views need not end in a null character, so both ends are passed.
  ImGui::PushID(icon.data(), icon.data() + icon.size());
  ImGui::PushID(hover_text.data(), hover_text.data() + hover_text.size());
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ButtonResponse out;
  out.clicked = ImGui::InvisibleButton("button", size);
  ui.note_last_item();
  ui.describe({ImGui::GetItemID(), "button", std::string(hover_text), checked ? "selected" : "", icon_enabled,
               {min.x, min.y, max.x, max.y}});
  out.hovered = ImGui::IsItemHovered();
  // A button can also be active from the keyboard; the mouse test limits the pressed look to a
  // real press.
  out.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const bool focused = ImGui::IsItemFocused();
  // A button scrolled out of sight skips the painting but still returns its response.
  if (ImGui::IsItemVisible()) {
    const ButtonStyle style = button_style(view::active_palette());
    // With the press look switched off, a held button falls through to the hovered look.
    const Look look = choose_look(checked, out.held && style.press_look, out.hovered);
    const ButtonLook& l = look == Look::Selected  ? style.selected
                          : look == Look::Pressed ? style.pressed
                          : look == Look::Hovered ? style.hovered
                                                  : style.idle;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (l.fill.a != 0) draw->AddRectFilled(min, max, scoped_colour(l.fill), style.corner_radius);
    // The border is at most half the shorter side, 11 for a 22-point button, so opposite edges
    // cannot overlap.
    if (l.border_width > 0 && l.border.a != 0)
      draw->AddRect(min, max, scoped_colour(l.border), style.corner_radius, 0,
                    std::min(l.border_width, std::min(size.x, size.y) / 2));
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    const float half = icon_size / 2;
    paint_icon(ui, icon, {centre.x - half, centre.y - half, centre.x + half, centre.y + half}, icon_enabled);
    // The focus ring lies 2 points inside each edge, 18 by 18 in a 22-point button; at 4 points or
    // less no room would remain.
    if (focused && size.x > 4 && size.y > 4) {
      const ImVec2 a(min.x + 2, min.y + 2), b(max.x - 2, max.y - 2);
      draw->AddRect(a, b, scoped_colour(style.focus_colour), style.corner_radius, 0,
                    std::min(style.focus_width, std::min(b.x - a.x, b.y - a.y) / 2));
    }
  }
  // Disabled buttons show their hover text too, although their response reports no hover.
  if (!hover_text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  ImGui::PopID();
  ImGui::PopID();
  return out;
}

}  // namespace

// The idle look keeps its defaults, a zero width and transparent colours, so an idle button shows
// its icon alone.
ButtonStyle button_style(const view::ThemePalette& palette) {
  ButtonStyle s;
  s.hovered = {1, palette.control_border, palette.hover_fill};
  s.pressed = {1, palette.accent_border, palette.active_fill};
  s.selected = {1, palette.accent_border, palette.selection_fill};
  s.focus_colour = palette.accent;
  return s;
}

Look choose_look(bool checked, bool held, bool hovered) {
  if (checked) return Look::Selected;
  if (held) return Look::Pressed;
  if (hovered) return Look::Hovered;
  return Look::Idle;
}

void paint_icon(brisa::ui::Ui& ui, std::string_view name, Rect rect, bool enabled) {
  const IconImage image = icon_image(name, rect.x1 - rect.x0);
  const brisa::ui::Texture& texture = ui.images().load(image.uri, image.png);
  // Without a texture nothing is painted, and the button still works.
  if (texture.id == nullptr) return;
  // One third of the icon's strength: premultiplied 0x55 in all four channels.
  const std::uint32_t tint = enabled ? IM_COL32_WHITE : brisa::ui::to_straight_alpha({0x55, 0x55, 0x55, 0x55});
  // The scope's opacity multiplies the tint, so an icon that is disabled inside a disabled scope
  // is faded twice.
  ImGui::GetWindowDrawList()->AddImage(texture.id, ImVec2(rect.x0, rect.y0), ImVec2(rect.x1, rect.y1), ImVec2(0, 0),
                                       ImVec2(1, 1), scoped_colour(tint));
}

ButtonResponse glyph_button(brisa::ui::Ui& ui, std::string_view icon, std::string_view hover_text) {
  return draw_button(ui, icon, hover_text, ImVec2(22, 22), 16, true, false);
}

ButtonResponse icon_button(brisa::ui::Ui& ui, std::string_view icon, std::string_view hover_text, bool enabled,
                           bool checked, bool large) {
  // The scope blocks clicks and fades the colours; `enabled` is passed on as well because the
  // icon's tint and the accessible description depend on it.
  ImGui::BeginDisabled(!enabled);
  const ButtonResponse out = large ? draw_button(ui, icon, hover_text, ImVec2(38, 36), 24, enabled, checked)
                                   : draw_button(ui, icon, hover_text, ImVec2(30, 28), 16, enabled, checked);
  ImGui::EndDisabled();
  return out;
}

void panel_close_button(brisa::ui::Ui& ui, bool& close) {
  // The flag is only ever set here; clearing it is up to the caller.
  if (glyph_button(ui, "x", "Close").clicked) close = true;
}

}  // namespace penwright::icons
