/*
 * Decodes image bytes to four-channel pixels and keeps one texture per URI, failed decodes
 * included. A later load of the same URI returns the stored entry, whatever bytes come with it.
 * New hooks take over only after the old destroy hook has released the held textures.
 */
#include "brisa-ui/images.hpp"

#include <stb/stb_image.h>

namespace brisa::ui {

ImageService::~ImageService() { release(); }

void ImageService::release() {
  if (hooks_.destroy)
    for (auto& [uri, texture] : textures_)
      if (texture.id != nullptr) hooks_.destroy(texture.id);
  textures_.clear();
}

void ImageService::set_texture_hooks(TextureHooks hooks) {
  release();
  hooks_ = std::move(hooks);
}

const Texture& ImageService::load(std::string_view uri, std::span<const std::uint8_t> png) {
  if (const auto it = textures_.find(uri); it != textures_.end()) return it->second;
  ++decodes_;
  Texture texture;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &texture.width, &texture.height,
                                          &channels, 4);
  if (pixels != nullptr) {
    const std::size_t size = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
    // The hook must use the pixels before it returns, as they are freed next.
    if (hooks_.create) texture.id = hooks_.create(RgbaPixels{texture.width, texture.height, {pixels, size}});
    stbi_image_free(pixels);
  }
  return textures_.emplace(std::string(uri), texture).first->second;
}

}  // namespace brisa::ui
