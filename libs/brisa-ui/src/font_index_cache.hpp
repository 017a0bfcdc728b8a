// What the index keeps between lookups: mapped font files and their opened faces, the sorted
// candidates of each query, and each font's number within its family. Used under the index's lock.
#pragma once

#include <fontconfig/fontconfig.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "brisa-ui/font_faces.hpp"
#include "freetype_face.hpp"

namespace brisa::ui {

struct FontIndexCache {
  FontIndexCache();
  FontIndexCache(const FontIndexCache&) = delete;
  FontIndexCache& operator=(const FontIndexCache&) = delete;
  ~FontIndexCache();

  FT_Library library = nullptr;
  std::unordered_map<std::string, FontBytes> files;  // mapped once, shared by path; null when unreadable
  std::map<std::pair<std::string, std::uint32_t>, FaceHandle> faces;  // null when it does not parse
  std::unordered_map<std::string, FcFontSet*> sorted;                  // by family list and language
  std::map<std::pair<std::string, int>, int> family_numbers;           // by file and face index
  bool numbered = false;
};

}  // namespace brisa::ui
