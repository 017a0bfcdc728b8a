// The dialog's small vector glyphs and the icon button that draws them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// The shorter side of a rectangle and its centre. Glyphs scale by `s`, so they keep their
// proportions in a rectangle that is not square.
struct Square {
  float s, cx, cy;
};

Square square_of(const ui::Rect& r) {
  return {std::min(r.width(), r.height()), (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

// The colour at `factor` of its strength: Dear ImGui's colours are not premultiplied, so only alpha.
std::uint32_t faded(std::uint32_t colour, float factor) {
  // Alpha is the top byte. At full alpha and factor 0.6 it becomes 255 * 0.6 = 153 (0x99); the
  // clamp keeps a factor above 1 from overflowing the byte.
  const float a = static_cast<float>(colour >> 24) * factor;
  return (colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(std::clamp(std::lround(a), 0L, 255L)) << 24;
}

}  // namespace

void paint_plus_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour) {
  const auto [s, cx, cy] = square_of(r);
  painter.AddLine(ImVec2(cx, cy - s / 4), ImVec2(cx, cy + s / 4), colour, 1.5f);
  painter.AddLine(ImVec2(cx - s / 4, cy), ImVec2(cx + s / 4, cy), colour, 1.5f);
}

void paint_cross_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour) {
  const auto [s, cx, cy] = square_of(r);
  // Half the cross's extent: a 20-pixel square gives h = 4.5, so the cross spans 9 pixels.
  const float h = 0.45f * s / 2;
  painter.AddLine(ImVec2(cx - h, cy - h), ImVec2(cx + h, cy + h), colour, 1.5f);
  painter.AddLine(ImVec2(cx - h, cy + h), ImVec2(cx + h, cy - h), colour, 1.5f);
}

void paint_restore_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour) {
  const auto [s, cx, cy] = square_of(r);
  const float radius = 0.275f * s;
  const float width = colour == 0 ? 0.0f : 1.5f;
  // Thirteen points make twelve steps of 24 degrees, 288 in all. Since y grows downwards, -90
  // degrees is the top and the arc runs clockwise, leaving a 72-degree gap at the upper left.
  for (int j = 0; j <= 12; ++j) {
    const float a = (-90.0f + static_cast<float>(j) * 288.0f / 12) * std::numbers::pi_v<float> / 180;
    painter.PathLineTo(ImVec2(cx + radius * std::cos(a), cy + radius * std::sin(a)));
  }
  // Flags of 0 leave the path open; closing it would draw a line across the gap. PathStroke also
  // clears the path for the next user of the draw list.
  painter.PathStroke(colour, 0, width);
  // The arrowhead sits on the arc's first point, at the top, with both barbs trailing to the
  // right.
  const ImVec2 p(cx, cy - radius);
  painter.AddLine(p, ImVec2(p.x + 0.6f * radius, p.y - 0.35f * radius), colour, 1.5f);
  painter.AddLine(p, ImVec2(p.x + 0.5f * radius, p.y + 0.45f * radius), colour, 1.5f);
}

void paint_keyboard_icon(ImDrawList& painter, const ui::Rect& r, std::uint32_t colour) {
  const float w = 0.7f * r.width(), h = 0.5f * r.height();
  const float left = (r.x0 + r.x1 - w) / 2, top = (r.y0 + r.y1 - h) / 2;
  // The outline lies inside the edge.
  painter.AddRect(ImVec2(left + 0.6f, top + 0.6f), ImVec2(left + w - 0.6f, top + h - 0.6f), colour, 2, 0, 1.2f);
  // Two rows of four key dots. Dividing the width into 4.5 units leaves 0.75 units free on either
  // side: the first dot is at 0.75 and the last at 3.75.
  for (const float row : {0.25f, 0.5f})
    for (const float k : {0.75f, 1.75f, 2.75f, 3.75f})
      painter.AddCircleFilled(ImVec2(left + k * w / 4.5f, top + row * h), 0.9f, colour);
  const float bar = top + h - 0.22f * h;
  painter.AddLine(ImVec2(left + 0.3f * w, bar), ImVec2(left + 0.7f * w, bar), colour, 1.2f);
}

// Draws and handles the button at a given rectangle without advancing the layout cursor, so a
// caller in normal flow must reserve the room itself. The ImGui ID comes from `identity`, which
// lets the label change without losing hover or focus state.
bool draw_icon_button(const View& v, const ui::Rect& r, std::string_view identity, const std::string& label,
                      bool enabled, IconPainter paint) {
  const ImGuiID id = ImGui::GetID(identity.data(), identity.data() + identity.size());
  const ImRect bb(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
  // Registers the item before anything asks about it: the focus test and note_last_item below both
  // refer to the last item.
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  // A disabled button skips ButtonBehavior altogether, so `hovered` stays false and no tooltip
  // appears either.
  const bool clicked = enabled && ImGui::ButtonBehavior(bb, id, &hovered, &held);
  // An enclosing BeginDisabled counts as well as the `enabled` argument, and the return value
  // tests this combined state.
  const bool disabled = !enabled || (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  const ButtonStyle& style = disabled ? v.idle : held ? v.pressed : hovered ? v.hovered : v.idle;
  const std::uint32_t ink = disabled ? faded(v.weak_colour, 0.6f) : style.text;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  if (style.fill != 0) dl.AddRectFilled(bb.Min, bb.Max, style.fill, v.corner_radius);
  if (style.stroke_width > 0 && style.stroke != 0)
    dl.AddRect(bb.Min, bb.Max, style.stroke, v.corner_radius, 0, style.stroke_width);
  paint(dl, r, ink);
  // The ring needs both focus and a visible navigation highlight, so focus gained by a mouse click
  // does not normally show it.
  if (ImGui::IsItemFocused() && !ImGui::GetCurrentContext()->NavDisableHighlight)
    dl.AddRect(bb.Min, bb.Max, v.focus_colour, 2, 0, 1.5f);
  if (hovered && !label.empty()) ImGui::SetTooltip("%s", label.c_str());
  v.ui.describe(ui::AccessNode{id, "button", label, {}, !disabled, r});
  v.ui.note_last_item();
  return clicked && !disabled;
}

}  // namespace brisa::keymap::view

namespace brisa::keymap::view {

// Places the button at the layout cursor. `identity` feeds the ImGui ID, while `id` is the name
// reported for the rectangle.
bool icon_button_here(const View& v, std::string_view identity, const std::string& label, IconPainter paint,
                      std::string_view id) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect r{at.x, at.y, at.x + kIconButton, at.y + kIconButton};
  const bool clicked = draw_icon_button(v, r, identity, label, true, paint);
  // draw_icon_button leaves the cursor where it was; without this the next item would overlap the
  // button.
  ImGui::ItemSize(ImVec2(kIconButton, kIconButton));
  v.report(id, label, r);
  return clicked;
}

// The text is also the ImGui ID, so two links with the same text in one ID scope need a PushID
// around them.
bool text_link(const View& v, const std::string& text, std::uint32_t colour) {
  (void)v;
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  // The explicit size keeps the clickable area to the text; a zero width would stretch it across
  // the available room.
  const bool clicked = ImGui::Selectable(text.c_str(), false, ImGuiSelectableFlags_None, size);
  if (ImGui::IsItemHovered()) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), ImVec2(min.x + size.x, max.y), colour);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::PopStyleColor();
  return clicked;
}

}  // namespace brisa::keymap::view
