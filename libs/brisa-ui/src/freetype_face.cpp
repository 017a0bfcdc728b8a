// Per-thread FreeType libraries and face opening.
#include "freetype_face.hpp"

#include FT_TRUETYPE_TABLES_H

namespace brisa::ui {
namespace {

// Ties one FreeType library to the life of its thread. A failed init leaves a null library, which
// open_face turns into a null handle.
struct ThreadLibrary {
  FT_Library library = nullptr;
  ThreadLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~ThreadLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

}  // namespace

FT_Library thread_freetype() {
  thread_local ThreadLibrary lib;
  return lib.library;
}

FaceHandle open_face(FT_Library library, std::span<const std::uint8_t> bytes, std::uint32_t index) {
  if (library == nullptr || bytes.empty()) return nullptr;
  FT_Face face = nullptr;
  // FreeType reads a memory face from the caller's bytes without copying them, so they must
  // outlive the returned handle.
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(index),
                         &face) != 0)
    return nullptr;
  return FaceHandle(face);
}

bool has_table(FT_Face face, std::uint32_t tag) {
  FT_ULong length = 0;
  // With a null buffer and zero length, FreeType reports only the table's size.
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

}  // namespace brisa::ui
