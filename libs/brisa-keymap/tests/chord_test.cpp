// Key tables, the chord parser and the chord texts, including the exhaustive round trips.
#include <gtest/gtest.h>

#include <string>

#include "brisa-keymap/chord.hpp"
#include "brisa-keymap/keys.hpp"
#include "brisa-keymap/texts.hpp"
#include "test_support.hpp"

namespace brisa::keymap {
namespace {

using testing::chord;
using testing::letter;

// Checks the key tables, the chord parser and the chord writers, first against fixed examples and
// then against each other. The parser tables compare flat strings made by describe, so one column
// can hold both successes and errors. The last test sends each possible chord through the writers
// and back through parse_chord, which ties the two sides together. A change to the key numbering,
// the enumerator order or a spelling shows up here.
TEST(Keys, NamesAliasesAndCharacters) {
  EXPECT_EQ(key_name(0), "A");
  EXPECT_EQ(key_name(35), "9");
  EXPECT_EQ(key_name(70), "F35");
  EXPECT_EQ(key_name(key::PageDown), "PageDown");
  EXPECT_EQ(key_name(key::Backslash), "\\");
  EXPECT_EQ(key_identifier_name(31), "Num5");
  // Names match without regard to case, and several aliases lead to one code. Surrounding blanks
  // are not trimmed at this level, so " K" finds nothing, and F36 lies past the last function key.
  struct Case {
    std::string_view text;
    KeyCode code;
  } cases[] = {
      {"Num5", 31}, {"5", 31}, {"pgup", 80}, {"page up", 80}, {"PageUp", 80}, {"PAGE DOWN", 81},
      {"arrowleft", 84}, {"\u2190", 84}, {"\u2212", 86}, {"minus", 86}, {"esc", 71}, {"\u21A9", 74},
      {"backquote", 94}, {"intlbackslash", 98}, {"F35", 70}, {"F36", kNoKey}, {" K", kNoKey}, {"", kNoKey},
      {"\u00E9", kNoKey},
  };
  for (const Case& c : cases) EXPECT_EQ(key_from_name(c.text), c.code) << c.text;
  EXPECT_EQ(key_from_char(U'a'), 0);
  EXPECT_EQ(key_from_char(U'A'), 0);
  // Digits follow the 26 letters, so the code of 7 is 26 + 7 = 33.
  EXPECT_EQ(key_from_char(U'7'), 33);
  EXPECT_EQ(key_from_char(U'?'), 101);
  EXPECT_EQ(key_from_char(U'F'), 5);
  EXPECT_EQ(key_from_char(U'\u00E9'), kNoKey);
  EXPECT_EQ(key_from_char(U'+'), key::Plus);
}

TEST(Keys, ToolkitIdentities) {
  EXPECT_EQ(key_from_toolkit(ToolkitKey::Q), letter('Q'));
  EXPECT_EQ(key_from_toolkit(ToolkitKey::Num0), 26);
  EXPECT_EQ(key_from_toolkit(ToolkitKey::F35), 70);
  EXPECT_EQ(key_from_toolkit(ToolkitKey::ArrowUp), key::Up);
  EXPECT_EQ(key_from_toolkit(ToolkitKey::ArrowRight), key::Right);
  EXPECT_EQ(key_from_toolkit(ToolkitKey::CloseCurlyBracket), key::CloseCurlyBracket);
  // Keys that cannot be the main key of a chord, such as a bare modifier or a media key, must give
  // kNoKey.
  for (ToolkitKey k : {ToolkitKey::Copy, ToolkitKey::BrowserBack, ToolkitKey::ShiftLeft, ToolkitKey::CapsLock,
                       ToolkitKey::Clear, ToolkitKey::Unidentified})
    EXPECT_EQ(key_from_toolkit(k), kNoKey);
}

TEST(Keys, DisplayTextsAndKeyCaps) {
  EXPECT_EQ(default_key_text(key::PageUp, ChordLayout::Pc), "Page Up");
  // The Mac layout uses symbols for some keys only: Escape becomes a sign, while Page Down and
  // Space stay words.
  EXPECT_EQ(default_key_text(key::PageDown, ChordLayout::Mac), "Page Down");
  EXPECT_EQ(default_key_text(key::Escape, ChordLayout::Mac), "\u238B");
  EXPECT_EQ(default_key_text(key::Escape, ChordLayout::Pc), "Escape");
  EXPECT_EQ(default_key_text(key::Space, ChordLayout::Mac), "Space");
  EXPECT_EQ(key_cap_label(key::Delete, KeyCapStyle::Words), "fwd del");
  EXPECT_EQ(key_cap_label(key::Space, KeyCapStyle::Words), "");
  EXPECT_EQ(key_cap_label(key::PageDown, KeyCapStyle::Abbreviated), "PgDn");
  EXPECT_EQ(key_cap_label(key::Left, KeyCapStyle::Words), "\u2190");
  // Function keys are numbered in sequence, so F1 + 4 is F5.
  EXPECT_EQ(key_cap_label(static_cast<KeyCode>(key::F1 + 4), KeyCapStyle::Words), "F5");
}

// Flattens a parse result to text. A success is written in canonical form, so different spellings
// of one chord compare equal. An error shows the enumerator's number and the offending piece, so
// reordering the kinds of ChordError breaks the expected strings.
std::string describe(const std::expected<Binding, ChordError>& r) {
  if (!r) return "error " + std::to_string(r.error().kind) + " [" + r.error().key + "]";
  std::string s = r->scope ? *r->scope + ": " : std::string();
  return s + chord_canonical_text(r->chord);
}

// The table also pins which error wins. "Foo+" reports the absent key before the unknown modifier,
// and "K+Ctrl" blames K because whatever stands before the last plus must be a modifier. A plus is
// itself a key in "+" and "Ctrl++", and right after a modifier symbol, while "Ctrl+" has no key at
// all.
TEST(ChordParser, EdgeCases) {
  const std::string blanks73(73, ' ');
  // Blanks around a chord are trimmed, so these 72 characters read as F5. The row of 60 blanks,
  // Ctrl+K and 63 blanks has 129 characters and is refused as too long, though only six would
  // remain.
  const std::string chord72 = std::string(70, ' ') + "F5";
  // A scope name may have 64 characters but not 65. The accepted row is 80 characters long in
  // total, so the shorter limit on the chord part does not cover the scope.
  const std::string scope64(64, 's');
  const std::string scope65(65, 's');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "error 0 []"},
      {"   ", "error 0 []"},
      {chord72, "F5"},
      {"ctrl+shift+p", "Ctrl+Shift+P"},
      {"CONTROL+SHIFT+P", "Ctrl+Shift+P"},
      {"Ctl+k", "Ctrl+K"},
      {"Ctrl + K", "Ctrl+K"},
      {"Ctrl+Ctrl+K", "error 5 [Ctrl]"},
      {"Ctrl+control+K", "error 5 [control]"},
      {"\u2318\u2318K", "error 5 [\u2318]"},
      {"Hyper+K", "error 4 [Hyper]"},
      {"Supercalifragili+K", "error 4 [Supercalifragili]"},
      {"K+Ctrl", "error 4 [K]"},
      {"Ctrl+", "error 2 []"},
      {"Foo+", "error 2 []"},
      {"Shift", "error 2 []"},
      {"Ctrl+Shift", "error 2 []"},
      {"\u2318", "error 2 []"},
      {"\u2318+", "Cmd++"},
      {"\u21E7+", "Shift++"},
      {"Ctrl++", "Ctrl++"},
      {"Ctrl+Plus", "Ctrl++"},
      {"+", "+"},
      {"++", "error 2 []"},
      {"Ctrl+Foo", "error 3 [Foo]"},
      {"Ctrl++K", "error 3 [+K]"},
      {"\u2318\u21E7K", "Cmd+Shift+K"},
      {"\u2318+\u21E7+K", "Cmd+Shift+K"},
      {"Cmd+Shift+K", "Cmd+Shift+K"},
      {"Ctrl+K Ctrl+K", "Ctrl+K Ctrl+K"},
      {"Ctrl+K  Ctrl+K", "Ctrl+K Ctrl+K"},
      {"Ctrl+K\tCtrl+K", "Ctrl+K Ctrl+K"},
      {"K K", "K K"},
      {"Ctrl+K Ctrl+C", "error 6 []"},
      {"Ctrl+K Foo", "error 3 [Foo]"},
      {"Ctrl+K Ctrl+K Ctrl+K", "error 4 [K Ctrl]"},
      {"Ctrl + K Ctrl + K", "error 4 [K Ctrl]"},
      {"Editor: Ctrl+K", "Editor: Ctrl+K"},
      {": Ctrl+K", "error 7 []"},
      {"a:b: Ctrl+K", "error 7 []"},
      {"Ctrl+:", "Ctrl+:"},
      {"Ctrl+Page Up", "Ctrl+PageUp"},
      {"Ctrl+pgup", "Ctrl+PageUp"},
      {"Ctrl+page up", "Ctrl+PageUp"},
      {"Num0", "0"},
      {"F36", "error 3 [F36]"},
      {std::string(60, ' ') + "Ctrl+K" + std::string(63, ' '), "error 1 []"},
      {scope64 + ": Ctrl+Shift+F12", scope64 + ": Ctrl+Shift+F12"},
      {scope65 + ": Ctrl+Shift+F12", "error 7 []"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse_chord(c.text)), c.expected) << "text: " << c.text;
  // The chord-part limit applies before trimming; the binding text is trimmed first.
  EXPECT_EQ(parse_chord_str(blanks73).error().kind, ChordError::TooLong);
  EXPECT_EQ(parse_chord(blanks73).error().kind, ChordError::Empty);
  // Parsing a single chord follows the same rule as parse_chord_str and checks the length before
  // it trims.
  EXPECT_EQ(parse_single_chord(blanks73).error().kind, ChordError::TooLong);
}

