// Rasterising the styles' glyphs with FreeType and packing them into Dear ImGui's atlas.
#include "brisa-ui/font_atlas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "freetype_face.hpp"

#include FT_MULTIPLE_MASTERS_H

namespace brisa::ui {
namespace {

// Rasterises the glyphs each style asks for, packs them into one RGBA texture and registers them
// with Dear ImGui's fonts. build_atlas first makes a font and a configuration per style, then
// walks the style's sources in order, so an earlier source wins a code point, then places the
// bitmaps on shelves and finally copies pixels and adds glyphs. An optional GlyphCache carries
// rendered bitmaps from one build to the next. If the texture would exceed the limit, the atlas is
// left cleared and the build returns false.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // straight RGBA as ImGui packs it (IM_COL32)
  bool colour = false;
};

// A code point on its way from the rasteriser to the texture. x0 and y0 are offsets from the pen
// position on the baseline with y growing downwards, so ink above the baseline has a negative y0.
// A zero codepoint marks a glyph that has not been filled yet.
struct Glyph {
  ImFont* font = nullptr;
  ImFontConfig* config = nullptr;
  char32_t codepoint = 0;
  float x0 = 0, y0 = 0, advance = 0;
  Bitmap bitmap;
  int x = 0, y = 0;  // place in the texture
};

// Applies the variation settings on top of the axes' defaults.
void set_variations(FT_Library library, FT_Face face, const FontData& data) {
  if (data.variations.empty() || !FT_HAS_MULTIPLE_MASTERS(face)) return;
  FT_MM_Var* mm = nullptr;
  // FreeType allocates the axis description, so each path after this call must reach
  // FT_Done_MM_Var.
  if (FT_Get_MM_Var(face, &mm) != 0) return;
  std::vector<FT_Fixed> coords(mm->num_axis);
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    // The call below takes a coordinate for each axis, so an axis without a setting gets its
    // default. Coordinates are 16.16 fixed point: a weight of 700 becomes 45875200. If a tag is
    // listed twice, the later value wins.
    coords[i] = mm->axis[i].def;
    for (const auto& [tag, value] : data.variations)
      if (mm->axis[i].tag == tag) coords[i] = static_cast<FT_Fixed>(std::lround(value * 65536.0f));
  }
  FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
  FT_Done_MM_Var(library, mm);
}

// Sets the face to `size` pixels; for a bitmap-only face selects the strike nearest above and
// returns the factor that scales it down to the size.
float set_size(FT_Face face, float size) {
  if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) {
    // As Dear ImGui sizes its fonts: ascender to descender spans the whole (integral) pixel size.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // The size is cut to whole pixels and then given in 1/64 pixel units: 17.6 becomes 17 * 64 =
    // 1088.
    request.height = static_cast<FT_Long>(static_cast<std::uint32_t>(size)) * 64;
    FT_Request_Size(face, &request);
    return 1.0f;
  }
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    const FT_Pos have = face->available_sizes[best].y_ppem, next = face->available_sizes[i].y_ppem;
    const bool have_big = have >= size * 64, next_big = next >= size * 64;
    // A strike that is big enough beats one that is not; among big ones the smaller wins, among
    // small ones the larger. With strikes of 20, 109 and 136 pixels, size 32 picks 109 and a
    // factor of about 0.29, while size 150 picks 136 and a factor above 1.
    if ((next_big && (!have_big || next < have)) || (!have_big && !next_big && next > have)) best = i;
  }
  FT_Select_Size(face, best);
  return size * 64.0f / static_cast<float>(face->available_sizes[best].y_ppem);
}

// Box-filters straight RGBA down (or nearest up) to `w` x `h`.
Bitmap scale_bitmap(const Bitmap& in, int w, int h) {
  Bitmap out{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h), in.colour};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The source columns this output pixel covers. Shrinking 10 columns to 4, x = 1 covers
      // columns 2 to 4. When enlarging, the range can come out empty, so the maximum keeps at
      // least one column.
      const int sx0 = x * in.width / w, sx1 = std::max(sx0 + 1, (x + 1) * in.width / w);
      const int sy0 = y * in.height / h, sy1 = std::max(sy0 + 1, (y + 1) * in.height / h);
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const std::uint32_t p = in.pixels[static_cast<std::size_t>(sy) * in.width + sx];
          const double pa = (p >> IM_COL32_A_SHIFT) & 0xFF;
          // Colours are weighted by alpha so that transparent pixels do not darken the edges: an
          // opaque red pixel averaged with a transparent one stays pure red at alpha 128.
          r += ((p >> IM_COL32_R_SHIFT) & 0xFF) * pa;
          g += ((p >> IM_COL32_G_SHIFT) & 0xFF) * pa;
          b += ((p >> IM_COL32_B_SHIFT) & 0xFF) * pa;
          a += pa;
        }
      const double n = static_cast<double>((sx1 - sx0) * (sy1 - sy0));
      const auto c = [&](double v) { return static_cast<unsigned>(a > 0 ? std::lround(v / a) : 0); };
      out.pixels[static_cast<std::size_t>(y) * w + x] = IM_COL32(c(r), c(g), c(b), std::lround(a / n));
    }
  return out;
}

