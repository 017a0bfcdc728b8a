// The constant key tables and the lookups over them.
#include "brisa-keymap/keys.hpp"

#include <array>
#include <cassert>

namespace brisa::keymap {
namespace {

// Translates between key codes and their names, typed characters, toolkit keys and display texts.
// A key code is the index into the name table, so the order of the table has to agree with the key
// constants. Reading a name tries the table and then the aliases, and gives kNoKey when neither
// fits. The functions that go from code to text need a code below kKeyCount and mostly fall back
// to the canonical name.
struct KeyNames {
  // The canonical name is the shown form and the identifier a spelled-out one; they differ for
  // digits and most punctuation, as in "0" and "Num0".
  std::string_view canonical;
  std::string_view identifier;
};

// Letters take 0 to 25, digits 26 to 35, F1 to F35 36 to 70, and Escape follows at 71. An entry
// inserted in the middle shifts every later code.
constexpr std::array<KeyNames, kKeyCount> kNames = {{
    {"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}, {"F", "F"}, {"G", "G"}, {"H", "H"},
    {"I", "I"}, {"J", "J"}, {"K", "K"}, {"L", "L"}, {"M", "M"}, {"N", "N"}, {"O", "O"}, {"P", "P"},
    {"Q", "Q"}, {"R", "R"}, {"S", "S"}, {"T", "T"}, {"U", "U"}, {"V", "V"}, {"W", "W"}, {"X", "X"},
    {"Y", "Y"}, {"Z", "Z"},
    {"0", "Num0"}, {"1", "Num1"}, {"2", "Num2"}, {"3", "Num3"}, {"4", "Num4"}, {"5", "Num5"},
    {"6", "Num6"}, {"7", "Num7"}, {"8", "Num8"}, {"9", "Num9"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"}, {"F7", "F7"},
    {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"}, {"F13", "F13"},
    {"F14", "F14"}, {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"}, {"F18", "F18"}, {"F19", "F19"},
    {"F20", "F20"}, {"F21", "F21"}, {"F22", "F22"}, {"F23", "F23"}, {"F24", "F24"}, {"F25", "F25"},
    {"F26", "F26"}, {"F27", "F27"}, {"F28", "F28"}, {"F29", "F29"}, {"F30", "F30"}, {"F31", "F31"},
    {"F32", "F32"}, {"F33", "F33"}, {"F34", "F34"}, {"F35", "F35"},
    {"Escape", "Escape"}, {"Tab", "Tab"}, {"Backspace", "Backspace"}, {"Enter", "Enter"},
    {"Space", "Space"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"}, {"End", "End"},
    {"PageUp", "PageUp"}, {"PageDown", "PageDown"}, {"Up", "Up"}, {"Down", "Down"}, {"Left", "Left"},
    {"Right", "Right"},
    {"-", "Minus"}, {"=", "Equals"}, {"+", "Plus"}, {"[", "OpenBracket"}, {"]", "CloseBracket"},
    {"\\", "Backslash"}, {";", "Semicolon"}, {"'", "Quote"}, {"`", "Backtick"}, {",", "Comma"},
    {".", "Period"}, {"/", "Slash"}, {"IntlBackslash", "IntlBackslash"}, {":", "Colon"},
    {"|", "Pipe"}, {"?", "Questionmark"}, {"!", "Exclamationmark"}, {"{", "OpenCurlyBracket"},
    {"}", "CloseCurlyBracket"},
}};

struct Alias {
  std::string_view text;
  KeyCode code;
};

// Holds every symbol that default_key_text gives for the non-PC layouts, so a displayed key can be
// read back. Add an alias here when a new symbol is shown there.
constexpr std::array<Alias, 28> kAliases = {{
    {"esc", key::Escape},        {"\u238B", key::Escape},    {"return", key::Enter},
    {"\u23CE", key::Enter},      {"\u21A9", key::Enter},     {"del", key::Delete},
    {"\u2326", key::Delete},     {"\u232B", key::Backspace}, {"\u21E5", key::Tab},
    {"pgup", key::PageUp},       {"pgdn", key::PageDown},    {"page up", key::PageUp},
    {"page down", key::PageDown}, {"arrowup", key::Up},      {"arrowdown", key::Down},
    {"arrowleft", key::Left},    {"arrowright", key::Right}, {"\u2191", key::Up},
    {"\u2193", key::Down},       {"\u2190", key::Left},      {"\u2192", key::Right},
    {"spacebar", key::Space},    {"ins", key::Insert},       {"equal", key::Equals},
    {"grave", key::Backtick},    {"backquote", key::Backtick}, {"apostrophe", key::Quote},
    {"\u2212", key::Minus},
}};

// Bytes outside 'A' to 'Z' stay as they are, independent of the locale, so symbols in UTF-8 must
// match exactly.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  // The size check also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view key_name(KeyCode code) {
  // The assert disappears in builds with NDEBUG, so keeping the code in range is up to the caller.
  assert(code < kKeyCount);
  return kNames[code].canonical;
}

std::string_view key_identifier_name(KeyCode code) {
  assert(code < kKeyCount);
  return kNames[code].identifier;
}

// Both names lead to the same code: "5" and "num5" give 31. Case is ignored for ASCII only, and
// the table goes before the aliases.
KeyCode key_from_name(std::string_view text) {
  for (int code = 0; code < kKeyCount; ++code) {
    if (ascii_iequals(text, kNames[code].canonical) || ascii_iequals(text, kNames[code].identifier))
      return static_cast<KeyCode>(code);
  }
  for (const Alias& alias : kAliases)
    if (ascii_iequals(text, alias.text)) return alias.code;
  return kNoKey;
}

KeyCode key_from_char(char32_t c) {
  // Every canonical name that can match a single typed character is one ASCII byte.
  if (c >= 0x80) return kNoKey;
  const char byte = static_cast<char>(c);
  for (int code = 0; code < kKeyCount; ++code) {
    // The keys from F1 to Right have names longer than one character, so they are passed over. A
    // typed space therefore gives kNoKey, not Space.
    if (code >= key::F1 && code <= key::Right) continue;
    const std::string_view name = kNames[code].canonical;
    // Case is ignored, so 'a' and 'A' both give code 0, but '+' and '=' remain two different keys.
    if (name.size() == 1 && ascii_lower(name[0]) == ascii_lower(byte)) return static_cast<KeyCode>(code);
  }
  return kNoKey;
}

KeyCode key_from_toolkit(ToolkitKey key) {
  // The identities with a key code come first and in code order.
  const int value = static_cast<int>(key);
  // Identities from kKeyCount upward have no code. The cast is right only while both enumerations
  // keep the same order.
  return value < kKeyCount ? static_cast<KeyCode>(value) : kNoKey;
}

std::string_view default_key_text(KeyCode code, ChordLayout layout) {
  assert(code < kKeyCount);
  // The two page keys get a space under both kinds of layout, unlike their canonical "PageUp" and
  // "PageDown"; the aliases accept the spaced form.
  if (code == key::PageUp) return "Page Up";
  if (code == key::PageDown) return "Page Down";
  if (!is_pc(layout)) {
    switch (code) {
      case key::Escape: return "\u238B";
      case key::Tab: return "\u21E5";
      case key::Backspace: return "\u232B";
      case key::Enter: return "\u23CE";
      case key::Delete: return "\u2326";
      case key::Up: return "\u2191";
      case key::Down: return "\u2193";
      case key::Left: return "\u2190";
      case key::Right: return "\u2192";
      default: break;
    }
  }
  // Keys without a symbol, and all keys but the page keys under a PC layout, show their canonical
  // name.
  return kNames[code].canonical;
}

std::string_view key_cap_label(KeyCode code, KeyCapStyle style) {
  assert(code < kKeyCount);
  const bool words = style == KeyCapStyle::Words;
  switch (code) {
    case key::Escape: return words ? "esc" : "Esc";
    case key::Tab: return words ? "tab" : "Tab";
    // In the Words style the Backspace key reads "delete", so the Delete key below has to read
    // "fwd del" to stay distinct.
    case key::Backspace: return words ? "delete" : "Backspace";
    case key::Enter: return words ? "return" : "Enter";
    // The empty label is a real result in the Words style; callers should not take it for an
    // unknown key.
    case key::Space: return words ? "" : "Space";
    case key::Insert: return words ? "ins" : "Ins";
    case key::Delete: return words ? "fwd del" : "Del";
    case key::Home: return words ? "home" : "Home";
    case key::End: return words ? "end" : "End";
    case key::PageUp: return words ? "page up" : "PgUp";
    case key::PageDown: return words ? "page down" : "PgDn";
    case key::Up: return "\u2191";
    case key::Down: return "\u2193";
    case key::Left: return "\u2190";
    case key::Right: return "\u2192";
    default: return kNames[code].canonical;
  }
}

}  // namespace brisa::keymap
