// install_fonts on a headless Dear ImGui context: the atlas fonts per text style, user files and errors.
#include "view/fonts_ui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "brisa-ui/font_install.hpp"
#include "brisa-ui/headless.hpp"
#include "platform/testing/support.hpp"

namespace penwright::view {
namespace {

using platform::testing::TempDir;
using platform::testing::write_text;

// This face is proportional while the default monospace face is not, so is_monospaced tells which
// of the two is installed.
constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ASSERT macros need a void function, so a failed read is recorded with EXPECT and the caller goes
// on with an empty string.
std::string file_bytes(const char* path) {
  auto bytes = read_font_file(path);
  EXPECT_TRUE(bytes) << path;
  return bytes ? std::string((*bytes)->begin(), (*bytes)->end()) : std::string();
}

// A missing glyph gives -1, which no real advance does. The lookup without fallback matters:
// otherwise the replacement glyph's width would pass for the character's own.
float advance(ImFont* font, ImWchar c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
  return glyph == nullptr ? -1.0f : glyph->AdvanceX;
}

// Whether the font's first face is these bytes.
bool holds(ImFont* font, std::span<const std::uint8_t> bytes) {
  // ConfigData points to the first of the font's configs; faces merged in later follow it and are
  // not looked at.
  const ImFontConfig& config = *font->ConfigData;
  // The size is compared first, so that memcmp never reads past the shorter buffer.
  return config.FontDataSize == static_cast<int>(bytes.size()) &&
         std::memcmp(config.FontData, bytes.data(), bytes.size()) == 0;
}

// Draws each text in its font; new windows show from their second frame, so two frames.
int draw_texts(brisa::ui::HeadlessDriver& driver, const std::vector<std::pair<ImFont*, const char*>>& texts) {
  // The vertex count is read after the second frame, when the window is visible; after the first
  // it could be zero even with good fonts.
  for (int frame = 0; frame < 2; ++frame)
    driver.frame({}, [&](brisa::ui::Ui&) {
      ImGui::Begin("texts");
      for (const auto& [font, text] : texts) {
        ImGui::PushFont(font);
        ImGui::TextUnformatted(text);
        ImGui::PopFont();
      }
      ImGui::End();
    });
  return driver.vertex_count();
}

// Two missing glyphs would compare equal at -1, so the width must also be positive.
bool is_monospaced(ImFont* font) { return advance(font, 'M') == advance(font, 'i') && advance(font, 'M') > 0; }

// Font files store numbers with the high byte first: 00 00 01 0C reads as 268. The cast to an
// unsigned byte keeps a char of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// The shifts run 24, 16, 8, 0, the reverse of be32, so 284 is written as 00 00 01 1C.
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A one-font TrueType collection around `ttf`: a 16-byte "ttcf" header, then the font with its table
// offsets moved by 16, since collection offsets count from the start of the file.
std::string collection_of(std::string ttf) {
  // Bytes 4 and 5 hold the table count. The 16-byte table records start at byte 12 with the offset
  // 8 bytes in, so the offsets changed are at 20, 36, 52 and so on. A table at 268 moves to 284.
  // The input needs a complete table directory, as no index is checked.
  const std::uint32_t tables = static_cast<std::uint8_t>(ttf[4]) << 8 | static_cast<std::uint8_t>(ttf[5]);
  for (std::uint32_t i = 0; i < tables; ++i) put_be32(ttf, 12 + 16 * i + 8, be32(ttf, 12 + 16 * i + 8) + 16);
  // The explicit length keeps the NULs in the literal. Its last four bytes are the offset of the
  // only font, 0x10, which is the header's own size.
  std::string head("ttcf\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x10", 16);
  return head + ttf;
}

// The fixture creates no ImGui context itself: context() and atlas() use the current one, so the
// driver has to exist before either is called.
class InstallFonts : public ::testing::Test {
protected:
  ImGuiContext& context() { return *ImGui::GetCurrentContext(); }
  ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }
  brisa::ui::HeadlessDriver driver;
  TempDir dir;
};

TEST_F(InstallFonts, DefaultSetHasEveryTextStyle) {
  install_default_fonts(context());
  EXPECT_TRUE(apply_pending_fonts(context())) << "the renderer must upload the new atlas";
  // A rebuild is reported once; a second call with nothing new must return false, or the renderer
  // would upload the atlas again for nothing.
  EXPECT_FALSE(apply_pending_fonts(context()));

  // The sizes can be compared exactly, since whole and half numbers have exact float values.
  const std::pair<ImFont*, float> styles[] = {
      {fonts::proportional(), 13.0f}, {fonts::small(), 10.5f},   {fonts::semibold(), 15.0f},
      {fonts::monospace(), 12.0f},    {fonts::caption(), 11.0f}, {fonts::caption_strong(), 11.0f},
      {fonts::note(), 11.5f},         {fonts::title(), 20.0f},   {fonts::monospace_body(), 13.0f},
      {fonts::italic(), 13.0f}};
  for (const auto& [font, size] : styles) {
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontSize, size) << font->GetDebugName();
  }
  // Text drawn with no font pushed therefore uses the proportional style.
  EXPECT_EQ(ImGui::GetIO().FontDefault, fonts::proportional());
  EXPECT_TRUE(holds(fonts::proportional(), inter_regular_otf()));
  EXPECT_TRUE(holds(fonts::semibold(), inter_semibold_otf()));
  EXPECT_TRUE(holds(fonts::title(), inter_semibold_otf()));
  EXPECT_TRUE(holds(fonts::italic(), inter_italic_otf()));
  EXPECT_TRUE(holds(fonts::note(), inter_regular_otf()));
  EXPECT_FALSE(is_monospaced(fonts::proportional()));
  // DejaVu Sans Mono, not the toolkit's ASCII-only font: monospaced, with Greek and arrows.
  EXPECT_TRUE(is_monospaced(fonts::monospace()));
  EXPECT_TRUE(is_monospaced(fonts::monospace_body()));
  EXPECT_GT(advance(fonts::monospace(), U'λ'), 0);
  EXPECT_GT(advance(fonts::monospace(), U'→'), 0);

