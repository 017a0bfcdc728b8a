// Mnemonic picking, the "(K)" extension of texts without ASCII letters, and the underline position.
#include "brisa-menu/mnemonics.hpp"

#include <gtest/gtest.h>

namespace brisa::menu {
namespace {

// Flattens a result to one character per text, with '-' where no mnemonic was given, so a whole
// case compares as one string. The narrowing cast suits only ASCII mnemonics.
std::string letters(const std::vector<Mnemonic>& ms) {
  std::string out;
  for (const Mnemonic& m : ms) out += m ? static_cast<char>(*m) : '-';
  return out;
}

// In {"Save", "Save As…"} the first text takes S, so the second moves on to its next word initial,
// A. "Format" finds F taken by "File" and, having no other word, falls back to its next letter, O.
// Uniqueness ignores case, which leaves "X" with nothing after "x".
TEST(PickMnemonics, PrefersUnusedWordInitialsThenAnyLetter) {
  const struct {
    std::vector<std::string> texts;
    std::vector<Mnemonic> hints;
    const char* expected;
  } cases[] = {
      {{"File", "Edit", "Search", "View", "Format"}, {}, "FESVO"},
      {{"Save", "Save As…"}, {}, "SA"},
      {{"x", "X"}, {}, "X-"},
      {{"2D", "", "é-ü", "--"}, {}, "2---"},
      {{"open file", "Open"}, {U'z', U'n'}, "ON"},  // a hint absent from the text is ignored
      {{"über alles", "émile"}, {}, "AM"},           // words starting with non-ASCII letters are passed over
  };
  for (const auto& c : cases) EXPECT_EQ(letters(pick_mnemonics(c.texts, c.hints)), c.expected) << c.texts[0];
}

TEST(AssignMnemonics, TextsWithoutAsciiShowTheKeyLetterInParentheses) {
  const std::vector<AssignedMnemonic> out = assign_mnemonics(
      true, {{"ファイル", std::string("File"), std::nullopt},
             {"保存…", std::string("Save"), std::nullopt},
             {"開く...", std::string("Open"), std::nullopt},
             {"Format", std::nullopt, std::nullopt},
             {"⋯", std::string("⋯"), std::nullopt}});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].display, "ファイル(F)");
  EXPECT_EQ(out[0].mnemonic, U'F');
  // The suffix goes in front of a trailing ellipsis, whether it is the single character or three
  // dots.
  EXPECT_EQ(out[1].display, "保存(S)…");
  EXPECT_EQ(out[2].display, "開く(O)...");
  EXPECT_EQ(out[2].mnemonic, U'O');
  // Extended entries pick first, so "Format" cannot take F or O.
  EXPECT_EQ(out[3].mnemonic, U'R');
  // The fourth-field-free entry's fallback has no ASCII letter either, so there is nothing to put
  // in parentheses.
  EXPECT_EQ(out[4].display, "⋯");
  EXPECT_FALSE(out[4].mnemonic);
  // The span is a half-open range of byte offsets, not characters: four kana of three bytes each
  // and the parenthesis put F at 13, giving 13 to 14.
  const auto span = mnemonic_span(out[0].display, out[0].mnemonic);
  ASSERT_TRUE(span);
  EXPECT_EQ(out[0].display.substr(span->first, span->second - span->first), "F");
}

TEST(AssignMnemonics, OffLeavesTextsAndGivesNone) {
  const auto out = assign_mnemonics(false, {{"ファイル", std::string("File"), std::nullopt}});
  EXPECT_EQ(out[0].display, "ファイル");
  EXPECT_FALSE(out[0].mnemonic);
}

TEST(KeyMnemonic, LettersAndDigitsOnly) {
  EXPECT_EQ(key_mnemonic(keymap::ToolkitKey::Q), U'Q');
  EXPECT_EQ(key_mnemonic(keymap::ToolkitKey::Num7), U'7');
  EXPECT_FALSE(key_mnemonic(keymap::ToolkitKey::F1));
  EXPECT_FALSE(key_mnemonic(keymap::ToolkitKey::Comma));
}

}  // namespace
}  // namespace brisa::menu
