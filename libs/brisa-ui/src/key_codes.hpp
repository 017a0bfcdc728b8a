// The letter key codes the clipboard rules name; the keymap names only the ends of the letter range.
#pragma once

#include <brisa-keymap/keys.hpp>

namespace brisa::ui::letter {
inline constexpr keymap::KeyCode C = keymap::key::A + 2, V = keymap::key::A + 21, X = keymap::key::A + 23;
}  // namespace brisa::ui::letter
