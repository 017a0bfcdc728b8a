// The frame's input as the toolkit layer delivers it: typed events in arrival order, and the frame input
// that holds them together with the modifier state, the frame time and the layout hints.
//
// Two lists: `raw` keeps every event of the frame untouched (for logs and tests); `events` is the
// remaining list from which the shortcut step and the widgets remove what they use. Only what is
// left in `events` when the layer feeds Dear ImGui reaches it.
#pragma once

#include <brisa-keymap/keys.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brisa::ui {

using keymap::ToolkitKey;

// The five modifier flags of the toolkit. On this platform `command` is Ctrl and `mac_cmd` is never set.
// AltGr is never `alt`.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;

  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// `key` is the logical key (what the layout puts on it); `physical_key` the key at that position on a
// standard US layout. The right-hand Alt key arrives with the physical key AltRight.
struct KeyEvent {
  ToolkitKey key = ToolkitKey::Unidentified;
  std::optional<ToolkitKey> physical_key;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct TextEvent {
  std::string text;
  friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

// Committed input-method text. Pre-edit text never becomes an event: composed text counts once it is committed.
struct ImeEvent {
  std::string text;
  friend bool operator==(const ImeEvent&, const ImeEvent&) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };

// Positions in points, relative to the window's top-left corner.
struct PointerMoved {
  float x = 0, y = 0;
  friend bool operator==(const PointerMoved&, const PointerMoved&) = default;
};
struct PointerGone {
  friend bool operator==(const PointerGone&, const PointerGone&) = default;
};
struct PointerButtonEvent {
  float x = 0, y = 0;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
  friend bool operator==(const PointerButtonEvent&, const PointerButtonEvent&) = default;
};

// The wheel's movement in points (positive: content moves right / down, as SDL reports it); the
// layer smooths it over the following frames (Ui::smooth_scroll_delta).
struct WheelEvent {
  float dx = 0, dy = 0;
  Modifiers modifiers;
  friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

struct FocusEvent {
  bool gained = false;
  friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

// Clipboard requests made from Ctrl+C, Ctrl+X and Ctrl+V; they follow their key event in the list.
struct CopyEvent {
  friend bool operator==(const CopyEvent&, const CopyEvent&) = default;
};
struct CutEvent {
  friend bool operator==(const CutEvent&, const CutEvent&) = default;
};
struct PasteEvent {
  std::string text;
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

enum class AccessAction : std::uint8_t { Increment, Decrement, SetValue };

// A request from assistive technology to the widget with id `target`; `number` goes with SetValue.
struct AccessRequestEvent {
  std::uint32_t target = 0;
  AccessAction action = AccessAction::Increment;
  std::optional<double> number;
  friend bool operator==(const AccessRequestEvent&, const AccessRequestEvent&) = default;
};

using Event = std::variant<KeyEvent, TextEvent, ImeEvent, PointerMoved, PointerGone, PointerButtonEvent, WheelEvent,
                           FocusEvent, CopyEvent, CutEvent, PasteEvent, AccessRequestEvent>;

// Whether the layout types Latin letters, where the platform can tell.
enum class LatinLayout : std::uint8_t { Unknown, Yes, No };

struct FrameInput {
  std::vector<Event> raw;
  std::vector<Event> events;
  Modifiers modifiers;  // the state now, after the frame's last event
  double time = 0;      // seconds since the layer started
  LatinLayout latin = LatinLayout::Unknown;
  // The character each physical key typed this frame, in arrival order; the last pair of a key counts.
  std::vector<std::pair<ToolkitKey, char32_t>> key_chars;
};

// One line per event, for the debug log and tests: "key C down ctrl", "text \"é\"", "copy", ...
std::string describe_event(const Event& event);
std::string_view toolkit_key_name(ToolkitKey key);

}  // namespace brisa::ui
