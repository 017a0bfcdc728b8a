// The layer's own atlas builder over FreeType: variation settings reach the rasteriser, colour faces
// draw in colour and bitmap strikes are scaled to the text size. Font bytes are never copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brisa-ui/font_faces.hpp"

struct ImFontAtlas;

namespace brisa::ui {

struct AtlasSource {
  FontData data;
  // Inclusive code point ranges this source offers; a code point an earlier source of the style gave
  // is not taken again.
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

struct AtlasStyle {
  std::string name;  // the atlas font's debug name
  float size = 13.0f;
  std::vector<AtlasSource> sources;  // the first one gives the metrics
};

// Rendered glyphs kept between builds of one atlas, by face, size and character.
class GlyphCache {
public:
  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;
  struct Entries;
  std::unique_ptr<Entries> entries;
};

// Replaces the atlas's fonts with one font per style, in order, and renders the texture (RGBA). False
// when the texture would exceed `max_texture` pixels a side; the atlas is then empty.
bool build_atlas(ImFontAtlas& atlas, const std::vector<AtlasStyle>& styles, int max_texture = 8192,
                 GlyphCache* cache = nullptr);

}  // namespace brisa::ui
