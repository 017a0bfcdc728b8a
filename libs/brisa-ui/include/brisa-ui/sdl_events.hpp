// Turns SDL2 events into the layer's frame events: keys on the keymap's key identity, AltGr kept out
// of Alt, clipboard requests made from Ctrl+C/X/V, smoothed-wheel deltas in points, and the
// (physical key, character) pairs of the frame.
#pragma once

#include "brisa-ui/events.hpp"

#include <functional>
#include <optional>
#include <string>

union SDL_Event;

namespace brisa::ui {

// Points one wheel notch scrolls.
inline constexpr float kPointsPerWheelStep = 50.0f;

// Both keys of an SDL key event as the keymap's identity; Unidentified (or no physical key) when the
// keymap has no name for it.
ToolkitKey toolkit_key_from_sdl_keycode(int sdl_keycode);
std::optional<ToolkitKey> toolkit_key_from_sdl_scancode(int sdl_scancode);

class SdlEventCollector {
public:
  // `read_clipboard` answers the clipboard text for a Paste event; nothing or an empty text makes no event.
  explicit SdlEventCollector(std::function<std::optional<std::string>()> read_clipboard);

  // The right-hand Alt key is the layout's level-3 shift (AltGr) even when SDL does not say so with KMOD_MODE.
  void set_right_alt_is_level3(bool yes) { right_alt_level3_ = yes; }
  // Window size in points over pixels, for pointer positions (1 without high-DPI scaling).
  void set_points_per_pixel(float scale) { points_per_pixel_ = scale; }

  // Appends the events that `event` makes to `input` (both lists) and keeps `input.modifiers`
  // current. Returns false for SDL events the layer has no use for.
  bool add(const SDL_Event& event, FrameInput& input);

  // The modifiers of an SDL modifier state, AltGr filtered out.
  Modifiers modifiers_from_sdl(unsigned sdl_mod) const;

private:
  void push(FrameInput& input, Event event);

  std::function<std::optional<std::string>()> read_clipboard_;
  bool right_alt_level3_ = false;
  float points_per_pixel_ = 1.0f;
  bool altgr_down_ = false;
  // The physical key of the last key press, until a text event or another key event follows.
  std::optional<ToolkitKey> text_key_;
  // The last key press held Ctrl without AltGr: X11 still sends its text ("+" for Ctrl+Plus), which
  // is a chord's, not typing.
  bool ctrl_chord_ = false;
};

}  // namespace brisa::ui
