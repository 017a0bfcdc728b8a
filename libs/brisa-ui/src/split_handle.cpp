// The split handle: drag, keys, assistive requests, description and paint.
#include "brisa-ui/split_handle.hpp"

#include "brisa-ui/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace brisa::ui {
namespace {

constexpr float kMaxGrabMargin = 4096;

// Marks that the handle holds the keyboard focus only because a drag took it.
struct PointerFocus {};

bool finite(float v) { return std::isfinite(v); }

// The vertical flag means that the handle moves up and down, so the margin is added along y: 100
// to 104 with a margin of 3 becomes 97 to 107.
Rect widened(const SplitHandle& h) {
  Rect r = h.rect;
  if (h.vertical) {
    r.y0 -= h.grab_margin;
    r.y1 += h.grab_margin;
  } else {
    r.x0 -= h.grab_margin;
    r.x1 += h.grab_margin;
  }
  return r;
}

// Checks everything the handle calculates with. The negated comparisons also reject NaN, and the
// widened rectangle is checked again because adding the margin can overflow to infinity.
bool usable(const SplitHandle& h) {
  const Rect& r = h.rect;
  if (!finite(r.x0) || !finite(r.y0) || !finite(r.x1) || !finite(r.y1) || !(r.width() > 0) || !(r.height() > 0))
    return false;
  if (!finite(h.grab_margin) || h.grab_margin < 0 || h.grab_margin > kMaxGrabMargin) return false;
  const Rect w = widened(h);
  if (!finite(w.x0) || !finite(w.y0) || !finite(w.x1) || !finite(w.y1) || w.x1 < w.x0 || w.y1 < w.y0) return false;
  if (!finite(h.step) || !(h.step > 0)) return false;
  if (h.value) {
    const SplitValue& v = *h.value;
    if (!finite(v.current) || !finite(v.minimum) || !finite(v.maximum) || v.maximum < v.minimum) return false;
  }
  return true;
}

// One step per key however often it was pressed in the frame.
bool consume_presses(Ui& ui, ToolkitKey key) {
  // Takes every matching press out of the frame but reports only whether there was one. A press
  // with a modifier is left for others.
  return ui.consume_events([key](const Event& e) {
           const auto* k = std::get_if<KeyEvent>(&e);
           return k != nullptr && k->pressed && k->key == key && k->modifiers == Modifiers{};
         }) > 0;
}

void describe(Ui& ui, const SplitHandle& h, bool active, Rect rect) {
  AccessNode node{h.id, "splitter", h.label, {}, active, rect};
  // Orientation describes the bar, not its movement: a handle that moves up and down is a
  // horizontal bar.
  node.orientation = h.vertical ? AccessOrientation::Horizontal : AccessOrientation::Vertical;
  if (active) {
    node.actions.increment = node.actions.decrement = true;
    if (h.value) {
      node.number = AccessNumber{h.value->current, h.value->minimum, h.value->maximum, h.step};
      node.actions.set_value = true;
    }
  }
  ui.describe(std::move(node));
}

}  // namespace

// Returns how far the pointer moved sideways in this frame while the grip is held, otherwise 0.
// The caller applies the movement.
float left_edge_grip(const char* id) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 corner = ImGui::GetWindowPos();
  ImGui::SetCursorScreenPos(corner);
  // The panel's padding clips its content a few points in; the grip lies on the edge itself.
  ImGui::PushClipRect(corner, ImVec2(corner.x + 4, corner.y + ImGui::GetWindowHeight()), false);
  // Keeps the grip out of the Tab order.
  ImGui::PushAllowKeyboardFocus(false);
  ImGui::InvisibleButton(id, ImVec2(4, ImGui::GetWindowHeight()));
  ImGui::PopAllowKeyboardFocus();
  ImGui::PopClipRect();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  const float delta = ImGui::IsItemActive() ? ImGui::GetIO().MouseDelta.x : 0;
  // Puts the cursor back, so that the panel's content is laid out where it would be without the
  // grip.
  ImGui::SetCursorScreenPos(at);
  return delta;
}