// A double press of a key whose name holds a blank is written with four blank-separated words; it
// must read back as the same double press.
TEST(ChordParser, DoublePressOfPageKeysReadsBack) {
  // Two different halves are a key sequence, which is refused with error 6. Only a single blank is
  // accepted inside a key name: with two, the text is no longer seen as a double press, and the
  // piece between the plus signs is reported as an unknown modifier.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Ctrl+Page Up Ctrl+Page Up", "Ctrl+PageUp Ctrl+PageUp"},
      {"Page Down Page Down", "PageDown PageDown"},
      {"\u2303\u21E7Page Up \u2303\u21E7Page Up", "Ctrl+Shift+PageUp Ctrl+Shift+PageUp"},
      {"ctrl+page down ctrl+page down", "Ctrl+PageDown Ctrl+PageDown"},
      {"Editor: Alt+Page Up Alt+Page Up", "Editor: Alt+PageUp Alt+PageUp"},
      {"Ctrl+Page Up Ctrl+Page Down", "error 6 []"},
      {"Ctrl+Page Up Ctrl+K", "error 6 []"},
      {"Ctrl+Page  Up Ctrl+Page  Up", "error 4 [Page  Up Ctrl]"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse_chord(c.text)), c.expected) << "text: " << c.text;
}

// In the helper's modifier string, c stands for Cmd, t for Ctrl, a for Alt and s for Shift.
TEST(ChordText, ConventionsAndForms) {
  EXPECT_EQ(chord_text(chord("cs", letter('K')), ChordLayout::Pc), "Ctrl+Shift+K");
  // On the Mac the modifiers are symbols without plus signs, in the order Control, Option, Shift,
  // Command.
  EXPECT_EQ(chord_text(chord("cs", letter('K')), ChordLayout::Mac), "\u21E7\u2318K");
  EXPECT_EQ(chord_text(chord("a", key::Up), ChordLayout::Pc), "Alt+Up");
  EXPECT_EQ(chord_text(chord("a", key::Up), ChordLayout::Mac), "\u2325\u2191");
  EXPECT_EQ(chord_text(chord("", key::PageUp), ChordLayout::Mac), "Page Up");
  // Cmd is written as Ctrl in the Pc layout, so a chord with both shows Ctrl once. Reading such a
  // text back cannot recover which of them was held.
  EXPECT_EQ(chord_text(chord("ct", letter('S')), ChordLayout::Pc), "Ctrl+S");
  EXPECT_EQ(chord_text(chord("ctas", letter('S')), ChordLayout::Mac), "\u2303\u2325\u21E7\u2318S");
  // The canonical form takes no layout, so it keeps Cmd and Ctrl apart and uses the unspaced key
  // names.
  EXPECT_EQ(chord_canonical_text(chord("ct", letter('S'))), "Cmd+Ctrl+S");
  EXPECT_EQ(chord_canonical_text(chord("a", key::PageDown)), "Alt+PageDown");
  EXPECT_EQ(chord_canonical_text(chord("c", letter('K'), true)), "Cmd+K Cmd+K");
  EXPECT_EQ(chord_full_text(chord("t", letter('K'), true), ChordLayout::Pc), "Ctrl+K Ctrl+K");
  EXPECT_EQ(chord_full_text(chord("t", key::PageUp, true), ChordLayout::Pc), "Ctrl+Page Up Ctrl+Page Up");
  // The scope prefix is left out both when the binding has no scope and when its scope equals the
  // one passed in. Only a different scope is written.
  EXPECT_EQ(binding_text({std::nullopt, chord("ts", letter('K'))}, "Application", ChordLayout::Pc), "Ctrl+Shift+K");
  EXPECT_EQ(binding_text({"Application", chord("t", key::PageUp)}, "Application", ChordLayout::Pc), "Ctrl+Page Up");
  EXPECT_EQ(binding_text({"Editor", chord("a", static_cast<KeyCode>(key::F1 + 3))}, "Application", ChordLayout::Pc), "Editor: Alt+F4");
}

