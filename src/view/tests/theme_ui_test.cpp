// apply_theme on a headless Dear ImGui context: preset, colours, borders, radii and spacing.
#include "view/theme_ui.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <imgui.h>

#include "brisa-ui/headless.hpp"

namespace penwright::view {
namespace {

// The style stores colours as floats. Packing them back to 32 bits lets them be compared exactly
// with to_imgui_colour().
std::uint32_t packed(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }

// The driver member supplies the current Dear ImGui context that context() and style() rely on.
// TearDown uses the one-argument setter, so it resets the global index without restyling a
// context.
class ApplyTheme : public ::testing::Test {
protected:
  void TearDown() override { set_theme_index(0); }
  ImGuiContext& context() { return *ImGui::GetCurrentContext(); }
  const ImGuiStyle& style() { return ImGui::GetStyle(); }
  brisa::ui::HeadlessDriver driver;
};

TEST_F(ApplyTheme, DarkThemeColoursAndMetrics) {
  // The two-argument overload both stores the index and applies the style, so the checks below
  // need no separate apply_theme call.
  set_theme_index(context(), 1);
  const ThemePalette& p = THEME_PALETTES[1];
  const ImVec4* c = style().Colors;
  EXPECT_EQ(packed(c[ImGuiCol_WindowBg]), to_imgui_colour(p.window_fill));
  EXPECT_EQ(packed(c[ImGuiCol_MenuBarBg]), to_imgui_colour(p.panel_fill));
  EXPECT_EQ(packed(c[ImGuiCol_Text]), to_imgui_colour(p.text));
  EXPECT_EQ(packed(c[ImGuiCol_TextDisabled]), to_imgui_colour(p.weak_text));
  EXPECT_EQ(packed(c[ImGuiCol_Button]), to_imgui_colour(p.control_fill));
  EXPECT_EQ(packed(c[ImGuiCol_ButtonHovered]), to_imgui_colour(p.hover_fill));
  EXPECT_EQ(packed(c[ImGuiCol_ButtonActive]), to_imgui_colour(p.active_fill));
  EXPECT_EQ(packed(c[ImGuiCol_TextSelectedBg]), to_imgui_colour(p.selection_fill));
  // Border and alternate row colour depend only on the dark flag, not on a palette field, hence
  // the literals here.
  EXPECT_EQ(packed(c[ImGuiCol_Border]), to_imgui_colour(rgba(0x46464EFF)));
  EXPECT_EQ(packed(c[ImGuiCol_FrameBg]), to_imgui_colour(p.extreme_background));
  EXPECT_EQ(packed(c[ImGuiCol_TableRowBgAlt]), to_imgui_colour(rgba(0x1F1F22FF)));

  // The default radii are whole numbers within range, so truncation and clamping leave them as
  // they are.
  EXPECT_EQ(style().WindowRounding, 12.0f);
  EXPECT_EQ(style().PopupRounding, 8.0f);
  EXPECT_EQ(style().FrameRounding, 6.0f);
  EXPECT_EQ(style().WindowBorderSize, 1.0f);
  EXPECT_EQ(style().FrameBorderSize, 1.0f);
  EXPECT_EQ(style().ItemSpacing.x, 7.0f);
  EXPECT_EQ(style().ItemSpacing.y, 6.0f);
  EXPECT_EQ(style().FramePadding.x, 10.0f);
  EXPECT_EQ(style().FramePadding.y, 5.0f);
}

TEST_F(ApplyTheme, SwitchingToALightThemeTakesTheLightPreset) {
  // Local styles receive the two presets for comparison; the context's own style is not touched by
  // this.
  ImGuiStyle dark_preset, light_preset;
  ImGui::StyleColorsDark(&dark_preset);
  ImGui::StyleColorsLight(&light_preset);
  // A colour the theme leaves to the preset tells which preset it started from.
  ASSERT_NE(packed(dark_preset.Colors[ImGuiCol_PlotLines]), packed(light_preset.Colors[ImGuiCol_PlotLines]));

  set_theme_index(context(), 1);  // Charcoal
  EXPECT_EQ(packed(style().Colors[ImGuiCol_PlotLines]), packed(dark_preset.Colors[ImGuiCol_PlotLines]));

  set_theme_index(context(), 7);  // Sterling
  const ImVec4* c = style().Colors;
  EXPECT_EQ(packed(c[ImGuiCol_PlotLines]), packed(light_preset.Colors[ImGuiCol_PlotLines]));
  EXPECT_EQ(packed(c[ImGuiCol_Border]), to_imgui_colour(rgba(0x9696A2FF)));
  EXPECT_EQ(packed(c[ImGuiCol_FrameBg]), 0xFFFFFFFFu) << "light themes use white, not their extreme_background";
  EXPECT_EQ(packed(c[ImGuiCol_TableRowBgAlt]), to_imgui_colour(rgba(0xF3F3F6FF)));
  EXPECT_EQ(packed(c[ImGuiCol_WindowBg]), to_imgui_colour(THEME_PALETTES[7].window_fill));

  // Out of range draws as Light.
  set_theme_index(context(), 255);
  EXPECT_EQ(packed(style().Colors[ImGuiCol_WindowBg]), to_imgui_colour(THEME_PALETTES[0].window_fill));
}

TEST_F(ApplyTheme, RadiiPerThemeAndClamped) {
  set_theme_index(context(), 2);
  EXPECT_EQ(style().WindowRounding, 2.0f);
  EXPECT_EQ(style().PopupRounding, 2.0f);
  EXPECT_EQ(style().FrameRounding, 2.0f);

  // Radii are clamped to 0..255 and then cut to whole numbers: 6.7 becomes 6, -3 becomes 0 and 300
  // becomes 255.
  const std::pair<float, float> cases[] = {{6.7f, 6.0f}, {-3.0f, 0.0f}, {300.0f, 255.0f}};
  for (const auto& [given, want] : cases) {
    // The table is const, so the odd radii go into a copy. build_theme_style writes into the style
    // it is given, so a local one will do.
    ThemePalette p = THEME_PALETTES[0];
    p.widget_radius = p.menu_radius = p.window_radius = given;
    ImGuiStyle s;
    build_theme_style(p, s);
    EXPECT_EQ(s.FrameRounding, want) << given;
    EXPECT_EQ(s.PopupRounding, want) << given;
    EXPECT_EQ(s.WindowRounding, want) << given;
  }
}

TEST_F(ApplyTheme, TouchesOnlyTheGivenContextAndKeepsTheCurrentOne) {
  set_theme_index(context(), 0);
  ImGuiContext& first = context();
  const std::uint32_t first_window = packed(style().Colors[ImGuiCol_WindowBg]);
  ImGuiContext* second = ImGui::CreateContext();
  // Fixes the starting point whichever context CreateContext leaves current: the first is current
  // while the second gets its theme.
  ImGui::SetCurrentContext(&first);

  set_theme_index(*second, 4);
  // apply_theme makes the second context current while it works, and must have put the first one
  // back by now.
  EXPECT_EQ(ImGui::GetCurrentContext(), &first);
  EXPECT_EQ(packed(style().Colors[ImGuiCol_WindowBg]), first_window);
  ImGui::SetCurrentContext(second);
  EXPECT_EQ(packed(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), to_imgui_colour(THEME_PALETTES[4].window_fill));
  // The colours the style has no slot for go with the context too.
  EXPECT_EQ(brisa::ui::theme_colours(*second).warning, to_imgui_colour(THEME_PALETTES[4].warning_text));
  EXPECT_EQ(brisa::ui::theme_colours(*second).error, to_imgui_colour(THEME_PALETTES[4].error_text));
  // The global index is 4 by now, but the first context keeps the colours of theme 0 until a theme
  // is applied to it again.
  EXPECT_EQ(brisa::ui::theme_colours(first).warning, to_imgui_colour(THEME_PALETTES[0].warning_text));
  // If both themes had the same warning colour, the checks above could not tell the two contexts
  // apart.
  ASSERT_NE(THEME_PALETTES[0].warning_text, THEME_PALETTES[4].warning_text);
  ImGui::DestroyContext(second);
  // The destroyed context was the current one, so the first has to be made current again before
  // the fixture is torn down.
  ImGui::SetCurrentContext(&first);
}

TEST_F(ApplyTheme, FramesDrawWithTheThemeApplied) {
  set_theme_index(context(), 9);
  for (int frame = 0; frame < 2; ++frame)  // new windows show from their second frame
    driver.frame({}, [](brisa::ui::Ui&) {
      ImGui::Begin("panel");
      ImGui::Button("OK");
      ImGui::End();
    });
  // Checks only that something was drawn with the style in place; the colours themselves are
  // covered by the other tests.
  EXPECT_GT(driver.vertex_count(), 0);
}

// The keyboard highlight is drawn two points outside the control, over the window: in every theme it
// must stand out of the window's fill as a non-text mark does (3:1).
TEST_F(ApplyTheme, KeyboardHighlightStandsOutOfTheWindowInEveryTheme) {
  // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
  // weights add up to 1, so white gives 1 and black 0.
  const auto luminance = [](const ImVec4& c) {
    const auto linear = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.x) + 0.7152f * linear(c.y) + 0.0722f * linear(c.z);
  };
  for (std::uint8_t i = 0; i < THEME_COUNT; ++i) {
    set_theme_index(context(), i);
    const float a = luminance(style().Colors[ImGuiCol_NavHighlight]);
    const float b = luminance(style().Colors[ImGuiCol_WindowBg]);
    // The lighter colour goes on top, so the same test works for dark and light themes. The ratio
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for white on black.
    EXPECT_GE((std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f), 3.0f) << theme_display_name(i);
    // The luminance ignores alpha, so the ratio holds on screen only if the highlight is opaque.
    EXPECT_EQ(style().Colors[ImGuiCol_NavHighlight].w, 1.0f) << theme_display_name(i);
  }
}

}  // namespace
}  // namespace penwright::view
