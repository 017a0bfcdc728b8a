// Text forms of events for the debug log and for test failure messages.
#include "brisa-ui/events.hpp"

#include <fmt/format.h>

#include <array>

namespace brisa::ui {
namespace {

// Turns input events into short lines of text. describe_event visits the variant with an overload
// per event type, and the overloads share toolkit_key_name for keys, modifier_words for held
// modifiers and quoted_text for text payloads. Key names have two sources split at
// keymap::kKeyCount: lower values go to the keymap's own lookup, the rest index the array below,
// so its entries must stay in the order of the ToolkitKey values.
constexpr std::array<std::string_view, keymap::kToolkitKeyCount - keymap::kKeyCount> kExtraNames = {
    "Copy", "Cut", "Paste",
    "BrowserBack", "BrowserForward", "BrowserRefresh", "BrowserSearch", "BrowserHome", "BrowserFavorites", "BrowserStop",
    "MediaPlayPause", "MediaTrackNext", "MediaTrackPrevious", "MediaStop",
    "AudioVolumeMute", "AudioVolumeDown", "AudioVolumeUp",
    "LaunchMail", "LaunchApp1", "LaunchApp2",
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft", "SuperRight",
    "CapsLock", "NumLock", "ScrollLock", "PrintScreen", "Pause", "Menu", "Fn", "Eject", "Help", "Power", "Sleep", "Clear",
    "Unidentified",
};

// Each word brings its own leading space, so callers append the result directly and no modifiers
// gives an empty string; ctrl with shift gives " ctrl shift".
std::string modifier_words(const Modifiers& m) {
  std::string out;
  if (m.ctrl) out += " ctrl";
  if (m.alt) out += " alt";
  if (m.shift) out += " shift";
  if (m.mac_cmd) out += " mac-cmd";
  return out;
}

// Quoted with the characters below U+0020 and the quote and backslash escaped.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The unsigned cast in the test keeps bytes from 0x80 up, negative where char is signed, out
      // of this branch, so UTF-8 sequences pass unchanged.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string_view toolkit_key_name(ToolkitKey key) {
  const int value = static_cast<int>(key);
  if (value < keymap::kKeyCount) return keymap::key_identifier_name(static_cast<keymap::KeyCode>(value));
  // The value must be below keymap::kToolkitKeyCount, as the index is not checked; kKeyCount
  // itself gives "Copy".
  return kExtraNames[value - keymap::kKeyCount];
}

std::string describe_event(const Event& event) {
  struct Describe {
    std::string operator()(const KeyEvent& k) const {
      std::string phys = k.physical_key ? fmt::format(" [{}]", toolkit_key_name(*k.physical_key)) : "";
      return fmt::format("key {}{} {}{}{}", toolkit_key_name(k.key), phys, k.pressed ? "down" : "up",
                         k.repeat ? " repeat" : "", modifier_words(k.modifiers));
    }
    std::string operator()(const TextEvent& t) const { return "text " + quoted_text(t.text); }
    std::string operator()(const ImeEvent& t) const { return "ime " + quoted_text(t.text); }
    std::string operator()(const PointerMoved& p) const { return fmt::format("pointer {} {}", p.x, p.y); }
    std::string operator()(const PointerGone&) const { return "pointer gone"; }
    std::string operator()(const PointerButtonEvent& b) const {
      // Indexed by the button's numeric value, so the order must follow the enum.
      static constexpr std::array<std::string_view, 5> kButtons = {"primary", "secondary", "middle", "extra1", "extra2"};
      return fmt::format("button {} {} at {} {}{}", kButtons[static_cast<int>(b.button)], b.pressed ? "down" : "up", b.x,
                         b.y, modifier_words(b.modifiers));
    }
    std::string operator()(const WheelEvent& w) const { return fmt::format("wheel {} {}", w.dx, w.dy); }
    std::string operator()(const FocusEvent& f) const { return f.gained ? "focus gained" : "focus lost"; }
    std::string operator()(const CopyEvent&) const { return "copy"; }
    std::string operator()(const CutEvent&) const { return "cut"; }
    std::string operator()(const PasteEvent& p) const { return "paste " + quoted_text(p.text); }
    std::string operator()(const AccessRequestEvent& a) const {
      static constexpr std::array<std::string_view, 3> kActions = {"increment", "decrement", "set-value"};
      const std::string number = a.number ? fmt::format(" {}", *a.number) : "";
      // The target is padded to eight hex digits: 0x2a prints as 0000002a.
      return fmt::format("access {}{} to {:08x}", kActions[static_cast<int>(a.action)], number, a.target);
    }
  };
  return std::visit(Describe{}, event);
}

}  // namespace brisa::ui
