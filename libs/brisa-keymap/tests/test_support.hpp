// Small builders shared by the keymap tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap::testing {

// A chord from a modifier string such as "cs" (c = Cmd, t = Ctrl, a = Alt, s = Shift).
inline Chord chord(std::string_view mods, KeyCode key, bool double_press = false) {
  Chord c;
  c.cmd = mods.find('c') != std::string_view::npos;
  c.ctrl = mods.find('t') != std::string_view::npos;
  c.alt = mods.find('a') != std::string_view::npos;
  c.shift = mods.find('s') != std::string_view::npos;
  c.key = key;
  c.double_press = double_press;
  return c;
}

inline constexpr KeyCode letter(char c) { return static_cast<KeyCode>(c - 'A'); }

// A binding from its text; the test fails when the text does not parse.
inline Binding bind(std::string_view text) {
  auto b = parse_chord(text);
  EXPECT_TRUE(b.has_value()) << text;
  return b.value_or(Binding{});
}

// A command without arguments, labelled by its id.
inline CommandSpec spec(std::string id, std::vector<std::string_view> defaults = {}, std::vector<std::string> menu = {},
                        std::string scope = "Application") {
  CommandSpec s;
  s.call = make_command_call(std::move(id));
  s.label = s.call.id;
  s.scope = std::move(scope);
  if (!menu.empty()) s.menu_paths.push_back(std::move(menu));
  for (std::string_view d : defaults) s.defaults.push_back(bind(d));
  return s;
}

}  // namespace brisa::keymap::testing
