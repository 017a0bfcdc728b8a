// The themed buttons in headless frames: the image each paints and its tint, decodes per URI, the
// look order, disabled buttons, and the close button.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "icons/buttons.hpp"
#include "view/theme_ui.hpp"

namespace penwright::icons {
namespace {

using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// One painted image: its texture, its vertex colour and two opposite corners.
struct Drawn {
  void* texture;
  ImU32 tint;
  float x0, y0, x1, y1;
};

// The image quads of the last frame (the font has the null texture).
std::vector<Drawn> images(const ImDrawData& data) {
  std::vector<Drawn> out;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList* list = data.CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Shapes and text are drawn with the font's texture, so this leaves only the icons.
      if (cmd.TextureId == nullptr || cmd.ElemCount == 0) continue;
      // ImGui draws a rectangle as two triangles with six indices, so each step of six is one
      // image.
      for (unsigned q = 0; q + 6 <= cmd.ElemCount; q += 6) {
        const auto vertex = [&](unsigned k) -> const ImDrawVert& {
          // Indices are relative to the command's vertex offset, which has to be added back.
          return list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(cmd.IdxOffset + q + k)] + cmd.VtxOffset)];
        };
        // The first and third indices of a quad point to its top left and bottom right corners.
        const ImDrawVert &a = vertex(0), &c = vertex(2);
        out.push_back({cmd.TextureId, a.col, a.pos.x, a.pos.y, c.pos.x, c.pos.y});
      }
    }
  }
  return out;
}

// Looks for an exact match in all vertices, so a colour faded by a disabled scope does not count
// as the palette's own.
bool has_colour(const ImDrawData& data, ImU32 colour) {
  for (int l = 0; l < data.CmdListsCount; ++l)
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

// Goes through floats as ImGui does, so that the rounding of the alpha agrees with the drawn
// colour.
ImU32 faded(ImU32 c, float alpha) {
  ImVec4 f = ImGui::ColorConvertU32ToFloat4(c);
  f.w *= alpha;
  return ImGui::ColorConvertFloat4ToU32(f);
}

// Each frame opens one undecorated window at the origin and puts the cursor at (10, 10), so a
// test's first button has its top left corner there. The pointer positions and expected
// coordinates in the tests build on that.
class ButtonFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{400, 200};
  void frame(const std::function<void(brisa::ui::Ui&)>& body, std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 200));
      ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetCursorScreenPos(ImVec2(10, 10));
      body(ui);
      ImGui::End();
    });
  }
  // The theme index outlives a test, so one that switches themes must not pass its choice on to
  // the next.
  void TearDown() override { view::set_theme_index(0); }
};

// Four icons need only two decodes: both "save" icons share one image whatever their tint, and the
// unknown name uses the image of "x".
TEST_F(ButtonFrames, PaintsTheChosenImageOncePerUriWithTheTint) {
  frame([](brisa::ui::Ui& ui) {
    paint_icon(ui, "save", {10, 10, 26, 26}, true);
    paint_icon(ui, "save", {40, 10, 56, 26}, false);
    paint_icon(ui, "unknown", {70, 10, 86, 26}, true);
    paint_icon(ui, "x", {100, 10, 116, 26}, true);
  });
  std::vector<Drawn> drawn = images(driver.draw_data());
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].texture, drawn[1].texture);
  EXPECT_EQ(drawn[2].texture, drawn[3].texture);  // the fallback shares x's image
  EXPECT_EQ(drawn[0].tint, IM_COL32_WHITE);
  // The premultiplied tint of 0x55 in all channels becomes white at alpha 0x55 once made straight.
  EXPECT_EQ(drawn[1].tint, IM_COL32(255, 255, 255, 0x55));
  EXPECT_FLOAT_EQ(drawn[0].x0, 10);
  EXPECT_FLOAT_EQ(drawn[0].x1, 26);
  EXPECT_EQ(driver.ui().images().decode_count(), 2u);

  // Later frames, a dark theme and double density each name other images.
  frame([](brisa::ui::Ui& ui) { paint_icon(ui, "save", {10, 10, 26, 26}, true); });
  // The image is kept from one frame to the next, so painting it again decodes nothing.
  EXPECT_EQ(driver.ui().images().decode_count(), 2u);
  view::set_theme_index(1);
  frame([](brisa::ui::Ui& ui) {
    // At this scale 16 points are 20 pixels, over the limit of 17. Theme and density change
    // together, which names a single new image and so adds one decode. The scale is set back
    // before the frame ends.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1.25f, 1.25f);
    paint_icon(ui, "save", {10, 10, 26, 26}, true);
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
  });
  EXPECT_EQ(driver.ui().images().decode_count(), 3u);
}

