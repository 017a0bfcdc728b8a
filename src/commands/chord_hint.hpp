// The text of a command's first single-press chord in the PC layout, as hover texts show it.
#pragma once

#include <string>
#include <string_view>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/shortcut_input.hpp>

#include "app/app.hpp"

namespace penwright::commands {

// Empty when the command has no single-press chord.
inline std::string chord_hint(const app::App& app, std::string_view id) {
  const auto chord = brisa::ui::first_chord_of_command(*app.keymap, id);
  return chord ? brisa::keymap::chord_text(*chord, brisa::keymap::ChordLayout::Pc) : std::string();
}

}  // namespace penwright::commands