// Adds up the frame's movement from pointer, arrow keys and assistive requests and returns it as a
// delta. The handle changes no value itself, so the caller must apply the delta and pass the new
// rectangle and value next time.
SplitHandleResult split_handle(const SplitHandle& h, Ui& ui) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const bool enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  Response r;
  r.id = h.id;
  r.enabled = enabled;
  // An unusable handle still submits an empty disabled item and describes itself without actions,
  // but takes no input and returns 0.
  if (!usable(h)) {
    const ImVec2 at = window->DC.CursorPos;
    ImGui::ItemAdd(ImRect(at, at), h.id, nullptr, ImGuiItemFlags_Disabled);
    r.rect = {at.x, at.y, at.x, at.y};
    describe(ui, h, false, h.rect);
    return {r, 0};
  }

  const Rect area = widened(h);
  ImRect bb(ImVec2(area.x0, area.y0), ImVec2(area.x1, area.y1));
  // Clips both corners fully, so a handle outside the window's clip rectangle does not end up with
  // an inverted one.
  bb.ClipWithFull(window->ClipRect);
  r.rect = {bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y};
  const WidgetId marker = combine_id(h.id, "pointer-focus");
  float delta = 0;
  if (ImGui::ItemAdd(bb, h.id) && enabled) {
    r.hovered = ImGui::ItemHoverable(bb, h.id);
    if (r.hovered && g.IO.MouseClicked[0]) {
      ImGui::SetActiveID(h.id, window);
      ImGui::FocusWindow(window);
      r.drag_started = true;
      // Must come before request_focus, after which the handle would always seem to have had the
      // focus.
      if (!ui.has_focus(h.id)) ui.memory().insert(marker, PointerFocus{});
      ui.request_focus(h.id);
    }
    if (g.ActiveId == h.id) {
      ImGui::KeepAliveID(h.id);
      if (g.IO.MouseDown[0]) {
        r.dragged = true;
        delta = h.vertical ? g.IO.MouseDelta.y : g.IO.MouseDelta.x;
      } else {
        ImGui::ClearActiveID();
        r.drag_stopped = true;
        // Gives the focus back only if the drag took it; a handle focused before the drag keeps
        // it.
        if (ui.memory().take<PointerFocus>(marker)) ui.surrender_focus(h.id);
      }
    }
  }
  // A drag holds the pointer: where it ends is on the handle, not a click elsewhere.
  const auto pointer = ui.pointer();
  // Once the pointer has run ahead of the handle, this one-point rectangle still puts the handle
  // under it when end_frame looks for clicks elsewhere.
  if ((r.dragged || r.drag_stopped) && pointer)
    ui.note_widget(h.id, {pointer->first, pointer->second, pointer->first + 1, pointer->second + 1});
  ui.note_widget(h.id, r.rect);

  r.focused = ui.has_focus(h.id);
  if (r.focused && enabled) {
    const ToolkitKey less = h.vertical ? ToolkitKey::ArrowUp : ToolkitKey::ArrowLeft;
    const ToolkitKey more = h.vertical ? ToolkitKey::ArrowDown : ToolkitKey::ArrowRight;
    // Holds only the two arrows along the movement, and only for a short while, so it is renewed
    // in each focused frame.
    ui.keep_navigation_keys(h.id, {less, more});
    // Both arrows in one frame cancel out.
    if (consume_presses(ui, less)) delta -= h.step;
    if (consume_presses(ui, more)) delta += h.step;
  }

  if (enabled) {
    float access = 0;
    bool set = false;
    std::vector<AccessRequestEvent> requests;
    ui.consume_events([&](const Event& e) {
      const auto* a = std::get_if<AccessRequestEvent>(&e);
      if (a == nullptr || a->target != h.id) return false;
      requests.push_back(*a);
      return true;
    });
    for (const AccessRequestEvent& a : requests) {
      if (a.action == AccessAction::Increment) access += h.step;
      if (a.action == AccessAction::Decrement) access -= h.step;
      // A set value replaces the requests before it, while later steps add to it. With current 200
      // and a range of 100 to 400, a request for 500 is clamped to 400 and gives 200.
      if (a.action == AccessAction::SetValue && a.number && h.value) {
        const double wanted = std::clamp(*a.number, static_cast<double>(h.value->minimum),
                                         static_cast<double>(h.value->maximum));
        access = static_cast<float>(wanted - h.value->current);
        set = true;
      }
    }
    // Pointer and key movement is dropped, else the result would miss the value asked for.
    if (set) delta = 0;
    // Requests speak of the value, the delta of the handle's movement. With invert set, raising
    // the value by 10 moves the handle by -10; pointer and arrows already follow the movement.
    delta += h.invert ? -access : access;
  }
  if (!finite(delta)) delta = 0;
  r.changed = delta != 0;
  // Describes the value as passed in, before this frame's delta.
  describe(ui, h, enabled, h.rect);

  // Dragging wins over focus and focus over hovering; colour 0 paints nothing. The fill covers the
  // handle's own rectangle, without the grab margin.
  const std::uint32_t fill = r.dragged ? h.drag_colour : r.focused ? h.focus_colour : r.hovered ? h.hover_colour : 0;
  if (fill != 0) window->DrawList->AddRectFilled(ImVec2(h.rect.x0, h.rect.y0), ImVec2(h.rect.x1, h.rect.y1), fill);
  if (r.hovered || r.dragged) ImGui::SetMouseCursor(h.vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
  return {r, delta};
}

}  // namespace brisa::ui
