// Images by URI: each PNG is decoded once and its texture kept for the window's life. Textures come
// from hooks the window shell sets for its renderer, apart from the font atlas, so rebuilding the
// atlas (every zoom) leaves them alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace brisa::ui {

// Straight-alpha RGBA rows, top to bottom.
struct RgbaPixels {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> bytes;  // width * height * 4
};

struct TextureHooks {
  // Gives the renderer's texture for the pixels as Dear ImGui's texture id; null when it failed.
  std::function<void*(const RgbaPixels&)> create;
  std::function<void(void*)> destroy;
};

struct Texture {
  void* id = nullptr;  // null: the image could not be decoded or uploaded
  int width = 0;
  int height = 0;
};

class ImageService {
public:
  ImageService() = default;
  ~ImageService();
  ImageService(const ImageService&) = delete;
  ImageService& operator=(const ImageService&) = delete;

  // Textures made before are released through the old hooks.
  void set_texture_hooks(TextureHooks hooks);
  // The texture of `uri`, decoding `png` on the first request only; a failed decode is remembered too.
  const Texture& load(std::string_view uri, std::span<const std::uint8_t> png);
  std::size_t decode_count() const { return decodes_; }

private:
  void release();

  TextureHooks hooks_;
  std::map<std::string, Texture, std::less<>> textures_;
  std::size_t decodes_ = 0;
};

}  // namespace brisa::ui