// Rounds 1/64 pixel units up to whole pixels, towards positive infinity: 65 gives 2 and -65 gives
// -1.
long ceil_pixels(FT_Pos v) { return ((v + 63) & -64) / 64; }

// A grey bitmap can have a size and still be blank, so its bytes are scanned; in other pixel modes
// only an empty size counts as blank.
bool no_coverage(const FT_Bitmap& bm) {
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return bm.width == 0 || bm.rows == 0;
  for (unsigned y = 0; y < bm.rows; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    if (std::any_of(row, row + bm.width, [](unsigned char a) { return a != 0; })) return false;
  }
  return true;
}

// Writes to out only after loading and rendering have succeeded, so a false return leaves it
// unchanged and the caller can let a later source supply the code point.
bool render_glyph(FT_Face face, FT_UInt index, bool colour_allowed, float scale, Glyph& out) {
  FT_Int32 flags = FT_LOAD_TARGET_NORMAL;
  // A scalable face drawn without colour refuses embedded bitmaps and uses its outlines. A
  // bitmap-only face never gets that flag, as it has nothing else to load.
  if (colour_allowed && (FT_HAS_COLOR(face) || !FT_IS_SCALABLE(face)))
    flags |= FT_LOAD_COLOR;
  else if (FT_IS_SCALABLE(face))
    flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Noted before rendering, because FT_Render_Glyph turns the slot into a bitmap. An outline
  // without points, such as a space, is blank by nature and is not tried again.
  const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  // Full hinting can snap a hairline (a scan line, a thin rule) to nothing: that outline is drawn unhinted.
  if (outline && no_coverage(slot->bitmap)) {
    if (FT_Load_Glyph(face, index, flags | FT_LOAD_NO_HINTING) != 0) return false;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  }
  const FT_Bitmap& bm = slot->bitmap;
  Bitmap bitmap{static_cast<int>(bm.width), static_cast<int>(bm.rows), {}, bm.pixel_mode == FT_PIXEL_MODE_BGRA};
  bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < bitmap.width; ++x) {
      std::uint32_t p = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        const unsigned b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2], a = row[x * 4 + 3];
        // Divides the alpha back out, as the atlas holds straight colours: 64 at alpha 128 becomes
        // 127. The cap holds a channel that exceeds its alpha to 255.
        const auto un = [a](unsigned v) { return a == 0 ? 0u : std::min(255u, v * 255u / a); };  // premultiplied
        p = IM_COL32(un(r), un(g), un(b), a);
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        p = IM_COL32(255, 255, 255, row[x]);
      } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One bit per pixel, highest bit first: x = 10 tests 0x20 in row[1].
        p = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? IM_COL32_WHITE : 0;
      }
      bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = p;
    }
  }
  out.x0 = static_cast<float>(slot->bitmap_left) * scale;
  // FreeType measures the top upwards from the baseline while Dear ImGui's y grows downwards,
  // hence the sign.
  out.y0 = -static_cast<float>(slot->bitmap_top) * scale;
  // At the face's own size the advance is rounded up to a whole pixel; a scaled strike keeps its
  // fraction.
  out.advance = scale == 1.0f ? static_cast<float>(ceil_pixels(slot->advance.x))
                              : static_cast<float>(slot->advance.x) / 64.0f * scale;
  if (scale != 1.0f && bitmap.width > 0 && bitmap.height > 0)
    bitmap = scale_bitmap(bitmap, std::max(1, static_cast<int>(std::lround(bitmap.width * scale))),
                          std::max(1, static_cast<int>(std::lround(bitmap.height * scale))));
  out.bitmap = std::move(bitmap);
  return true;
}

