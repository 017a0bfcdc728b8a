// Maps a palette onto Dear ImGui's style: preset, colours, borders, radii and spacing.
#include "view/theme_ui.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace penwright::view {
namespace {

// Goes through to_imgui_colour because the palette is premultiplied while the style wants straight
// alpha; converting the bytes directly would darken translucent colours.
ImVec4 colour(Rgba c) { return ImGui::ColorConvertU32ToFloat4(to_imgui_colour(c)); }

// Limits the radius to 0..255 and drops the fraction, so 6.7 becomes 6 and -3 becomes 0.
float radius(float r) { return std::trunc(std::clamp(r, 0.0f, 255.0f)); }

// Makes `context` current for the call and restores the previous one.
class CurrentContext {
public:
  // The previous context is read in the initializer, before the body switches; the other way round
  // it would be lost.
  explicit CurrentContext(ImGuiContext& context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(&context);
  }
  // Runs on every way out of the scope, including an exception.
  ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
  // A copy would restore the previous context a second time, at a moment of its own, so copying is
  // ruled out.
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

private:
  // Not owned. It is null if no context was current before, and the destructor then restores that
  // state.
  ImGuiContext* previous_;
};

}  // namespace

// The preset has to come first because it writes the whole colour table; the assignments below
// then replace individual entries. Slots not named here, such as ImGuiCol_PlotLines, keep the
// preset's value, so the dark flag still decides how they look.
void build_theme_style(const ThemePalette& p, ImGuiStyle& style) {
  if (p.dark) ImGui::StyleColorsDark(&style);
  else ImGui::StyleColorsLight(&style);
  ImVec4* c = style.Colors;

  // Fixed by darkness.
  c[ImGuiCol_Border] = colour(p.dark ? rgba(0x46464EFF) : rgba(0x9696A2FF));
  c[ImGuiCol_TableRowBgAlt] = colour(p.dark ? rgba(0x1F1F22FF) : rgba(0xF3F3F6FF));
  // Light themes use plain white for text fields and ignore their own extreme_background.
  const Rgba extreme = p.dark ? p.extreme_background : rgba(0xFFFFFFFF);

  c[ImGuiCol_MenuBarBg] = colour(p.panel_fill);
  c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = colour(p.panel_fill);
  c[ImGuiCol_TableHeaderBg] = colour(p.panel_fill);
  c[ImGuiCol_WindowBg] = c[ImGuiCol_PopupBg] = colour(p.window_fill);
  c[ImGuiCol_Text] = colour(p.text);
  c[ImGuiCol_TextDisabled] = colour(p.weak_text);
  c[ImGuiCol_TextSelectedBg] = colour(p.selection_fill);
  // Drawn around the focused control, over the window fill. The theme tests require it to be
  // opaque and to have a contrast of at least 3:1 against that fill in every theme.
  c[ImGuiCol_NavHighlight] = colour(p.selection_border);
  c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderStrong] = c[ImGuiCol_TableBorderLight] = colour(p.separator);
  c[ImGuiCol_SeparatorHovered] = colour(p.accent_border);
  c[ImGuiCol_SeparatorActive] = colour(p.accent);
  c[ImGuiCol_CheckMark] = colour(p.text);
  c[ImGuiCol_SliderGrab] = colour(p.accent);
  c[ImGuiCol_SliderGrabActive] = colour(p.accent_border);
  c[ImGuiCol_DragDropTarget] = colour(p.accent);

  // Text fields take the extreme background; buttons, tabs and list rows the widget states.
  c[ImGuiCol_FrameBg] = colour(extreme);
  c[ImGuiCol_FrameBgHovered] = colour(p.hover_fill);
  c[ImGuiCol_FrameBgActive] = colour(p.active_fill);
  c[ImGuiCol_Button] = c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = colour(p.control_fill);
  c[ImGuiCol_ButtonHovered] = c[ImGuiCol_TabHovered] = c[ImGuiCol_HeaderHovered] = colour(p.hover_fill);
  c[ImGuiCol_ButtonActive] = c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = colour(p.active_fill);
  c[ImGuiCol_HeaderActive] = colour(p.active_fill);
  // The resting colour of a selected row; hovering and pressing switch to the same fills as for
  // buttons.
  c[ImGuiCol_Header] = colour(p.selection_fill);
  c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_ResizeGrip] = colour(p.control_border);
  c[ImGuiCol_ScrollbarGrabHovered] = c[ImGuiCol_ResizeGripHovered] = colour(p.faint_text);
  c[ImGuiCol_ScrollbarGrabActive] = c[ImGuiCol_ResizeGripActive] = colour(p.weak_text);

  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameBorderSize = 1.0f;
  style.WindowRounding = radius(p.window_radius);
  style.PopupRounding = radius(p.menu_radius);
  // Converted once, so that frames, grabs, tabs, child windows and scrollbars share one corner
  // radius.
  const float widget = radius(p.widget_radius);
  style.FrameRounding = style.GrabRounding = style.TabRounding = style.ChildRounding = widget;
  style.ScrollbarRounding = widget;

  style.ItemSpacing = ImVec2(7.0f, 6.0f);
  style.FramePadding = ImVec2(10.0f, 5.0f);
}

void apply_theme(ImGuiContext& context) {
  // Needed before ImGui::GetStyle(), which returns the style of whichever context is current. The
  // caller's context comes back when this object goes out of scope.
  CurrentContext current(context);
  const ThemePalette& palette = active_palette();
  build_theme_style(palette, ImGui::GetStyle());
  // Warning and error colours have no slot in ImGuiStyle, so they are kept per context beside it.
  // The order in the braces is warning, then error.
  brisa::ui::theme_colours(context) = {to_imgui_colour(palette.warning_text), to_imgui_colour(palette.error_text)};
}

void set_theme_index(ImGuiContext& context, std::uint8_t index) {
  // Calls the one-argument overload, which only stores the index. It must come before apply_theme,
  // which reads the palette through the stored index and would otherwise install the old theme.
  set_theme_index(index);
  apply_theme(context);
}

}  // namespace penwright::view
