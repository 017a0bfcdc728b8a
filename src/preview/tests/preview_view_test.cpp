// The preview's body drawn in headless frames: what its laid-out blocks hold.
#include "preview/preview_view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <brisa-ui/headless.hpp>

#include "view/fonts_ui.hpp"
#include "view/theme.hpp"

namespace penwright::preview {
namespace {

// Each glyph carries one UTF-32 character, so joining them in order gives back the row's text for
// comparison with a U"" literal.
std::u32string row_text(const brisa::ui::StyledRow& row) {
  std::u32string text;
  for (const auto& glyph : row.glyphs) text += glyph.c;
  return text;
}

TEST(PreviewBody, CodeLinesStayAsWrittenInEveryStyle) {
  // 200 letters cannot fit the 400 pixel window below, so a code block that wrapped its lines
  // would show more rows than the source has.
  const std::string wide(200, 'w');
  const PreviewContent content = make_preview_content(
      PreviewKind::Markdown, "Before\n\n```cpp\nint main() {\n  return 0;\n" + wide + "\n}\n```\nAfter\n");
  // The paragraph, the fenced code and the closing paragraph make three blocks, so index 1 below
  // is the code.
  ASSERT_EQ(content.blocks.size(), 3u);
  for (const PreviewStyle style : {PreviewStyle::Default, PreviewStyle::Large, PreviewStyle::Compact}) {
    brisa::ui::HeadlessDriver driver{500, 600};
    PreviewLayout layout;
    // Both frames share one layout object, so the checks read what the second frame left in it.
    for (int i = 0; i < 2; ++i)
      driver.frame({}, [&](brisa::ui::Ui& ui) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("preview");
        draw_preview_body(ui, style, PreviewKind::Markdown, &content, 1, view::active_palette(), layout);
        ImGui::End();
      });
    ASSERT_TRUE(layout.blocks[1]) << preview_style_name(style);
    const LaidBlock& code = *layout.blocks[1];
    ASSERT_EQ(code.texts.size(), 1u);
    const auto& rows = code.texts[0].galley.rows;
    // One row for each of the four source lines; a wrapped wide line would raise the count.
    ASSERT_EQ(rows.size(), 4u) << preview_style_name(style);
    EXPECT_EQ(row_text(rows[0]), U"int main() {");
    EXPECT_EQ(row_text(rows[1]), U"  return 0;");
    EXPECT_EQ(rows[2].glyphs.size(), wide.size());
    EXPECT_EQ(row_text(rows[3]), U"}");
    // Monospaced: every glyph as wide as the first, and the frame around the widest line.
    for (const auto& row : rows)
      for (const auto& glyph : row.glyphs) EXPECT_FLOAT_EQ(glyph.advance, rows[0].glyphs[0].advance);
    // The background has to reach at least 8 pixels past the widest line, which here lies far
    // outside the window.
    EXPECT_GE(code.fills.at(0).x1, code.texts[0].galley.width + 8);
  }
}

// A character the built-in faces lack comes from a system face, and the blocks laid out before the
// atlas build that added it are laid out again with the new fonts.
TEST(PreviewBody, ACharacterFromASystemFaceIsDrawnWithIt) {
  brisa::ui::HeadlessDriver driver{500, 600};
  ImGuiContext& context = *ImGui::GetCurrentContext();
  view::install_default_fonts(context);
  view::apply_pending_fonts(context);
  const PreviewContent content = make_preview_content(PreviewKind::Html, "<p>smile &#x263A; here</p>");
  // The character reference has already become a single character in the content, before anything
  // is drawn.
  ASSERT_EQ(content.html_lines, std::vector<std::string>{"smile \u263A here"});
  PreviewLayout layout;
  // Draws one frame and returns the font of the seventh glyph: "smile " fills indices 0 to 5, so
  // index 6 is U+263A. The glyph's run picks its entry in the galley's styles. Null means the
  // block was not laid out in that frame.
  const auto smile_font = [&]() -> const ImFont* {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowSize(ImVec2(400, 600));
      ImGui::Begin("preview");
      draw_preview_body(ui, PreviewStyle::Default, PreviewKind::Html, &content, 1, view::active_palette(), layout);
      ImGui::End();
    });
    if (!layout.blocks[0]) return nullptr;
    const brisa::ui::StyledGalley& galley = layout.blocks[0]->texts.at(0).galley;
    return galley.styles.at(galley.rows.at(0).glyphs.at(6).run).font;
  };
  const ImFont* font = nullptr;
  // The wait is bounded: 500 rounds with a 20 ms sleep, about ten seconds plus the drawing.
  // FindGlyphNoFallback returns null instead of a substitute glyph, so the loop ends early only
  // when the font really has the character.
  for (int i = 0; i < 500; ++i) {
    font = smile_font();
    if (font && font->FindGlyphNoFallback(0x263A)) break;
    // Applied between frames, so the next call of smile_font draws with whatever fonts this step
    // brought in.
    view::apply_pending_fonts(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(0x263A), nullptr) << "no face for U+263A was merged";
  // The font is looked up by address among the atlas's present fonts, so a layout still holding a
  // replaced font fails here even if that font had the glyph.
  const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), font), fonts.end()) << "a font of an earlier atlas";
}

}  // namespace
}  // namespace penwright::preview