  EXPECT_GT(draw_texts(driver, {{fonts::semibold(), "Heading"}, {fonts::monospace(), "int x = 0;"}}), 0);
}

// Scaled glyphs lose thin strokes, so the editor's face is rasterised at the size it is drawn at.
TEST_F(InstallFonts, TheEditorFaceFollowsTheEditorFontSize) {
  install_default_fonts(context());
  apply_pending_fonts(context());
  ASSERT_NE(fonts::editor(), nullptr);
  // The new size must show up in a rebuilt atlas font, not in a scale applied while drawing. The
  // monospace style keeps its 12 while the editor goes to 21, so the two are separate atlas fonts.
  EXPECT_EQ(fonts::editor()->FontSize, DEFAULT_EDITOR_SIZE);
  EXPECT_TRUE(is_monospaced(fonts::editor()));
  set_editor_font_size(context(), DEFAULT_EDITOR_SIZE);
  EXPECT_FALSE(apply_pending_fonts(context())) << "the same size rebuilds nothing";
  set_editor_font_size(context(), 21.0f);
  EXPECT_TRUE(apply_pending_fonts(context()));
  EXPECT_EQ(fonts::editor()->FontSize, 21.0f);
  EXPECT_EQ(fonts::monospace()->FontSize, 12.0f);
  EXPECT_TRUE(is_monospaced(fonts::editor()));
}

// A dragged size slider changes the size every frame; each build takes about 100 ms.
TEST_F(InstallFonts, ChangingSizesRebuildAtMostEvery250msAndTheLastIsBuilt) {
  using namespace std::chrono_literals;
  install_default_fonts(context());
  apply_pending_fonts(context());
  // The times are passed in, counted from the clock's epoch, so the test checks the 250 ms limit
  // exactly and without sleeping.
  const FontClock::time_point t0{};
  // An empty result means that no later call is needed: the size is built by the next
  // apply_pending_fonts.
  EXPECT_EQ(set_editor_font_size(context(), 15.0f, t0), std::nullopt);
  EXPECT_TRUE(apply_pending_fonts(context()));
  // Only 100 ms have passed since the change at t0, so the size has to wait, and the result is the
  // time at which to call again.
  EXPECT_EQ(set_editor_font_size(context(), 16.0f, t0 + 100ms), t0 + 250ms);
  // A newer size does not push the deadline back: it stays at t0 + 250 ms. Otherwise a steady drag
  // would put off the rebuild until it stopped.
  EXPECT_EQ(set_editor_font_size(context(), 17.0f, t0 + 200ms), t0 + 250ms);
  EXPECT_FALSE(apply_pending_fonts(context()));
  EXPECT_EQ(fonts::editor()->FontSize, 15.0f);
  // The waiting size is built only because the caller sets it again at the deadline. The 16 in
  // between is never built.
  EXPECT_EQ(set_editor_font_size(context(), 17.0f, t0 + 250ms), std::nullopt);
  EXPECT_TRUE(apply_pending_fonts(context()));
  EXPECT_EQ(fonts::editor()->FontSize, 17.0f);
  EXPECT_EQ(set_editor_font_size(context(), 17.0f, t0 + 260ms), std::nullopt) << "nothing waits";
}

