// FreeType faces opened over shared font bytes, with one library per thread (FreeType libraries are
// not shared between threads).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <span>

namespace brisa::ui {

FT_Library thread_freetype();

struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Null when the bytes do not parse as a font with that face index.
FaceHandle open_face(FT_Library library, std::span<const std::uint8_t> bytes, std::uint32_t index);

// Whether the font has the table.
bool has_table(FT_Face face, std::uint32_t tag);

}  // namespace brisa::ui