// Joins the raw bytes of whatever changes the rendered result. The face is identified by the
// address of its bytes, so those must stay in place while a cache is in use. The variable-length
// variations come last, after fields of fixed width, so two different settings cannot run together
// into the same key.
std::string glyph_key(const FontData& data, float size, char32_t c) {
  std::string key(reinterpret_cast<const char*>(&c), sizeof c);
  const void* bytes = data.bytes ? data.bytes->bytes.data() : nullptr;
  key.append(reinterpret_cast<const char*>(&bytes), sizeof bytes);
  key.append(reinterpret_cast<const char*>(&data.index), sizeof data.index);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.push_back(data.tweak.monochrome == true ? 'm' : 'c');
  for (const auto& [tag, value] : data.variations) {
    key.append(reinterpret_cast<const char*>(&tag), sizeof tag);
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  return key;
}

// Fills rows from left to right, each as high as its tallest item. At width 512 with x at 500, an
// item 20 wide starts a new row below the current one.
struct Shelf {
  int width;
  int x = 0, y = 0, row = 0;
  void place(int w, int h, int& px, int& py) {
    if (x + w > width) {
      x = 0;
      y += row;
      row = 0;
    }
    px = x;
    py = y;
    x += w;
    row = std::max(row, h);
  }
  int height() const { return y + row; }
};

}  // namespace

struct GlyphCache::Entries {
  std::unordered_map<std::string, Glyph> glyphs;  // font and config unset
};

GlyphCache::GlyphCache() : entries(std::make_unique<Entries>()) {}
GlyphCache::~GlyphCache() = default;

