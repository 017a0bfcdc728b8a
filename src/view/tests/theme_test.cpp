// The palette table, the theme index and the syntax colour lookup.
#include "view/theme.hpp"

#include <gtest/gtest.h>

namespace penwright::view {
namespace {

using lang::TokenKind;

// Restores the process-wide index so test order never matters.
class ThemeIndex : public ::testing::Test {
protected:
  // The index is a process-wide global that outlives the fixture, so it goes back to the start
  // value 0 even after a failed check.
  void TearDown() override { set_theme_index(0); }
};

TEST_F(ThemeIndex, OutOfRangeIndexDrawsWithLight) {
  // 10 is the first index past the table and 255 the largest that a byte can hold.
  for (int index : {10, 11, 200, 255}) {
    set_theme_index(static_cast<std::uint8_t>(index));
    EXPECT_EQ(theme_index(), index) << "the stored index is kept as given";
    // Comparing addresses shows that the fallback is the table's own first record, not merely a
    // palette with equal colours.
    EXPECT_EQ(&active_palette(), &THEME_PALETTES[0]) << index;
    EXPECT_EQ(theme_display_name(static_cast<std::uint8_t>(index)), "Modern Light");
  }
  // 9 is the last valid index, so together with 10 above both sides of the limit are covered.
  set_theme_index(9);
  EXPECT_EQ(&active_palette(), &THEME_PALETTES[9]);
  EXPECT_EQ(active_palette().accent, rgba(0xE880C4FF));
}

TEST(ThemePalettes, RadiiAreTwoInHighContrastOnly) {
  for (std::size_t i = 0; i < THEME_COUNT; ++i) {
    const ThemePalette& p = THEME_PALETTES[i];
    // Index 2 is "Midnight (high contrast)"; it is the one theme that does not use the default
    // radii of 6, 8 and 12.
    const bool high_contrast = i == 2;
    EXPECT_EQ(p.widget_radius, high_contrast ? 2.0f : 6.0f) << i;
    EXPECT_EQ(p.menu_radius, high_contrast ? 2.0f : 8.0f) << i;
    EXPECT_EQ(p.window_radius, high_contrast ? 2.0f : 12.0f) << i;
  }
}

TEST(ThemePalettes, DarkFlagAndNames) {
  // Position is the theme index in both lists. The light themes are 0, 7 and 8: Modern Light,
  // Sterling and Titanium.
  const std::array<bool, THEME_COUNT> dark = {false, true, true, true, true, true, true, false, false, true};
  const std::array<std::string_view, THEME_COUNT> names = {
      "Modern Light", "Charcoal", "Midnight (high contrast)", "Espresso", "Glitch",
      "Ore",          "Slate",    "Sterling",                 "Titanium", "Twilight"};
  for (std::size_t i = 0; i < THEME_COUNT; ++i) {
    EXPECT_EQ(THEME_PALETTES[i].dark, dark[i]) << i;
    EXPECT_EQ(theme_display_name(static_cast<std::uint8_t>(i)), names[i]);
  }
}

TEST(ThemePalettes, SpotColoursMatchTheTable) {
  struct Case {
    std::size_t theme;
    // A pointer to member lets one table row name any colour field; `.*` reads it from the chosen
    // palette below. The radii are floats and do not fit this type, so they have a test of their
    // own.
    Rgba ThemePalette::*field;
    std::uint32_t want;
  };
  // Samples every theme at least once. As the palette records are filled by position, a value that
  // slipped into a neighbouring field would show up here.
  const Case cases[] = {
      {0, &ThemePalette::panel_fill, 0xF6F6F8FF},       {0, &ThemePalette::shadow, 0x00000032},
      {0, &ThemePalette::match_highlight, 0xFAD2508C},  {1, &ThemePalette::extreme_background, 0x0E0E0FFF},
      {1, &ThemePalette::selection_border, 0xD6D0FFFF}, {2, &ThemePalette::shadow, 0x00000000},
      {2, &ThemePalette::text_selection, 0x0046AAFF},   {3, &ThemePalette::current_line, 0x322720FF},
      {4, &ThemePalette::keyword, 0xFF3CBEFF},          {5, &ThemePalette::whitespace_mark, 0x505458FF},
      {6, &ThemePalette::attribute, 0xDEC48CFF},        {7, &ThemePalette::type_name, 0x742CA0FF},
      {8, &ThemePalette::string, 0xA45214FF},           {9, &ThemePalette::match_highlight, 0x6E501E6E},
      {9, &ThemePalette::punctuation, 0xCEC4E6FF},      {8, &ThemePalette::editor_background, 0xFBFAF4FF},
  };
  for (const Case& c : cases) EXPECT_EQ(THEME_PALETTES[c.theme].*c.field, rgba(c.want)) << c.theme << " " << std::hex << c.want;
  // Four different bytes, so a swapped channel or a wrong shift in rgba() cannot go unnoticed.
  EXPECT_EQ(rgba(0x12345678), (Rgba{0x12, 0x34, 0x56, 0x78}));
}

TEST(ThemePalettes, SyntaxColourFollowsTokenKindOrder) {
  // Theme 4 is used because its syntax colours all differ, which the loops at the end verify. In a
  // theme where two kinds share a colour, a mix-up between them would pass.
  const ThemePalette& p = THEME_PALETTES[4];
  const std::pair<TokenKind, Rgba> table[] = {
      {TokenKind::Text, p.text},         {TokenKind::Keyword, p.keyword}, {TokenKind::Type, p.type_name},
      {TokenKind::String, p.string},     {TokenKind::Comment, p.comment}, {TokenKind::Number, p.number},
      {TokenKind::Tag, p.tag},           {TokenKind::Attribute, p.attribute},
      {TokenKind::Punctuation, p.punctuation},
  };
  // The kind's name labels the failure, since the colours alone would not tell which entry is
  // wrong.
  for (const auto& [kind, colour] : table) EXPECT_EQ(syntax_colour(p, kind), colour) << token_kind_name(kind);
  // Nine distinct colours in this theme, so a swapped pair above would show.
  for (const auto& a : table)
    for (const auto& b : table)
      if (a.first != b.first) {
        // Nine kinds give 72 ordered pairs, so each pair is compared twice, once from either side.
        EXPECT_NE(a.second, b.second);
      }
}

// The one-argument overload looks up the active palette on each call. The same kind must therefore
// change colour right after the index does, with no further step.
TEST_F(ThemeIndex, ActiveSyntaxColourFollowsTheIndex) {
  set_theme_index(1);
  EXPECT_EQ(syntax_colour(TokenKind::Keyword), rgba(0xB2A0FFFF));
  set_theme_index(0);
  EXPECT_EQ(syntax_colour(TokenKind::Keyword), rgba(0x6C48D2FF));
}

}  // namespace
}  // namespace penwright::view
