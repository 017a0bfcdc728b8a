// The generated icon table: names and order, the PNGs' shape, shared dark bytes, the colours'
// contrast against every theme's panel, and the image choice.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "icons/icon_image.hpp"
#include "icons/icon_table.hpp"
#include "view/theme.hpp"

namespace penwright::icons {
namespace {

// Row order is part of the check: the first test compares these with the table index by index, so
// a new icon goes in at the same position in both. The last test of colours also relies on "x"
// being the final row.
const std::vector<std::string_view> names = {
    "arrow-left", "arrow-right", "binary",     "bookmark",    "clipboard-paste", "columns-2",       "copy",
    "file-plus",  "file-text",   "files",      "folder-open", "git-branch",      "list-ordered",    "panel-left",
    "pilcrow",    "plus",        "redo-2",     "replace",     "save",            "save-all",        "scissors",
    "search",     "settings",    "square-terminal", "text-search", "undo-2",     "wrap-text",       "x"};

// The icons that must have their own dark images. The others must have dark images byte for byte
// equal to their light ones, so a name added here changes which checks it gets in both table
// tests.
bool is_sign(std::string_view name) {
  return name == "list-ordered" || name == "pilcrow" || name == "replace" || name == "wrap-text";
}

// Four bytes per pixel, in the order red, green, blue, alpha. The pixels stay empty when the PNG
// can't be decoded.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

Decoded decode(std::span<const std::uint8_t> png) {
  Decoded d;
  int channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height, &channels, 4), stbi_image_free);
  // stb reports the channels stored in the file here, not the four requested for the output, so
  // this holds only for a PNG that itself has an alpha channel.
  EXPECT_EQ(channels, 4);
  if (pixels) d.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(d.width * d.height * 4));
  return d;
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is made
// linear first, since the weights apply to light and not to encoded bytes.
double luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const auto lin = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

// The lighter value always goes on top, so the order of arguments doesn't matter. The ratio runs
// from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The drawing's colour: that of its most opaque pixel (thin strokes at 16 pixels may have no fully
// opaque one); every other well covered pixel carries the same colour, up to the rounding of blending.
std::array<std::uint8_t, 3> drawing_colour(const Decoded& d) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < d.rgba.size(); i += 4)
    if (d.rgba[i + 3] > d.rgba[best + 3]) best = i;
  EXPECT_GT(d.rgba[best + 3], 0x80) << "nothing drawn";
  const std::array<std::uint8_t, 3> colour{d.rgba[best], d.rgba[best + 1], d.rgba[best + 2]};
  for (std::size_t i = 0; i < d.rgba.size(); i += 4) {
    // Pixels under about three quarters opacity are left out, so soft edges can't fail the
    // comparison. For the others a channel of 0x3C accepts 0x3A to 0x3E.
    if (d.rgba[i + 3] < 0xC0) continue;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.rgba[i + k], colour[k], 2) << "more than one colour";
  }
  return colour;
}

TEST(IconTable, RowsShapesAndDarkImages) {
  const std::span<const IconEntry> table = icon_table();
  // This must stop the test, since a longer table would make names[i] below read past the end.
  ASSERT_EQ(table.size(), names.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const IconEntry& e = table[i];
    SCOPED_TRACE(std::string(e.name));
    EXPECT_EQ(e.name, names[i]);
    for (const auto& [png, size] : {std::pair{e.light_1x, 16}, {e.light_2x, 32}, {e.dark_1x, 16}, {e.dark_2x, 32}}) {
      const Decoded d = decode(png);
      EXPECT_EQ(d.width, size);
      EXPECT_EQ(d.height, size);
    }
    // Contents are compared, not addresses, and both sizes must match. A sign icon therefore
    // passes as soon as one of its two dark images differs.
    const bool same = std::ranges::equal(e.light_1x, e.dark_1x) && std::ranges::equal(e.light_2x, e.dark_2x);
    EXPECT_EQ(same, !is_sign(e.name));
  }
}