TEST_F(InstallFonts, UserFileBecomesTheEditorFace) {
  for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"plain.ttf", file_bytes(DEJAVU_SANS)},
                                    {"collection.ttc", collection_of(file_bytes(DEJAVU_SANS))}}) {
    write_text(dir / name, bytes);
    // No apply_pending_fonts follows here: outside a frame the install changes the fonts at once,
    // and the checks below already see the new face.
    auto result = install_fonts(context(), dir / name);
    ASSERT_TRUE(result) << name << ": " << result.error();
    // DejaVu Sans is proportional, so the editor face is no longer monospaced.
    EXPECT_FALSE(is_monospaced(fonts::monospace())) << name;
    // For the collection this compares the whole file, header included, so the atlas gets the
    // bytes as they were read and not one font cut out of them.
    EXPECT_TRUE(holds(fonts::monospace(), {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) << name;
    EXPECT_NE(fonts::semibold(), fonts::proportional()) << name;
  }
}

TEST_F(InstallFonts, RefusedFilesKeepTheInstalledFonts) {
  ASSERT_TRUE(install_fonts(context()));
  // This uses up the rebuild of the first install, so that a true result in the loop could come
  // only from a refused file.
  apply_pending_fonts(context());
  // The pointer is kept to show that the very same font object stays installed after each refusal.
  ImFont* mono = fonts::monospace();

  // 200 bytes are enough for the magic check, which needs 12, so this file must be refused by a
  // deeper look at its tables, with the same error text.
  std::string truncated = file_bytes(DEJAVU_SANS).substr(0, 200);  // right magic, broken tables
  // Four magic bytes and seven zeros make 11 bytes, one short of the minimum.
  write_text(dir / "short.ttf", std::string("\x00\x01\x00\x00", 4) + std::string(7, '\0'));
  write_text(dir / "web.woff", "wOFF" + std::string(60, '\0'));
  write_text(dir / "broken.ttf", truncated);
  struct Case {
    std::filesystem::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "short.ttf", "not a TrueType or OpenType font"},
      {dir / "web.woff", "not a TrueType or OpenType font"},
      {dir / "broken.ttf", "not a TrueType or OpenType font"},
      {dir / "absent.ttf", std::strerror(ENOENT)},
  };
  // The cases share one installed set, so each refusal must leave the fonts intact for the next.
  for (const Case& c : cases) {
    auto result = install_fonts(context(), c.path);
    ASSERT_FALSE(result) << c.path;
    EXPECT_NE(result.error().find(c.error), std::string::npos) << c.path << ": " << result.error();
    EXPECT_FALSE(apply_pending_fonts(context())) << "nothing was rebuilt for " << c.path;
    EXPECT_EQ(fonts::monospace(), mono) << c.path;
  }
}

TEST_F(InstallFonts, DuringAFrameWaitsForTheNextOne) {
  write_text(dir / "user.ttf", file_bytes(DEJAVU_SANS));
  ASSERT_TRUE(install_fonts(context()));
  apply_pending_fonts(context());
  std::expected<void, std::string> result;
  // Dear ImGui locks the atlas during a frame. The file is still read and judged at once, so the
  // caller gets its result here, and only the build is put off.
  driver.frame({}, [&](brisa::ui::Ui&) { result = install_fonts(context(), dir / "user.ttf"); });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(is_monospaced(fonts::monospace())) << "the atlas is locked until the frame ends";

  // The waiting install is carried out here, after the frame, and font pointers taken before this
  // call should be fetched again.
  EXPECT_TRUE(apply_pending_fonts(context()));
  EXPECT_FALSE(is_monospaced(fonts::monospace()));
  EXPECT_GT(draw_texts(driver, {{fonts::monospace(), "text"}}), 0);
}

