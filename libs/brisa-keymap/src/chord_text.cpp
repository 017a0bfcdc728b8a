// Writing chords: display texts under both conventions, the canonical text and the stored binding text.
#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/template.hpp"
#include "brisa-keymap/texts.hpp"

namespace brisa::keymap {

// Writes chords and bindings as text and reduces them to comparable forms. The display functions
// build on each other: chord_text writes one press, chord_full_text repeats it for a double press,
// and binding_text puts the scope in front. They depend on the layout, whereas the canonical text
// and chord_bits do not, and they keep Cmd and Ctrl apart. Under a PC layout both modifiers
// display as Ctrl, and fold_chord merges them so that such chords compare equal.
Chord fold_chord(Chord chord, ChordLayout layout) {
  if (is_pc(layout) && chord.ctrl) {
    chord.cmd = true;
    chord.ctrl = false;
  }
  return chord;
}

// Each field has its own byte, so different chords give different numbers as long as the key code
// stays below 256; a larger one would run into the Shift bit. Shift with key code 5 gives 65536 +
// 1280 = 66816, and 66817 as a double press. Fields are widened before the shift because a shift
// by 40 would overflow an int.
std::uint64_t chord_bits(const Chord& c) {
  return (std::uint64_t{c.cmd} << 40) | (std::uint64_t{c.ctrl} << 32) | (std::uint64_t{c.alt} << 24) |
         (std::uint64_t{c.shift} << 16) | (std::uint64_t{c.key} << 8) | std::uint64_t{c.double_press};
}

std::string chord_text(const Chord& chord, ChordLayout layout, std::optional<std::string_view> key_text) {
  std::string out;
  if (is_pc(layout)) {
    if (chord.cmd || chord.ctrl) out += "Ctrl+";
    if (chord.alt) out += "Alt+";
    if (chord.shift) out += "Shift+";
  } else {
    if (chord.ctrl) out += "\u2303";
    if (chord.alt) out += "\u2325";
    if (chord.shift) out += "\u21E7";
    if (chord.cmd) out += "\u2318";
  }
  // A given key text is used even when it is empty; only an absent one falls back to the default.
  out += key_text ? *key_text : default_key_text(chord.key, layout);
  return out;
}

std::string chord_full_text(const Chord& chord, ChordLayout layout) {
  std::string text = chord_text(chord, layout);
  if (!chord.double_press) return text;
  std::string twice;
  twice.reserve(text.size() * 2 + 1);
  twice.append(text).append(" ").append(text);
  return twice;
}

// The modifier order is fixed, so equal chords give equal text.
std::string chord_canonical_text(const Chord& chord) {
  std::string text;
  if (chord.cmd) text += "Cmd+";
  if (chord.ctrl) text += "Ctrl+";
  if (chord.alt) text += "Alt+";
  if (chord.shift) text += "Shift+";
  text += key_name(chord.key);
  if (chord.double_press) text = text + " " + text;
  return text;
}

std::string binding_text(const Binding& binding, std::string_view command_scope, ChordLayout layout) {
  std::string chord = chord_full_text(binding.chord, layout);
  // A scope equal to the command's own is left out, and parse_chord then reports no scope for such
  // a text.
  if (!binding.scope || *binding.scope == command_scope) return chord;
  return *binding.scope + ": " + chord;
}

std::string chord_error_text(const ChordError& error, const KeymapTexts& texts) {
  std::string_view english;
  switch (error.kind) {
    case ChordError::Empty: english = "empty shortcut"; break;
    case ChordError::TooLong: english = "the shortcut is too long"; break;
    case ChordError::NoKey: english = "the shortcut has no key"; break;
    case ChordError::UnknownKey: english = "unknown key {key}"; break;
    case ChordError::UnknownModifier: english = "unknown modifier {key}"; break;
    case ChordError::ModifierTwice: english = "modifier {key} given twice"; break;
    case ChordError::KeySequence: english = "key sequences are not supported"; break;
    case ChordError::BadScope: english = "the scope name is not valid"; break;
  }
  // The template is translated before the key is filled in, so the provider sees "unknown key
  // {key}" and not the user's input. Templates without the placeholder ignore the value.
  return fill_template(texts.text(english), {{"key", error.key}});
}

}  // namespace brisa::keymap