TEST(IconTable, ColoursReadOnEveryPanel) {
  for (const IconEntry& e : icon_table()) {
    SCOPED_TRACE(std::string(e.name));
    for (const auto& png : {e.light_1x, e.light_2x}) {
      const auto c = drawing_colour(decode(png));
      if (is_sign(e.name)) {
        EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0x3C, 0x3C, 0x44}));
        // The loop variable doesn't say which size it is, so its address is matched with the 1x
        // image to pick the dark image of the same size.
        EXPECT_EQ(drawing_colour(decode(png.data() == e.light_1x.data() ? e.dark_1x : e.dark_2x)),
                  (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
        // Signs have a separate dark image, so their dark grey need not stand out on the dark
        // panels that the loop below includes.
        continue;
      }
      // Dark themes show the same bytes, so the one colour must read on light and dark panels alike.
      for (std::size_t t = 0; t < view::THEME_COUNT; ++t) {
        const view::Rgba p = view::THEME_PALETTES[t].panel_fill;
        // On a pure white panel 2.2 allows a luminance up to 1.05 / 2.2 - 0.05, about 0.43; on
        // pure black it needs at least 0.05 * 2.2 - 0.05 = 0.06.
        EXPECT_GE(contrast(luminance(c[0], c[1], c[2]), luminance(p.r, p.g, p.b)), 2.2) << "theme " << t;
      }
    }
  }
  EXPECT_EQ(drawing_colour(decode(icon_table().back().light_1x))[0], 0xE5);  // x is red
}

TEST(IconImage, DensityThemeAndFallback) {
  struct Case {
    std::string_view name;
    float size, ppp;
    bool dark;
    std::string_view uri;
    int pixels;
  };
  // Size times density gives the pixels needed: 16 * 1.0625 = 17 still takes the 16 pixel image,
  // while 16 * 1.25 = 20 and 24 * 1 = 24 take the 32 pixel one. "sav" shows that a mere beginning
  // of a name doesn't match and falls back to x.
  const Case cases[] = {
      {"save", 16, 1.0f, false, "bytes://penwright/icons/save.png", 16},
      {"save", 16, 1.0625f, false, "bytes://penwright/icons/save.png", 16},  // exactly 17 pixels
      {"save", 16, 1.25f, false, "bytes://penwright/icons/save@2x.png", 32},
      {"save", 24, 1.0f, false, "bytes://penwright/icons/save@2x.png", 32},
      {"save", 16, 1.0f, true, "bytes://penwright/icons/save@dark.png", 16},
      {"pilcrow", 16, 2.0f, true, "bytes://penwright/icons/pilcrow@dark@2x.png", 32},
      {"no-such-icon", 16, 1.0f, false, "bytes://penwright/icons/x.png", 16},
      {"sav", 16, 1.0f, false, "bytes://penwright/icons/x.png", 16},
  };
  for (const Case& c : cases) {
    const IconImage image = choose_icon_image(c.name, c.size, c.ppp, c.dark);
    EXPECT_EQ(image.uri, c.uri) << c.name << " " << c.ppp;
    EXPECT_EQ(decode(image.png).width, c.pixels) << c.uri;
    // The size comes back as requested, whichever image was chosen.
    EXPECT_EQ(image.size, c.size);
  }
  // The result of the search is used without a check for the end, so pass only names that are in
  // the table.
  const auto row = [](std::string_view n) {
    return *std::ranges::find(icon_table(), n, &IconEntry::name);
  };
  // Equal addresses show that the table's own bytes are handed out. For "save" the dark choice has
  // a URI of its own but points at the light image.
  EXPECT_EQ(choose_icon_image("save", 16, 1, true).png.data(), row("save").light_1x.data());
  EXPECT_EQ(choose_icon_image("pilcrow", 16, 1, true).png.data(), row("pilcrow").dark_1x.data());
  EXPECT_EQ(choose_icon_image("?", 16, 1, false).png.data(), row("x").light_1x.data());
}

}  // namespace
}  // namespace penwright::icons
