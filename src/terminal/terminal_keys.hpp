// What a terminal sends for a key press and for pasted text; shared by every terminal widget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <brisa-keymap/keys.hpp>

namespace penwright::terminal {

// The modifiers that matter to a terminal; the command modifier counts as Ctrl.
struct TerminalMods {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};

// ESC "[" letter, or ESC "O" letter with application cursor keys on.
std::string cursor_key_sequence(char letter, bool application_cursor_keys);

// The bytes of a key press, or nothing for keys a terminal leaves to text events (or does not know).
std::optional<std::string> terminal_key_bytes(brisa::keymap::ToolkitKey key, TerminalMods mods,
                                              bool application_cursor_keys);

// Pasted text as typed bytes: CR LF and LF become CR; with bracketed paste on, the text is wrapped in
// ESC "[200~" … ESC "[201~" after every ESC "[201~" inside it is removed, so that the text cannot end
// the bracket early.
std::string terminal_paste_bytes(std::string_view text, bool bracketed_paste);

}  // namespace penwright::terminal
