// A hermetic fontconfig setup: a fonts.conf naming only a fixture folder of chosen system fonts (linked)
// and its own cache folder, with the system's rules for generic families and languages.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "brisa-ui/font_faces.hpp"

namespace brisa::ui::testing_fonts {

inline const std::filesystem::path CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline const std::filesystem::path EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
inline const std::filesystem::path THAI = "/usr/share/fonts/opentype/tlwg/Loma.otf";
inline const std::filesystem::path SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::filesystem::path INTER_VAR = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
inline const std::filesystem::path INTER = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline const std::filesystem::path SYMBOLA = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Writes the fixture under `name` and returns its fonts.conf; the caller removes it.
inline std::filesystem::path write_font_fixture(const std::string& name,
                                                const std::vector<std::filesystem::path>& fonts) {
  // Per process: the cases of one suite run in parallel processes.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "fonts");
  for (const auto& font : fonts) std::filesystem::create_symlink(font, dir / "fonts" / font.filename());
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                    << "</dir><cachedir>" << (dir / "cache").string()
                                    << "</cachedir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                    << "</fontconfig>\n";
  return dir / "fonts.conf";
}

// The file's bytes as a face, read once per test program.
inline FontData font_file(const std::filesystem::path& path, std::uint32_t index = 0) {
  static std::map<std::filesystem::path, FontBytes> read;
  FontBytes& bytes = read[path];
  if (!bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes = owned_font_bytes(
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  return FontData{bytes, index, {}, {}};
}

// The lines a fontconfig tool prints.
inline std::vector<std::string> tool_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::array<char, 4096> buffer{};
  std::string line;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    line += buffer.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  pclose(pipe);
  return lines;
}

}  // namespace brisa::ui::testing_fonts
