// Event and keymap builders shared by the tests.
#pragma once

#include "brisa-ui/events.hpp"

#include <brisa-keymap/chord.hpp>
#include <brisa-keymap/keymap.hpp>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisa::ui {

// Shared shorthand for the tests: modifier sets, key events and a keymap built from shortcut
// texts. The flags start with Alt, Ctrl and Shift; both Ctrl sets also raise the last flag, so a
// Ctrl value written by hand must do the same to compare equal.
inline constexpr Modifiers kCtrl{false, true, false, false, true};
inline constexpr Modifiers kShift{false, false, true, false, false};
inline constexpr Modifiers kAlt{true, false, false, false, false};
inline constexpr Modifiers kCtrlShift{false, true, true, false, true};

// Logical and physical key are the same, and the event is not a repeat.
inline KeyEvent press(ToolkitKey k, Modifiers m = {}) { return KeyEvent{k, k, true, false, m}; }
inline KeyEvent release(ToolkitKey k, Modifiers m = {}) { return KeyEvent{k, k, false, false, m}; }

// A PC keymap of commands without arguments, each with its default shortcut texts.
inline keymap::Keymap make_keymap(std::vector<std::pair<std::string, std::vector<std::string_view>>> commands) {
  std::vector<keymap::CommandSpec> specs;
  for (auto& [id, texts] : commands) {
    keymap::CommandSpec s;
    s.call = keymap::make_command_call(id);
    s.label = id;
    for (std::string_view t : texts) {
      auto b = keymap::parse_chord(t);
      // A text that does not parse fails the test but is skipped, so the rest of the keymap is
      // still built.
      EXPECT_TRUE(b.has_value()) << t;
      if (b) s.defaults.push_back(*b);
    }
    specs.push_back(std::move(s));
  }
  return keymap::build_keymap(std::move(specs), keymap::ScopeConfig{}, keymap::ChordLayout::Pc);
}

}  // namespace brisa::ui
