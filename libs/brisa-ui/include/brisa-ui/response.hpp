// What a widget of the layer reports about the pointer and keyboard in one frame, the colours it is
// drawn with, and ids derived from the parent's id.
#pragma once

#include "brisa-ui/memory.hpp"
#include "brisa-ui/rect.hpp"

#include <cstdint>
#include <string_view>

namespace brisa::ui {

struct Response {
  WidgetId id = 0;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool pressed = false;  // the primary button is held down on it
  bool clicked = false;
  bool focused = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool changed = false;
  // The union of two widgets' responses (a field and its label): the id and rectangle of this one.
  Response operator|(const Response& other) const;
};

// Colours in Dear ImGui's 0xAABBGGRR, from the current style.
struct WidgetVisuals {
  std::uint32_t bg_fill = 0;
  std::uint32_t bg_stroke = 0;
  std::uint32_t fg_stroke = 0;
  float rounding = 0;
  float expansion = 0;
};
enum class VisualState : std::uint8_t { Inactive, Hovered, Active, Open };
// Open looks hovered.
WidgetVisuals widget_visuals(VisualState state);
// As buttons pick it from the previous frame's response: active while pressed, focused or clicked;
// hovered while hovered; inactive otherwise.
VisualState visual_state(const Response& previous);

// Dear ImGui's id hashing: `parent` combined with a text or a number.
WidgetId combine_id(WidgetId parent, std::string_view text);
WidgetId combine_id(WidgetId parent, std::uint64_t salt);
// The id at the top of the current window's id stack.
WidgetId current_parent_id();

}  // namespace brisa::ui
