// Chords and bindings: their parser, their canonical, PC and Mac texts, and the stored text of a binding.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "brisa-keymap/keys.hpp"

namespace brisa::keymap {

class KeymapTexts;

// One shortcut. Two chords are equal when all six fields are equal; where the keymap compares
// chords under the PC layout it compares their folded form (fold_chord).
struct Chord {
  bool cmd = false;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  KeyCode key = kNoKey;
  bool double_press = false;  // the chord is pressed twice in a row

  friend bool operator==(const Chord&, const Chord&) = default;
};

// Under the PC layout Ctrl counts as Cmd: a chord with Ctrl set becomes one with Cmd set and Ctrl clear.
Chord fold_chord(Chord chord, ChordLayout layout);
// The six fields in one integer, ordered cmd, ctrl, alt, shift, key, double (most significant first).
std::uint64_t chord_bits(const Chord& chord);

// A chord with an optional scope; an absent scope is the owning command's scope. An absent scope
// never equals a present "Application".
struct Binding {
  std::optional<std::string> scope;
  Chord chord;

  friend bool operator==(const Binding&, const Binding&) = default;
};

inline constexpr std::size_t kMaxBindingText = 128;
inline constexpr std::size_t kMaxChordText = 72;
inline constexpr std::size_t kMaxScopeName = 64;

// Why a text is not a shortcut. `key` is the offending token as written, for UnknownKey,
// UnknownModifier and ModifierTwice; empty otherwise. Both length limits report TooLong.
struct ChordError {
  enum Kind : std::uint8_t { Empty, TooLong, NoKey, UnknownKey, UnknownModifier, ModifierTwice, KeySequence, BadScope };
  Kind kind = Empty;
  std::string key;

  friend bool operator==(const ChordError&, const ChordError&) = default;
};

// The English text of the error through the provider, with {key} filled.
std::string chord_error_text(const ChordError& error, const KeymapTexts& texts);

// One chord without a double press: modifier words joined by "+" and Mac symbols before the key,
// ASCII case ignored, blanks around tokens allowed. At most 72 bytes.
std::expected<Chord, ChordError> parse_single_chord(std::string_view text);
// A single chord, or a double press written as the same chord twice separated by blanks. At most 72
// bytes. The key names that hold a blank ("Page Up", "Page Down") stay one token of a double press.
std::expected<Chord, ChordError> parse_chord_str(std::string_view text);
// A whole binding text of at most 128 bytes: a chord part, optionally preceded by a scope name and
// ": ". The layout plays no part in parsing and nothing is folded.
std::expected<Binding, ChordError> parse_chord(std::string_view text);

// The display text of a chord, double press ignored. PC: "Ctrl+" (Cmd or Ctrl), "Alt+", "Shift+",
// then the key ("Ctrl+Shift+K", "Ctrl+Page Up"). Mac: "⌃⌥⇧⌘" as set, then the key ("⇧⌘K").
// `key_text`, when given, replaces the key part.
std::string chord_text(const Chord& chord, ChordLayout layout, std::optional<std::string_view> key_text = {});
// chord_text, written twice with one blank between for a double press.
std::string chord_full_text(const Chord& chord, ChordLayout layout);
// Layout-independent: "Cmd+", "Ctrl+", "Alt+", "Shift+" as set, then the canonical key name; twice
// for a double press ("Cmd+K Cmd+K"). Parses back to the same chord.
std::string chord_canonical_text(const Chord& chord);

// The stored text of a binding: "{scope}: {chord}" when its scope is present and differs from the
// owning command's scope, else the chord alone; the chord as chord_full_text writes it.
std::string binding_text(const Binding& binding, std::string_view command_scope, ChordLayout layout);

}  // namespace brisa::keymap
