// The divider between two panes: dragged with the pointer, moved with the arrow keys while focused,
// or changed by assistive technology. It moves nothing itself: each frame it says how far the caller
// should move the divider.
#pragma once

#include "brisa-ui/response.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace brisa::ui {

class Ui;

struct SplitValue {
  float current = 0, minimum = 0, maximum = 0;
};

struct SplitHandle {
  Rect rect;  // the strip drawn
  std::string label;
  std::optional<SplitValue> value;  // for assistive technology and its set-value requests
  WidgetId id = 0;
  std::uint32_t hover_colour = 0, drag_colour = 0, focus_colour = 0;
  float grab_margin = 0;  // the sensitive area reaches this far beyond the strip across its axis
  float step = 0;         // per arrow key and per increment or decrement
  bool vertical = false;  // true: moves up and down (the divider line is horizontal)
  bool invert = false;    // value changes from assistive technology move the other way
};

struct SplitHandleResult {
  Response response;
  float delta = 0;  // this frame's move along the axis, positive right or down
};

SplitHandleResult split_handle(const SplitHandle& handle, Ui& ui);

// A pointer-only grip along the current window's left edge (Tab passes it); the pointer's move
// along x this frame while it is dragged, else 0. The cursor stays where it was.
float left_edge_grip(const char* id);

}  // namespace brisa::ui