// The pointer rests on the middle of the 30 by 28 button, (25, 24), for a full press and release,
// and still no click is counted.
TEST_F(ButtonFrames, DisabledIconButtonIsFadedAndInert) {
  int clicks = 0;
  const auto bar = [&](brisa::ui::Ui& ui) {
    if (icon_button(ui, "undo-2", "Undo", false, false, false).clicked) ++clicks;
  };
  frame(bar, {PointerMoved{25, 24}});
  frame(bar, {PointerButtonEvent{25, 24, PointerButton::Primary, true, {}}});
  frame(bar, {PointerButtonEvent{25, 24, PointerButton::Primary, false, {}}});
  EXPECT_EQ(clicks, 0);
  const std::vector<Drawn> drawn = images(driver.draw_data());
  ASSERT_EQ(drawn.size(), 1u);
  // Both reductions apply: the faint tint of a disabled icon and the opacity of the disabled
  // scope.
  EXPECT_EQ(drawn[0].tint, faded(IM_COL32(255, 255, 255, 0x55), ImGui::GetStyle().DisabledAlpha));
  // A 16-point icon centred in 30 by 28.
  EXPECT_FLOAT_EQ(drawn[0].x0, 10 + 7);
  EXPECT_FLOAT_EQ(drawn[0].y0, 10 + 6);
}

// A checked button must show its state whatever the pointer does, so the hover and press fills may
// not appear. It is still a working button: the click counts on release.
TEST_F(ButtonFrames, CheckedKeepsTheSelectedLookWhileHoveredOrPressed) {
  const view::ThemePalette& p = view::active_palette();
  int clicks = 0;
  const auto bar = [&](brisa::ui::Ui& ui) {
    if (icon_button(ui, "pilcrow", "Show Spaces/Tabs", true, true, true).clicked) ++clicks;
  };
  frame(bar, {PointerMoved{25, 24}});
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.selection_fill)));
  EXPECT_FALSE(has_colour(driver.draw_data(), view::to_imgui_colour(p.hover_fill)));
  frame(bar, {PointerButtonEvent{25, 24, PointerButton::Primary, true, {}}});
  // A frame without events keeps the button held down, so the look of a lasting press is what gets
  // checked.
  frame(bar);
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.selection_fill)));
  EXPECT_FALSE(has_colour(driver.draw_data(), view::to_imgui_colour(p.active_fill)));
  frame(bar, {PointerButtonEvent{25, 24, PointerButton::Primary, false, {}}});
  EXPECT_EQ(clicks, 1);
  const std::vector<Drawn> drawn = images(driver.draw_data());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0].x1 - drawn[0].x0, 24);  // large: a 24-point icon
}

// The first frame has no pointer over the button and serves as the control. After each event an
// extra frame without input lets the hover or press settle before the colours are read.
TEST_F(ButtonFrames, HoverAndPressLooksOfAnUncheckedButton) {
  const view::ThemePalette& p = view::active_palette();
  const auto bar = [&](brisa::ui::Ui& ui) { (void)icon_button(ui, "save", "Save", true, false, false); };
  frame(bar);
  EXPECT_FALSE(has_colour(driver.draw_data(), view::to_imgui_colour(p.hover_fill)));
  frame(bar, {PointerMoved{25, 24}});
  frame(bar);
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.hover_fill)));
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.control_border)));
  frame(bar, {PointerButtonEvent{25, 24, PointerButton::Primary, true, {}}});
  frame(bar);
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.active_fill)));
  EXPECT_TRUE(has_colour(driver.draw_data(), view::to_imgui_colour(p.accent_border)));
}

// The glyph button passes its icon as enabled, so it keeps full strength. The flag stays false
// while the button is held and turns true on release, as the click needs both halves.
TEST_F(ButtonFrames, GlyphButtonIsNeverTintedAndCloseOnlySetsTheFlag) {
  bool close = false;
  const auto bar = [&](brisa::ui::Ui& ui) {
    ImGui::BeginDisabled(false);
    panel_close_button(ui, close);
    ImGui::EndDisabled();
  };
  frame(bar, {PointerMoved{20, 20}});
  frame(bar, {PointerButtonEvent{20, 20, PointerButton::Primary, true, {}}});
  EXPECT_FALSE(close);
  frame(bar, {PointerButtonEvent{20, 20, PointerButton::Primary, false, {}}});
  EXPECT_TRUE(close);
  const std::vector<Drawn> drawn = images(driver.draw_data());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].tint, IM_COL32_WHITE);
  EXPECT_FLOAT_EQ(drawn[0].x0, 10 + 3);  // 16 points centred in 22
}

// Several states can hold at once, so each line removes the strongest one and expects the next in
// rank.
TEST(ButtonLook, OrderOfLooks) {
  EXPECT_EQ(choose_look(true, true, true), Look::Selected);
  EXPECT_EQ(choose_look(false, true, true), Look::Pressed);
  EXPECT_EQ(choose_look(false, false, true), Look::Hovered);
  EXPECT_EQ(choose_look(false, false, false), Look::Idle);
}

}  // namespace
}  // namespace penwright::icons
