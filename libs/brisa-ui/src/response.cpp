// Responses, visuals and derived ids.
#include "brisa-ui/response.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace brisa::ui {

// Merges widget responses, turns a response into theme colours and derives widget ids by seeded
// hashing. A merge ORs the interaction flags, while the id, rectangle and enabled state stay those
// of the left operand, so the order of operands matters. A response kept from an earlier frame
// selects the visual state, which in turn selects the colours.
Response Response::operator|(const Response& o) const {
  Response r = *this;
  r.hovered |= o.hovered;
  r.pressed |= o.pressed;
  r.clicked |= o.clicked;
  r.focused |= o.focused;
  r.drag_started |= o.drag_started;
  r.dragged |= o.dragged;
  r.drag_stopped |= o.drag_stopped;
  r.changed |= o.changed;
  return r;
}

WidgetVisuals widget_visuals(VisualState state) {
  const ImGuiStyle& s = ImGui::GetStyle();
  const ImGuiCol fill = state == VisualState::Active                                 ? ImGuiCol_FrameBgActive
                        : state == VisualState::Hovered || state == VisualState::Open ? ImGuiCol_FrameBgHovered
                                                                                      : ImGuiCol_FrameBg;
  const float expansion = state == VisualState::Inactive ? 0.0f : 1.0f;
  return {ImGui::GetColorU32(fill), ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetColorU32(ImGuiCol_Text),
          s.FrameRounding, expansion};
}

VisualState visual_state(const Response& previous) {
  // The order is the priority: a widget both focused and hovered looks active.
  if (previous.pressed || previous.focused || previous.clicked) return VisualState::Active;
  if (previous.hovered) return VisualState::Hovered;
  return VisualState::Inactive;
}

// The parent id seeds the hash, so one text under two parents gives two ids.
WidgetId combine_id(WidgetId parent, std::string_view text) { return ImHashStr(text.data(), text.size(), parent); }
WidgetId combine_id(WidgetId parent, std::uint64_t salt) { return ImHashData(&salt, sizeof salt, parent); }

WidgetId current_parent_id() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  return window->IDStack.back();
}

}  // namespace brisa::ui
