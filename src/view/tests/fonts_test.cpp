// The font file check, the embedded Inter faces and the program's font set.
#include "view/fonts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/testing/support.hpp"

namespace penwright::view {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

std::string padded(std::string head, std::size_t size) {
  head.resize(size, '\0');
  return head;
}

TEST(FontMagic, TableOfHeads) {
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"TrueType, 12 bytes", padded(std::string("\x00\x01\x00\x00", 4), 12), true},
      {"TrueType, 11 bytes", padded(std::string("\x00\x01\x00\x00", 4), 11), false},
      {"OpenType CFF", padded("OTTO", 64), true},
      {"Apple TrueType", padded("true", 64), true},
      {"collection", padded("ttcf", 64), true},
      {"WOFF", padded("wOFF", 64), false},
      {"WOFF2", padded("wOF2", 64), false},
      {"version 1.1", padded(std::string("\x00\x01\x00\x01", 4), 64), false},
      {"text", "just some words, not a font", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    auto result = check_font_magic({data, c.bytes.size()});
    EXPECT_EQ(result.has_value(), c.accepted) << c.what;
    if (!result) {
      EXPECT_EQ(result.error(), "not a TrueType or OpenType font") << c.what;
    }

    TempDir dir;
    write_text(dir / "face.ttf", c.bytes);
    auto read = read_font_file(dir / "face.ttf");
    ASSERT_EQ(read.has_value(), c.accepted) << c.what;
    if (read) {
      EXPECT_EQ(std::string((*read)->begin(), (*read)->end()), c.bytes) << c.what;
    } else {
      EXPECT_EQ(read.error(), "not a TrueType or OpenType font") << c.what;
    }
  }
}

TEST(FontMagic, ReadFailureGivesTheSystemText) {
  TempDir dir;
  auto missing = read_font_file(dir / "absent.ttf");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find(std::strerror(ENOENT)), std::string::npos) << missing.error();

  auto folder = read_font_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find(std::strerror(EISDIR)), std::string::npos) << folder.error();
}

TEST(EmbeddedInter, BytesAreTheInstalledFiles) {
  const std::pair<std::span<const std::uint8_t>, const char*> faces[] = {
      {inter_regular_otf(), PENWRIGHT_INTER_DIR "/Inter-Regular.otf"},
      {inter_semibold_otf(), PENWRIGHT_INTER_DIR "/Inter-SemiBold.otf"},
  };
  for (const auto& [embedded, path] : faces) {
    auto file = read_font_file(path);
    ASSERT_TRUE(file) << path << ": " << file.error();
    ASSERT_EQ(embedded.size(), (*file)->size()) << path;
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), (*file)->begin())) << path;
    EXPECT_TRUE(check_font_magic(embedded)) << path;
  }
  EXPECT_NE(inter_regular_otf().size(), inter_semibold_otf().size());
}

TEST(ProgramFontSet, FamiliesFacesAndAttributes) {
  auto user = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  auto mono = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{4, 5});

  const FontSet set = program_font_set(user, mono);
  EXPECT_EQ(set.language, "en");
  ASSERT_NE(set.family("monospace"), nullptr);
  EXPECT_EQ(set.family("monospace")->faces, (std::vector<std::string>{"Editor Mono", "DejaVu Sans Mono"}));
  EXPECT_EQ(set.family("proportional")->faces, std::vector<std::string>{"Inter"});
  EXPECT_EQ(set.family("semibold")->faces, std::vector<std::string>{"Inter SemiBold"});
  EXPECT_EQ(set.attributes, (std::vector<FamilyAttribute>{{"semibold", 600, false}}));
  EXPECT_EQ(set.face("Editor Mono")->bytes.data(), user->data());
  EXPECT_EQ(set.face("Inter")->bytes.data(), inter_regular_otf().data());
  EXPECT_EQ(set.face("Inter SemiBold")->bytes.data(), inter_semibold_otf().data());

  // Without a user file nor the default face the monospace family is empty, and semibold stays.
  const FontSet bare = select_installed_fonts(program_font_set(nullptr, nullptr));
  EXPECT_EQ(bare.face("Editor Mono"), nullptr);
  EXPECT_TRUE(bare.family("monospace") == nullptr || bare.family("monospace")->faces.empty());
  EXPECT_EQ(bare.family("semibold")->faces, std::vector<std::string>{"Inter SemiBold"});
}

}  // namespace
}  // namespace penwright::view
