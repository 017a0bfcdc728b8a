// The font file check, the embedded Inter faces and the program's font set.
#include "view/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include "platform/testing/support.hpp"

namespace penwright::view {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

// A head with NUL bytes has to come in as std::string(literal, length), because a plain literal
// would end at its first NUL. resize also cuts a head that is longer than size.
std::string padded(std::string head, std::size_t size) {
  head.resize(size, '\0');
  return head;
}

// Each head is judged twice, in memory by check_font_magic and from disk by read_font_file, and
// both must give the same verdict and the same error text.
TEST(FontMagic, TableOfHeads) {
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  // The first two rows differ only in length and fix the shortest accepted input: the same four
  // leading bytes pass at 12 bytes and fail at 11.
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
    // This stops the test at the first mismatch, so the branches below run only when the verdict
    // was the expected one.
    ASSERT_EQ(read.has_value(), c.accepted) << c.what;
    if (read) {
      // Building the string from iterators keeps embedded NULs, so the whole content is compared
      // and not just the part before the first zero byte.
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
  // The system text is searched for rather than compared whole, so the message may hold more
  // around it.
  EXPECT_NE(missing.error().find(std::strerror(ENOENT)), std::string::npos) << missing.error();

  // On Linux a directory can be opened for reading and fails only at the first read, with EISDIR,
  // so this covers a failure after a successful open.
  auto folder = read_font_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find(std::strerror(EISDIR)), std::string::npos) << folder.error();
}

TEST(EmbeddedInter, BytesAreTheInstalledFiles) {
  const std::pair<std::span<const std::uint8_t>, const char*> faces[] = {
      {inter_regular_otf(), PENWRIGHT_INTER_DIR "/Inter-Regular.otf"},
      {inter_semibold_otf(), PENWRIGHT_INTER_DIR "/Inter-SemiBold.otf"},
      {inter_italic_otf(), PENWRIGHT_INTER_DIR "/Inter-Italic.otf"},
  };
  for (const auto& [embedded, path] : faces) {
    auto file = read_font_file(path);
    ASSERT_TRUE(file) << path << ": " << file.error();
    // The sizes must match before std::equal runs: it takes its length from the embedded bytes
    // alone and would read past the end of a shorter file.
    ASSERT_EQ(embedded.size(), (*file)->size()) << path;
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), (*file)->begin())) << path;
    EXPECT_TRUE(check_font_magic(embedded)) << path;
  }
  // Distinct sizes show two different faces, which the loop above could not tell if both installed
  // files held the same bytes.
  EXPECT_NE(inter_regular_otf().size(), inter_semibold_otf().size());
}

TEST(ProgramFontSet, FacesStylesAndLocale) {
  using brisa::ui::ToolkitFamily;
  // These three bytes are no font, yet the set must take them: program_font_set leaves checking to
  // whoever loaded the file.
  auto user = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  const brisa::ui::FontSet set = program_font_set(user);
  EXPECT_EQ(set.locale, "en");
  // The user's face comes first and moves the three Inter faces to indices 1 to 3; in the bare set
  // below Inter is at 0. The count is asserted because the lines below index the vector.
  ASSERT_EQ(set.faces.size(), 4u);
  EXPECT_EQ(set.faces[0].name, "Editor Mono");
  EXPECT_EQ(set.faces[0].families, std::vector<ToolkitFamily>{ToolkitFamily::monospace()});
  EXPECT_EQ(set.faces[0].data.bytes->bytes.data(), user->data());  // shared, not copied
  EXPECT_EQ(set.faces[1].name, "Inter");
  // The same address means that the face refers to the embedded bytes directly, without a copy.
  EXPECT_EQ(set.faces[1].data.bytes->bytes.data(), inter_regular_otf().data());
  EXPECT_EQ(set.faces[2].name, "Inter SemiBold");
  EXPECT_EQ(set.faces[2].families, std::vector<ToolkitFamily>{ToolkitFamily::named("semibold")});
  EXPECT_EQ(set.faces[3].name, "Inter Italic");
  EXPECT_EQ(set.faces[3].families, std::vector<ToolkitFamily>{ToolkitFamily::named("italic")});
  ASSERT_EQ(set.styles.size(), 1u);
  EXPECT_EQ(set.styles[0].family, ToolkitFamily::named("semibold"));
  EXPECT_EQ(set.styles[0].weight, 600);

  // Without a user file: three faces, the same style.
  const brisa::ui::FontSet bare = program_font_set(nullptr);
  ASSERT_EQ(bare.faces.size(), 3u);
  EXPECT_EQ(bare.faces[0].name, "Inter");
  EXPECT_EQ(bare.styles.size(), 1u);

  // Resolved against toolkit defaults: proportional "Inter", semibold "Inter SemiBold", monospace the
  // defaults (or "Editor Mono"), the defaults held back for on-demand use.
  brisa::ui::FontDefinitions defaults;
  // The default faces carry no data because this part of the test compares only face names and
  // weights; nothing is rasterised.
  defaults.faces.add("Sans", brisa::ui::FontData{});
  defaults.faces.add("Mono", brisa::ui::FontData{});
  defaults.families = {{ToolkitFamily::proportional(), {"Sans"}}, {ToolkitFamily::monospace(), {"Mono"}}};
  // The lookup result is dereferenced unchecked, so this may be used only for families the map is
  // expected to have, even if their list is empty.
  const auto names = [](const brisa::ui::FamilyMap& m, const ToolkitFamily& f) { return *brisa::ui::family_list(m, f); };
  using Names = std::vector<std::string>;
  const brisa::ui::ResolvedFonts r = brisa::ui::select_installed_fonts(bare, defaults);
  EXPECT_EQ(names(r.families, ToolkitFamily::proportional()), Names{"Inter"});
  EXPECT_EQ(names(r.families, ToolkitFamily::named("semibold")), Names{"Inter SemiBold"});
  EXPECT_EQ(names(r.families, ToolkitFamily::named("italic")), Names{"Inter Italic"});
  EXPECT_EQ(names(r.families, ToolkitFamily::monospace()), Names{"Mono"});
  EXPECT_EQ(names(r.on_demand_families, ToolkitFamily::proportional()), Names{"Sans"});
  // The defaults define no semibold family, so its on-demand list is the proportional one, "Sans".
  EXPECT_EQ(names(r.on_demand_families, ToolkitFamily::named("semibold")), Names{"Sans"});
  // Without a user face "Mono" is already the installed monospace face, so nothing is left to hold
  // back. With one, "Editor Mono" takes its place and "Mono" moves to the on-demand list.
  EXPECT_EQ(names(r.on_demand_families, ToolkitFamily::monospace()), Names{});
  const brisa::ui::ResolvedFonts with = brisa::ui::select_installed_fonts(set, defaults);
  EXPECT_EQ(names(with.families, ToolkitFamily::monospace()), Names{"Editor Mono"});
  EXPECT_EQ(names(with.on_demand_families, ToolkitFamily::monospace()), Names{"Mono"});
  // The style's weight of 600 must survive the resolving as a pair of family and weight.
  const std::pair<ToolkitFamily, std::uint16_t> semibold{ToolkitFamily::named("semibold"), 600};
  EXPECT_NE(std::ranges::find(with.weights, semibold), with.weights.end());
}

}  // namespace
}  // namespace penwright::view
