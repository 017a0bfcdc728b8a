// The installed fixed-width fonts that the font dialogs offer besides the built-in ones.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct MonospaceFontFile {
  std::string family;  // shown to the user
  std::filesystem::path path;
  friend bool operator==(const MonospaceFontFile&, const MonospaceFontFile&) = default;
};

// One entry per family: fontconfig's monospaced outline faces (TrueType or CFF, not colour, covering
// printable ASCII, first face of their file), the upright face nearest regular weight, ties by path.
// Files that are gone or are not regular files are left out (caches can name deleted files). Sorted
// by family, ignoring ASCII case. UI thread only: the fontconfig state is kept between calls and
// rebuilt only when its configuration or font folders changed.
std::vector<MonospaceFontFile> system_monospace_fonts();

}  // namespace platform