TEST(ChordText, ErrorTexts) {
  // Default texts return the English messages.
  const KeymapTexts texts;
  EXPECT_EQ(chord_error_text({ChordError::UnknownKey, "Foo"}, texts), "unknown key Foo");
  EXPECT_EQ(chord_error_text({ChordError::ModifierTwice, "Ctrl"}, texts), "modifier Ctrl given twice");
  // Kinds that concern no particular key leave the piece empty, and their messages do not mention
  // one.
  EXPECT_EQ(chord_error_text({ChordError::KeySequence, ""}, texts), "key sequences are not supported");
  EXPECT_EQ(chord_error_text({ChordError::BadScope, ""}, texts), "the scope name is not valid");
}

// Every chord of 105 keys x 16 modifier sets x single/double.
template <typename F>
void for_every_chord(F&& f) {
  for (int key = 0; key < kKeyCount; ++key)
    for (int mods = 0; mods < 16; ++mods)
      for (bool twice : {false, true}) {
        // The four low bits of mods select the modifiers: 9 is 1 + 8, which gives Cmd and Shift.
        Chord c;
        c.cmd = mods & 1;
        c.ctrl = mods & 2;
        c.alt = mods & 4;
        c.shift = mods & 8;
        c.key = static_cast<KeyCode>(key);
        c.double_press = twice;
        f(c);
      }
}