TEST_F(InstallFonts, EmptyMonospaceFamilyFallsBackToTheToolkitFont) {
  install_default_fonts(context());
  // Neither the bare set nor the empty definitions has a monospace face, so the family resolves to
  // no face at all and the toolkit has to supply one.
  brisa::ui::apply_font_set(
      brisa::ui::select_installed_fonts(program_font_set(nullptr), brisa::ui::FontDefinitions{}), context());
  ASSERT_NE(fonts::monospace(), nullptr);
  // The debug name comes from the font's first config, so it shows which face filled the gap.
  EXPECT_STREQ(fonts::monospace()->GetDebugName(), "Monospace");
  EXPECT_NE(fonts::monospace(), fonts::proportional());
  EXPECT_TRUE(is_monospaced(fonts::monospace()));
  EXPECT_TRUE(is_monospaced(fonts::monospace_body()));
  EXPECT_GT(draw_texts(driver, {{fonts::monospace(), "abc"}}), 0);
}

// A hermetic fontconfig setup holding only the CJK collection and the colour emoji font.
void use_fixture_fonts(const std::filesystem::path& dir) {
  // The links give fontconfig a directory with just these two files, and the cache goes beside
  // them, so the result does not depend on what else the machine has installed. create_symlink
  // throws if a link exists, so this can run only once per directory.
  std::filesystem::create_directories(dir / "fonts");
  for (const char* font : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"})
    std::filesystem::create_symlink(font, dir / "fonts" / std::filesystem::path(font).filename());
  write_text(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (dir / "fonts").string() +
                                     "</dir><cachedir>" + (dir / "cache").string() +
                                     "</cachedir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                     "</fontconfig>\n");
  // Fontconfig reads this variable when it loads its configuration, so it must be set before the
  // system font index is built.
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
}

// The default fonts over the fixture's system fonts; false unless the system font index got ready.
bool install_with_fixture_fonts(ImGuiContext& context, const std::filesystem::path& dir) {
  // The order matters: the environment first, then the install, then the wait. The loop ends as
  // soon as the index is not running, so the index must have been started by then.
  use_fixture_fonts(dir);
  install_default_fonts(context);
  apply_pending_fonts(context);
  // At most 1000 waits of 10 ms, about 10 seconds. The loop also ends when the index fails, which
  // is why the phase is tested again below.
  for (int i = 0; i < 1000 && brisa::ui::system_font_index().phase() == brisa::ui::FontIndexPhase::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return brisa::ui::system_font_index().phase() == brisa::ui::FontIndexPhase::Ready;
}

TEST_F(InstallFonts, MissingCharactersComeFromTheSystemFonts) {
  ASSERT_TRUE(install_with_fixture_fonts(context(), dir.path()));
  // Inter has no Han glyph to begin with; without this check the later lookup would prove nothing.
  EXPECT_EQ(fonts::proportional()->FindGlyphNoFallback(0x4E2D), nullptr);

  // One character for each outcome: a Latin letter that Inter has, a Han character and an emoji
  // that the fixture fonts supply, and a private-use code point that stays missing.
  const char* text = "a \u4E2D \U0001F600 \U0010FFFD";
  auto now = std::chrono::steady_clock::now();
  bool changed = false;
  for (int frame = 0; frame < 2; ++frame) {
    driver.frame({}, [&](brisa::ui::Ui&) {
      ImGui::Begin("texts");
      ImGui::PushFont(fonts::proportional());
      // Without a font argument the characters are noted for the pushed font, so this call has to
      // stand between PushFont and PopFont.
      brisa::ui::note_missing_glyphs(text);
      ImGui::TextUnformatted(text);
      ImGui::PopFont();
      ImGui::End();
    });
    // The clock is moved by hand, a second per frame, so that no rebuild is held back for coming
    // too soon after the last.
    now += std::chrono::seconds(1);
    // The call stands left of the || so that it runs in both frames; the other way round, a first
    // true would skip the second call.
    changed = brisa::ui::apply_pending_fonts(context(), now) || changed;
  }
  EXPECT_TRUE(changed);
  const ImFontGlyph* han = fonts::proportional()->FindGlyphNoFallback(0x4E2D);
  ASSERT_NE(han, nullptr);
  // A real width rules out an empty glyph that merely fills the slot.
  EXPECT_GT(han->X1 - han->X0, 5.0f);
  const ImFontGlyph* emoji = fonts::proportional()->FindGlyphNoFallback(0x1F600);
  ASSERT_NE(emoji, nullptr);
  EXPECT_TRUE(emoji->Colored);
  // This emoji font holds fixed-size bitmaps much larger than body text, so the limit shows that
  // they were scaled down.
  EXPECT_LE(emoji->X1 - emoji->X0, 2 * TEXT_BODY);
  EXPECT_EQ(fonts::proportional()->FindGlyphNoFallback(0x10FFFD), nullptr);
  // Only the family that drew them gained them; Small shares the family and so its faces.
  EXPECT_EQ(fonts::monospace()->FindGlyphNoFallback(0x4E2D), nullptr);
  EXPECT_NE(fonts::small()->FindGlyphNoFallback(0x4E2D), nullptr);
  const auto names = brisa::ui::fallback_face_names(context(), brisa::ui::ToolkitFamily::proportional());
  // The count is asserted before indexing. Two faces cover the three missing characters, because
  // the private-use one is found in neither.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("system:Noto Sans CJK")) << names[0];
  EXPECT_TRUE(names[1].starts_with("system:Noto Color Emoji:")) << names[1];

  // Drawn again: nothing new is asked, nothing rebuilt.
  driver.frame({}, [&](brisa::ui::Ui&) {
    ImGui::Begin("texts");
    // The private-use character is still missing and is noted again here, so a failed search must
    // be remembered or it would cause a rebuild on every frame.
    brisa::ui::note_missing_glyphs(text, fonts::proportional());
    ImGui::End();
  });
  EXPECT_FALSE(brisa::ui::apply_pending_fonts(context(), now + std::chrono::seconds(1)));
}

TEST_F(InstallFonts, FallbackGlyphsStayWithinTheRenderersTextureLimit) {
  ASSERT_TRUE(install_with_fixture_fonts(context(), dir.path()));
  // One small style keeps the atlas small; the renderer takes no more than the atlas without fallbacks.
  brisa::ui::set_text_styles(context(), {{"Body", brisa::ui::ToolkitFamily::proportional(), 8.0f}});
  apply_pending_fonts(context());
  // The longer side of the atlas without fallbacks becomes the limit, so fallback glyphs can use
  // only the room left within that size.
  const int limit = std::max(atlas().TexWidth, atlas().TexHeight);
  // The first limit, 1048576, is far above any atlas built here and must not cause a rebuild.
  brisa::ui::set_max_texture_size(context(), 1 << 20);
  EXPECT_FALSE(apply_pending_fonts(context())) << "a limit above the atlas's own cap changes nothing";
  brisa::ui::set_max_texture_size(context(), limit);

  std::string text;
  // The text runs from U+4E00 to U+59B7. Shifts of 12, 6 and 0 give the lead byte and two
  // continuation bytes: U+4E2D becomes E4 B8 AD. In this range c >> 12 is 4 or 5, so it fits
  // beside the 0xE0 marker.
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c)  // three UTF-8 bytes each
    for (int shift : {12, 6, 0}) text += static_cast<char>((shift == 12 ? 0xE0 : 0x80) | (c >> shift & 0x3F));
  auto now = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 2; ++frame) {
    driver.frame({}, [&](brisa::ui::Ui&) {
      ImGui::Begin("texts");
      // The characters are only noted, not drawn; that alone is enough to request their glyphs.
      brisa::ui::note_missing_glyphs(text, fonts::proportional());
      ImGui::End();
    });
    now += std::chrono::seconds(1);
    brisa::ui::apply_pending_fonts(context(), now);
  }
  EXPECT_LE(atlas().TexWidth, limit);
  EXPECT_LE(atlas().TexHeight, limit);
  // Each glyph found adds one. A count strictly between 0 and 3000 shows that the limit cut the
  // fallbacks down without discarding them all.
  int kept = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c)
    kept += fonts::proportional()->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  EXPECT_GT(kept, 0) << "the fallbacks that fit are kept";
  EXPECT_LT(kept, 3000) << "the least recently drawn are dropped";
  // Dropping applies to fallback glyphs; the installed face must keep its own, whatever the limit
  // squeezes out.
  EXPECT_NE(fonts::proportional()->FindGlyphNoFallback('a'), nullptr);
}

}  // namespace
}  // namespace penwright::view
