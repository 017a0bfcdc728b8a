// The Keyboard Shortcuts window: drawn once per frame over the dialog model while the host holds a
// dialog state; each frame hands back at most one outcome.
#pragma once

#include <optional>

#include "brisa-keymap/dialog_state.hpp"

namespace brisa::ui {
class Ui;
}

namespace brisa::keymap {

struct WindowSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct ShortcutsWindowGeometry {
  WindowSize largest, smallest, initial;
  friend bool operator==(const ShortcutsWindowGeometry&, const ShortcutsWindowGeometry&) = default;
};

// The window's size rules for an application drawing area of the given size.
ShortcutsWindowGeometry shortcuts_window_geometry(float width, float height);

// Draws the window for one frame (nothing once the dialog finished) and returns this frame's outcome.
// `to_front` focuses the window and brings it to the front.
std::optional<ShortcutsOutcome> show_shortcuts_dialog(ui::Ui& ui, const ShortcutsHost& host,
                                                      ShortcutsDialogState& state, bool to_front = false);

}  // namespace brisa::keymap
