// Synthetic events for the menu bar tests.
#pragma once

#include <brisa-ui/events.hpp>

namespace brisa::menu::testing_support {

using K = keymap::ToolkitKey;
using ui::Event;
using ui::Modifiers;

inline const Modifiers kAlt{.alt = true};
inline const Modifiers kCtrl{.ctrl = true, .command = true};
inline const Modifiers kShift{.shift = true};

inline Event press(K key, Modifiers m = {}) { return ui::KeyEvent{key, key, true, false, m}; }
inline Event release(K key, Modifiers m = {}) { return ui::KeyEvent{key, key, false, false, m}; }
// AltGr: the right Alt key, which the toolkit layer never reports as Alt.
inline Event altgr(bool pressed) { return ui::KeyEvent{K::AltRight, K::AltRight, pressed, false, {}}; }
inline Event text(const char* t) { return ui::TextEvent{t}; }
inline Event move(float x, float y) { return ui::PointerMoved{x, y}; }
inline Event button(float x, float y, bool pressed) { return ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, pressed, {}}; }

}  // namespace brisa::menu::testing_support
