// What the editor widget reports to the macro recorder.
#pragma once

#include <cstdint>
#include <string>

namespace penwright::view {

// One input the widget applied to the document, for the macro recorder; a frame's events keep the
// order they were handled in.
struct RecorderEvent {
  enum class Kind : std::uint8_t {
    Key,           // a key that moves or deletes without extending a selection, by name
    SelectingKey,  // a navigation key pressed with Shift, by its name without Shift
    Text,          // text typed or committed by an input method, "\n" for Enter
    Command,       // Ctrl+C, Ctrl+X or Ctrl+V as the toolkit reported it: "edit.copy", "edit.cut", "edit.paste"
  };
  Kind kind = Kind::Key;
  std::string text;  // "Down", "Ctrl+Left", "Backspace", ..., the text, or the command id
  friend bool operator==(const RecorderEvent&, const RecorderEvent&) = default;
};

}  // namespace penwright::view
