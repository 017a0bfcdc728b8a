// The layer's atlas builder on real fonts: variations reach the rasteriser, colour strikes are scaled
// to the text size and stay colour, collection faces are picked by index.
#include "brisa-ui/font_atlas.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "font_fixture.hpp"

namespace brisa::ui {
namespace {

using namespace testing_fonts;

struct Atlas {
  ImFontAtlas atlas;
  // Summed alpha of the glyph's texture cells, and whether any cell has colour.
  std::pair<double, bool> ink(int font, char32_t c) {
    const ImFontGlyph* g = atlas.Fonts[font]->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (g == nullptr) return {-1, false};
    double sum = 0;
    bool colour = false;
    for (int y = int(g->V0 * atlas.TexHeight); y < int(g->V1 * atlas.TexHeight); ++y)
      for (int x = int(g->U0 * atlas.TexWidth); x < int(g->U1 * atlas.TexWidth); ++x) {
        const unsigned p = atlas.TexPixelsRGBA32[y * atlas.TexWidth + x];
        sum += (p >> IM_COL32_A_SHIFT) & 0xFF;
        const unsigned r = (p >> IM_COL32_R_SHIFT) & 0xFF, gr = (p >> IM_COL32_G_SHIFT) & 0xFF;
        if (((p >> IM_COL32_A_SHIFT) & 0xFF) > 128 && r != gr) colour = true;
      }
    return {sum, colour};
  }
};

TEST(FontAtlas, WeightVariationMakesHeavierGlyphs) {
  FontData regular = font_file(INTER_VAR);
  FontData semibold = regular;
  semibold.variations = {{TAG_WGHT, 600.0f}};
  Atlas a;
  ASSERT_TRUE(build_atlas(a.atlas, {{"Body", 20, {{regular, {{'H', 'H'}}}}},
                                    {"Heading", 20, {{semibold, {{'H', 'H'}}}}}}));
  ASSERT_EQ(a.atlas.Fonts.Size, 2);
  EXPECT_STREQ(a.atlas.Fonts[1]->GetDebugName(), "Heading");
  const double light = a.ink(0, 'H').first, heavy = a.ink(1, 'H').first;
  EXPECT_GT(light, 0);
  EXPECT_GT(heavy, light * 1.15) << light << " vs " << heavy;
}

TEST(FontAtlas, CachedGlyphsAreKeptApartByVariationAndSize) {
  FontData regular = font_file(INTER_VAR);
  FontData semibold = regular;
  semibold.variations = {{TAG_WGHT, 600.0f}};
  GlyphCache cache;
  const auto build = [&](const FontData& data, float size) {
    Atlas a;
    EXPECT_TRUE(build_atlas(a.atlas, {{"Body", size, {{data, {{'H', 'H'}}}}}}, 8192, &cache));
    const ImFontGlyph* g = a.atlas.Fonts[0]->FindGlyphNoFallback('H');
    return std::make_pair(a.ink(0, 'H').first, g == nullptr ? 0.0f : g->AdvanceX);
  };
  const auto light = build(regular, 20);
  EXPECT_EQ(build(regular, 20), light);  // from the cache, the same glyph
  EXPECT_GT(build(semibold, 20).first, light.first * 1.15);
  EXPECT_GT(build(regular, 30).second, light.second * 1.3);
}

TEST(FontAtlas, ColourStrikeScaledToTextSizeAndUntinted) {
  Atlas a;
  FontData plain = font_file(SANS);
  plain.tweak.monochrome = true;
  ASSERT_TRUE(build_atlas(a.atlas, {{"Body", 16, {{plain, {{'A', 'A'}}}, {font_file(EMOJI), {{0x1F600, 0x1F600}}}}}}));
  const ImFontGlyph* g = a.atlas.Fonts[0]->FindGlyphNoFallback(0x1F600);
  ASSERT_NE(g, nullptr);
  EXPECT_GE(g->X1 - g->X0, 12.0f);
  EXPECT_LE(g->X1 - g->X0, 22.0f);
  EXPECT_GE(g->AdvanceX, 12.0f);
  EXPECT_TRUE(g->Colored);
  EXPECT_TRUE(a.ink(0, 0x1F600).second);
  EXPECT_FALSE(a.atlas.Fonts[0]->FindGlyphNoFallback('A')->Colored);
  EXPECT_FALSE(a.ink(0, 'A').second);
}

TEST(FontAtlas, FirstSourceWinsAndCollectionFacesByIndex) {
  Atlas a;
  // The Traditional Chinese face of the collection, after a face without Han.
  ASSERT_TRUE(build_atlas(a.atlas, {{"Body", 14, {{font_file(SANS), {{'A', 'B'}}},
                                                  {font_file(CJK, 3), {{'A', 'A'}, {0x4E2D, 0x4E2D}}},
                                                  {FontData{}, {{'C', 'C'}}}}}}));
  EXPECT_NE(a.atlas.Fonts[0]->FindGlyphNoFallback(0x4E2D), nullptr);
  EXPECT_NE(a.atlas.Fonts[0]->FindGlyphNoFallback('B'), nullptr);
  EXPECT_EQ(a.atlas.Fonts[0]->FindGlyphNoFallback('C'), nullptr);
  // 'A' came from DejaVu: its advance, not the CJK face's.
  Atlas only;
  ASSERT_TRUE(build_atlas(only.atlas, {{"Body", 14, {{font_file(SANS), {{'A', 'A'}}}}}}));
  EXPECT_EQ(a.atlas.Fonts[0]->FindGlyphNoFallback('A')->AdvanceX,
            only.atlas.Fonts[0]->FindGlyphNoFallback('A')->AdvanceX);
}

TEST(FontAtlas, HairlinesThatHintingWouldLoseAreDrawn) {
  // Symbola's scan lines are a fraction of a pixel tall at text sizes: fully hinted, some vanish.
  for (const float size : {12.0f, 13.0f, 14.0f}) {
    Atlas a;
    ASSERT_TRUE(build_atlas(a.atlas, {{"Body", size, {{font_file(SYMBOLA), {{0x23BA, 0x23BD}}}}}}));
    for (char32_t c = 0x23BA; c <= 0x23BD; ++c) EXPECT_GT(a.ink(0, c).first, 0) << size << " U+" << std::hex << int(c);
  }
}

TEST(FontAtlas, TooLargeForTheTextureFails) {
  Atlas a;
  EXPECT_FALSE(build_atlas(a.atlas, {{"Body", 40, {{font_file(CJK, 2), {{0x4E00, 0x4FFF}}}}}}, 256));
  EXPECT_EQ(a.atlas.Fonts.Size, 0);
  EXPECT_TRUE(build_atlas(a.atlas, {{"Body", 12, {}}}));  // no faces: a font without glyphs
  EXPECT_EQ(a.atlas.Fonts.Size, 1);
}

}  // namespace
}  // namespace brisa::ui
