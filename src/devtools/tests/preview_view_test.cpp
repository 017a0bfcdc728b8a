// The preview's body drawn in headless frames: what its laid-out blocks hold.
#include "devtools/preview_view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <brisa-ui/headless.hpp>

#include "view/theme.hpp"

namespace penwright::devtools {
namespace {

std::u32string row_text(const brisa::ui::StyledRow& row) {
  std::u32string text;
  for (const auto& glyph : row.glyphs) text += glyph.c;
  return text;
}

TEST(PreviewBody, CodeLinesStayAsWrittenInEveryStyle) {
  // Two hundred chars are far wider than the 400 pixel window, so any wrapping would show up as
  // extra rows.
  const std::string wide(200, 'w');
  const PreviewContent content = make_preview_content(
      PreviewKind::Markdown, "Before\n\n```cpp\nint main() {\n  return 0;\n" + wide + "\n}\n```\nAfter\n");
  // The paragraph before, the code block and the paragraph after; the code is therefore block 1.
  ASSERT_EQ(content.blocks.size(), 3u);
  for (const PreviewStyle style : {PreviewStyle::Default, PreviewStyle::Large, PreviewStyle::Compact}) {
    brisa::ui::HeadlessDriver driver{500, 600};
    PreviewLayout layout;
    // Both frames pass the same layout, so the checks see its state after a repeated draw.
    for (int i = 0; i < 2; ++i)
      driver.frame({}, [&](brisa::ui::Ui& ui) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("preview");
        draw_preview_body(ui, style, PreviewKind::Markdown, &content, 1, view::active_palette(), layout);
        ImGui::End();
      });
    // A block's layout is optional and must be present before it is dereferenced below.
    ASSERT_TRUE(layout.blocks[1]) << preview_style_name(style);
    const LaidBlock& code = *layout.blocks[1];
    ASSERT_EQ(code.texts.size(), 1u);
    const auto& rows = code.texts[0].galley.rows;
    // One row for each source line: the long one was not broken, and the indentation of the return
    // line is kept.
    ASSERT_EQ(rows.size(), 4u) << preview_style_name(style);
    EXPECT_EQ(row_text(rows[0]), U"int main() {");
    EXPECT_EQ(row_text(rows[1]), U"  return 0;");
    EXPECT_EQ(rows[2].glyphs.size(), wide.size());
    EXPECT_EQ(row_text(rows[3]), U"}");
    // Monospaced: every glyph as wide as the first, and the frame around the widest line.
    for (const auto& row : rows)
      for (const auto& glyph : row.glyphs) EXPECT_FLOAT_EQ(glyph.advance, rows[0].glyphs[0].advance);
    // The frame's right edge must clear the widest line by at least 8, even where that lies
    // outside the window.
    EXPECT_GE(code.fills.at(0).x1, code.texts[0].galley.width + 8);
  }
}

}  // namespace
}  // namespace penwright::devtools
