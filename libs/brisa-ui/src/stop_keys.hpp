// The keys that move the keyboard one stop a press, which the layer hands Dear ImGui one a frame.
#pragma once

#include "brisa-ui/events.hpp"

namespace brisa::ui {

// Tab between controls, an arrow in a list or a table. Dear ImGui, and the lists that ask whether it
// was pressed this frame, see one press a frame.
inline bool moves_one_stop(ToolkitKey k) {
  return k == ToolkitKey::Tab || (k >= ToolkitKey::ArrowUp && k <= ToolkitKey::ArrowRight);
}

}  // namespace brisa::ui