// Font i and configuration i belong to styles[i]. A null cache renders each glyph anew.
bool build_atlas(ImFontAtlas& atlas, const std::vector<AtlasStyle>& styles, int max_texture, GlyphCache* cache) {
  atlas.Clear();
  // The configurations point at the styles' bytes, which the atlas neither owns nor copies.
  for (const AtlasStyle& style : styles) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.SizePixels = style.size;
    std::snprintf(config.Name, sizeof config.Name, "%s", style.name.c_str());
    atlas.ConfigData.push_back(config);
    atlas.Fonts.push_back(IM_NEW(ImFont));
  }
  ImFontAtlasBuildInit(&atlas);
  FT_Library library = thread_freetype();
  std::vector<Glyph> glyphs;
  for (std::size_t s = 0; s < styles.size(); ++s) {
    ImFont* font = atlas.Fonts[static_cast<int>(s)];
    // Pointers into ConfigData are taken only now that the loop above has added all entries, since
    // growing the vector would move them.
    ImFontConfig* config = &atlas.ConfigData[static_cast<int>(s)];
    config->DstFont = font;
    std::unordered_set<char32_t> taken;
    bool first = true;
    for (const AtlasSource& source : styles[s].sources) {
      const std::span<const std::uint8_t> bytes =
          source.data.bytes ? source.data.bytes->bytes : std::span<const std::uint8_t>();
      FaceHandle face = open_face(library, bytes, source.data.index);
      // A source that does not open is passed over, and the next one that does sets the style's
      // metrics.
      if (!face) continue;
      set_variations(library, face.get(), source.data);
      const float scale = set_size(face.get(), styles[s].size);
      if (first) {
        // The configuration names its first face (not owned, never copied).
        config->FontData = const_cast<std::uint8_t*>(bytes.data());
        config->FontDataSize = static_cast<int>(bytes.size());
        config->FontNo = static_cast<int>(source.data.index);
        const FT_Size_Metrics& m = face->size->metrics;
        // The first usable face fixes ascent and descent for the whole style; glyphs from later
        // faces sit on the same baseline.
        if (scale == 1.0f)
          ImFontAtlasBuildSetupFont(&atlas, font, config, static_cast<float>(ceil_pixels(m.ascender)),
                                    static_cast<float>(ceil_pixels(m.descender)));
        else
          ImFontAtlasBuildSetupFont(&atlas, font, config, std::round(static_cast<float>(m.ascender) / 64.0f * scale),
                                    std::round(static_cast<float>(m.descender) / 64.0f * scale));
        first = false;
      }
      // An unset tweak still allows colour; only an explicit true turns it off.
      const bool colour = source.data.tweak.monochrome != true;
      for (const auto& [lo, hi] : source.ranges)
        for (char32_t c = lo; c <= hi && c <= IM_UNICODE_CODEPOINT_MAX; ++c) {
          // Marked only once a glyph has been obtained, so a code point whose rendering fails here
          // can still come from a later source.
          if (taken.contains(c)) continue;
          const FT_UInt index = FT_Get_Char_Index(face.get(), c);
          if (index == 0) continue;
          Glyph glyph;
          std::string key;
          if (cache != nullptr) {
            key = glyph_key(source.data, styles[s].size, c);
            if (auto it = cache->entries->glyphs.find(key); it != cache->entries->glyphs.end()) glyph = it->second;
          }
          if (glyph.codepoint == 0) {
            if (!render_glyph(face.get(), index, colour, scale, glyph)) continue;
            glyph.codepoint = c;
            // Stored before font and config are set, because those pointers belong to this atlas
            // alone.
            if (cache != nullptr) cache->entries->glyphs.emplace(std::move(key), glyph);
          }
          glyph.font = font;
          glyph.config = config;
          taken.insert(c);
          glyphs.push_back(std::move(glyph));
        }
    }
    // With no usable face the line is split 80 to 20: size 20 gives an ascent of 16 and a descent
    // of -4.
    if (first) ImFontAtlasBuildSetupFont(&atlas, font, config, std::round(styles[s].size * 0.8f),
                                         -std::round(styles[s].size * 0.2f));
  }

  // Glyphs no longer drawn leave the cache once it holds twice what the atlas does.
  if (cache != nullptr && cache->entries->glyphs.size() > 2 * glyphs.size() + 1024) cache->entries->glyphs.clear();

  // Shelf packing, tallest first; the width grows until the height fits.
  const int pad = atlas.TexGlyphPadding;
  std::vector<std::size_t> order(glyphs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return glyphs[a].bitmap.height > glyphs[b].bitmap.height; });
  double area = 0;
  for (const Glyph& g : glyphs) area += double(g.bitmap.width + pad) * (g.bitmap.height + pad);
  // The 1.3 leaves room for gaps on the shelves. A padded area of 1000000 needs 1300000, which
  // 1024 squared falls short of, so the width becomes 2048.
  int width = 512;
  while (width < max_texture && double(width) * width < area * 1.3) width *= 2;
  Shelf shelf{width};
  // Dear ImGui's own rectangles share the shelves and need their positions before
  // ImFontAtlasBuildFinish draws into them.
  for (int i = 0; i < atlas.CustomRects.Size; ++i) {
    ImFontAtlasCustomRect& r = atlas.CustomRects[i];
    int x = 0, y = 0;
    shelf.place(r.Width + pad, r.Height + pad, x, y);
    r.X = static_cast<unsigned short>(x);
    r.Y = static_cast<unsigned short>(y);
  }
  for (std::size_t i : order) {
    Glyph& g = glyphs[i];
    // Blank glyphs take no room but are still added below, since their advance matters.
    if (g.bitmap.width == 0 || g.bitmap.height == 0) continue;
    shelf.place(g.bitmap.width + pad, g.bitmap.height + pad, g.x, g.y);
  }
  const int height = ImUpperPowerOfTwo(std::max(1, shelf.height()));
  // Tested after rounding, as both sides can jump past a limit that is not a power of two: with
  // 3000, the width can go from 2048 to 4096.
  if (width > max_texture || height > max_texture) {
    atlas.Clear();
    return false;
  }
  atlas.TexWidth = width;
  atlas.TexHeight = height;
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  // Allocated with Dear ImGui's allocator because the atlas frees it. Zeroing leaves the padding
  // transparent.
  atlas.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(static_cast<std::size_t>(width) * height * 4));
  std::memset(atlas.TexPixelsRGBA32, 0, static_cast<std::size_t>(width) * height * 4);
  atlas.TexPixelsUseColors = true;

  for (const Glyph& g : glyphs) {
    const Bitmap& b = g.bitmap;
    for (int y = 0; y < b.height; ++y)
      std::memcpy(atlas.TexPixelsRGBA32 + static_cast<std::size_t>(g.y + y) * width + g.x,
                  b.pixels.data() + static_cast<std::size_t>(y) * b.width, static_cast<std::size_t>(b.width) * 4);
    // Moves y from the baseline to the top of the line: with an ascent of 16, a y0 of -12 becomes
    // 4.
    const float off_y = std::round(g.font->Ascent);
    const float x0 = g.x0, y0 = g.y0 + off_y;
    g.font->AddGlyph(g.config, static_cast<ImWchar>(g.codepoint), x0, y0, x0 + static_cast<float>(b.width),
                     y0 + static_cast<float>(b.height), static_cast<float>(g.x) / width,
                     static_cast<float>(g.y) / height, static_cast<float>(g.x + b.width) / width,
                     static_cast<float>(g.y + b.height) / height, g.advance);
    // The flag makes Dear ImGui draw the texture's own colours instead of tinting them; it must
    // follow AddGlyph directly, as it marks the last glyph.
    if (b.colour) g.font->Glyphs.back().Colored = 1;
  }
  // Dear ImGui needs a glyph in every font: a style without faces gets an empty space.
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.Fonts[i]->Glyphs.empty())
      atlas.Fonts[i]->AddGlyph(&atlas.ConfigData[i], ' ', 0, 0, 0, 0, 0, 0, 0, 0, atlas.ConfigData[i].SizePixels / 4);
  // Comes last because it writes into the allocated texture and builds the fonts' lookup tables
  // from the added glyphs.
  ImFontAtlasBuildFinish(&atlas);
  return true;
}

}  // namespace brisa::ui
