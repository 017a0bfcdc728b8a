// Palette colours as Dear ImGui's float colours, for the bars that draw with ImGui directly.
#pragma once

#include <imgui.h>

#include "view/theme_ui.hpp"

namespace penwright::commands {

inline ImVec4 colour_of(view::Rgba c) { return ImGui::ColorConvertU32ToFloat4(view::to_imgui_colour(c)); }

}  // namespace penwright::commands
