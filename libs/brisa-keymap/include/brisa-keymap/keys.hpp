// Key codes of the keymap: their names, aliases, display texts, key-cap labels and the toolkit-neutral key identity.
#pragma once

#include <cstdint>
#include <string_view>

namespace brisa::keymap {

// One byte naming a key: 0-25 letters A-Z, 26-35 digits 0-9, 36-70 F1-F35, 71-85 the named keys
// (Escape ... Right), 86-104 punctuation. kNoKey is what every lookup answers when nothing matches.
using KeyCode = std::uint8_t;
inline constexpr KeyCode kNoKey = 255;
inline constexpr int kKeyCount = 105;

namespace key {
inline constexpr KeyCode A = 0, Z = 25, Num0 = 26, Num9 = 35, F1 = 36, F35 = 70;
inline constexpr KeyCode Escape = 71, Tab = 72, Backspace = 73, Enter = 74, Space = 75, Insert = 76,
                         Delete = 77, Home = 78, End = 79, PageUp = 80, PageDown = 81, Up = 82, Down = 83,
                         Left = 84, Right = 85, Minus = 86, Equals = 87, Plus = 88, OpenBracket = 89,
                         CloseBracket = 90, Backslash = 91, Semicolon = 92, Quote = 93, Backtick = 94,
                         Comma = 95, Period = 96, Slash = 97, IntlBackslash = 98, Colon = 99, Pipe = 100,
                         Questionmark = 101, Exclamationmark = 102, OpenCurlyBracket = 103,
                         CloseCurlyBracket = 104;
}  // namespace key

// The convention of displayed chords. 0 is the Mac convention; every other value is the PC one, under
// which Cmd and Ctrl are one modifier (the keymap folds Ctrl into Cmd when it compares chords).
enum class ChordLayout : std::uint8_t { Mac = 0, Pc = 2 };
constexpr bool is_pc(ChordLayout layout) { return layout != ChordLayout::Mac; }

// A key as the GUI toolkit knows it, by identity rather than by the toolkit's numbers: the toolkit
// layer maps its own key values onto these. The first 105 follow the key codes; the rest are keys
// the keymap has no code for.
enum class ToolkitKey : std::uint8_t {
  // clang-format off
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  Minus, Equals, Plus, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Backtick, Comma,
  Period, Slash, IntlBackslash, Colon, Pipe, Questionmark, Exclamationmark, OpenCurlyBracket,
  CloseCurlyBracket,
  // Keys without a key code.
  Copy, Cut, Paste,
  BrowserBack, BrowserForward, BrowserRefresh, BrowserSearch, BrowserHome, BrowserFavorites, BrowserStop,
  MediaPlayPause, MediaTrackNext, MediaTrackPrevious, MediaStop,
  AudioVolumeMute, AudioVolumeDown, AudioVolumeUp,
  LaunchMail, LaunchApp1, LaunchApp2,
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  CapsLock, NumLock, ScrollLock, PrintScreen, Pause, Menu, Fn, Eject, Help, Power, Sleep, Clear,
  Unidentified,
  // clang-format on
};
inline constexpr int kToolkitKeyCount = static_cast<int>(ToolkitKey::Unidentified) + 1;

// All lookups are pure functions over constant tables; the texts they return are static.
// `code` arguments must be 0-104.

// Canonical name: "A", "5", "F12", "Escape", "PageUp", "-", ...
std::string_view key_name(KeyCode code);
// Identifier name, the second name the parser accepts: "Num5", "Minus", "PageUp", ...
std::string_view key_identifier_name(KeyCode code);
// Code of a key named by its canonical name, identifier name or an alias, ignoring ASCII case; the
// text is not trimmed. kNoKey when nothing matches.
KeyCode key_from_name(std::string_view text);
// Code of the letter, digit or punctuation key whose canonical name is the character (ASCII case
// ignored); kNoKey otherwise, and always for function and named keys.
KeyCode key_from_char(char32_t c);
KeyCode key_from_toolkit(ToolkitKey key);
// The key part of a displayed chord: "Page Up" and "Page Down" under both conventions, the Mac symbols
// for Escape, Tab, Backspace, Enter, Delete and the arrows under the Mac one, else the canonical name.
std::string_view default_key_text(KeyCode code, ChordLayout layout);

// The two styles of short labels on pictured key caps.
enum class KeyCapStyle : std::uint8_t { Abbreviated, Words };
std::string_view key_cap_label(KeyCode code, KeyCapStyle style);

// ASCII-only case-insensitive equality: A-Z equal a-z, every other byte must match.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace brisa::keymap