// Proves that what the writers produce can be read back. The canonical and Mac forms must return
// the identical chord, while the Pc form can only return an equivalent one.
TEST(ChordText, EveryChordRoundTrips) {
  int checked = 0;
  for_every_chord([&](const Chord& c) {
    const std::string canonical = chord_canonical_text(c);
    const auto back = parse_chord(canonical);
    // A failed ASSERT leaves only the lambda, so the walk goes on with the next chord. That chord
    // is then absent from checked, and the final count fails as well. Testing back first keeps an
    // error result from being dereferenced.
    ASSERT_TRUE(back && !back->scope && back->chord == c) << canonical;

    const std::string pc = chord_full_text(c, ChordLayout::Pc);
    const auto pc_back = parse_chord(pc);
    // Both sides are folded before comparing, because Cmd+K is written as Ctrl+K and comes back
    // with ctrl set instead of cmd.
    ASSERT_TRUE(pc_back && fold_chord(pc_back->chord, ChordLayout::Pc) == fold_chord(c, ChordLayout::Pc)) << pc;

    const std::string mac = chord_full_text(c, ChordLayout::Mac);
    const auto mac_back = parse_chord(mac);
    ASSERT_TRUE(mac_back && mac_back->chord == c) << mac;

    // Editor differs from the Application scope passed to binding_text, so the prefix is written
    // and the parser has to split it off again. This also covers scoped double presses and keys
    // whose names hold a blank.
    const Binding scoped{"Editor", c};
    const auto stored = parse_chord(binding_text(scoped, "Application", ChordLayout::Pc));
    ASSERT_TRUE(stored && stored->scope == "Editor" &&
                fold_chord(stored->chord, ChordLayout::Pc) == fold_chord(c, ChordLayout::Pc))
        << binding_text(scoped, "Application", ChordLayout::Pc);
    ++checked;
  });
  // The key count is written out as a number, so adding or removing a key fails here until the
  // test is adapted. The product is 3360.
  EXPECT_EQ(checked, 105 * 16 * 2);
}

}  // namespace
}  // namespace brisa::keymap
