/*
 * Checks that images are decoded and turned into textures once per URI, and that each texture is
 * given back. The tests encode small PNGs in memory and pass them to the service, whose texture
 * hooks are replaced by a recorder that hands out made-up ids and notes what was made and
 * destroyed. No graphics device is needed.
 */
#include "brisa-ui/images.hpp"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <vector>

namespace brisa::ui {
namespace {

std::vector<std::uint8_t> png_of(int w, int h, std::uint8_t fill) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4), fill);
  std::vector<std::uint8_t> out;
  // stb hands the encoded bytes to a callback, which appends them so that output arriving in
  // several pieces is kept whole.
  stbi_write_png_to_func([](void* ctx, void* data, int size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    static_cast<std::vector<std::uint8_t>*>(ctx)->insert(static_cast<std::vector<std::uint8_t>*>(ctx)->end(), bytes, bytes + size);
  }, &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

// The hooks keep a pointer to this object and run again when the service is destroyed, so a
// Recorder must be declared before the service that uses it.
struct Recorder {
  std::vector<std::pair<int, int>> made;
  std::vector<void*> destroyed;
  TextureHooks hooks() {
    return {[this](const RgbaPixels& p) {
              EXPECT_EQ(p.bytes.size(), static_cast<std::size_t>(p.width * p.height * 4));
              made.emplace_back(p.width, p.height);
              // The size is read after the entry is added, so ids start at 1 and never look like
              // the null id of a failed image.
              return reinterpret_cast<void*>(made.size());
            },
            [this](void* id) { destroyed.push_back(id); }};
  }
};

TEST(ImageService, DecodesEachUriOnceAndKeepsFailures) {
  Recorder rec;
  const std::vector<std::uint8_t> small = png_of(16, 16, 0x80), big = png_of(32, 32, 0x40);
  {
    // The inner block ends the service's life before the check on destroyed textures below.
    ImageService images;
    images.set_texture_hooks(rec.hooks());
    const Texture& a = images.load("bytes://t/a.png", small);
    EXPECT_EQ(a.width, 16);
    EXPECT_NE(a.id, nullptr);
    EXPECT_EQ(images.load("bytes://t/a.png", big).id, a.id);  // the URI, not the bytes, is the key
    EXPECT_EQ(images.load("bytes://t/b.png", big).width, 32);
    const std::vector<std::uint8_t> junk{1, 2, 3};
    EXPECT_EQ(images.load("bytes://t/bad.png", junk).id, nullptr);
    EXPECT_EQ(images.load("bytes://t/bad.png", junk).id, nullptr);
    // Five loads but three decodes: a, b and the bad one. The failure is remembered like a
    // success, so broken bytes are not tried again.
    EXPECT_EQ(images.decode_count(), 3u);
    EXPECT_EQ(rec.made, (std::vector<std::pair<int, int>>{{16, 16}, {32, 32}}));
  }
  EXPECT_EQ(rec.destroyed.size(), 2u);  // released with the window
}

TEST(ImageService, NewHooksReleaseOldTextures) {
  Recorder first, second;
  const std::vector<std::uint8_t> png = png_of(4, 4, 0xFF);
  ImageService images;
  images.set_texture_hooks(first.hooks());
  (void)images.load("u", png);
  images.set_texture_hooks(second.hooks());
  // The old textures go back through the hooks that made them, and the next load of the same URI
  // makes a new one through the new hooks.
  EXPECT_EQ(first.destroyed.size(), 1u);
  (void)images.load("u", png);
  EXPECT_EQ(second.made.size(), 1u);
}

}  // namespace
}  // namespace brisa::ui
