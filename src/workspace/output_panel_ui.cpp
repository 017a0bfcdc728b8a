#include "workspace/output_panel_ui.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/texts.hpp"
#include "icons/buttons.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::workspace {
namespace {

constexpr float row_height = 16;

struct PanelRequests {
  bool close = false, clear = false, copy = false;
};

float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2;
}

void header(const OutputPanel& panel, brisa::ui::Ui& ui, PanelRequests& requests) {
  app::section_heading("Output");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
  ImGui::TextUnformatted(panel.title.c_str());
  ImGui::PopStyleColor();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = 22 + button_width("Clear") + button_width("Copy") + spacing * 2;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
  requests.copy = ImGui::Button("Copy###output-copy");
  ImGui::SameLine();
  requests.clear = ImGui::Button("Clear###output-clear");
  ImGui::SameLine();
  icons::panel_close_button(ui, requests.close);
}

void rows(const OutputPanel& panel) {
  const view::ThemePalette& palette = view::active_palette();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(panel.lines.size()), row_height + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const OutputLine& line = panel.lines[static_cast<std::size_t>(i)];
      ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(line.problem ? palette.error_text : palette.text));
      ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
      ImGui::PopStyleColor();
    }
  }
}

// Dragging the top edge up makes the panel taller.
void resize_grip(OutputPanel& panel) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);  // the pointer's only: Tab passes it
  ImGui::InvisibleButton("###output-grip", ImVec2(ImGui::GetWindowWidth(), 4));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  if (ImGui::IsItemActive()) panel.height = std::max(output_min_height, panel.height - ImGui::GetIO().MouseDelta.y);
  ImGui::SetCursorScreenPos(at);
}

}  // namespace

void draw_output_panel(app::App& app, brisa::ui::Ui& ui) {
  OutputPanel& panel = *app.output_panel;
  PanelRequests requests;
  resize_grip(panel);
  header(panel, ui, requests);
  ImGui::Separator();
  if (ImGui::BeginChild("###output-rows", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) rows(panel);
  ImGui::EndChild();

  if (requests.copy) ui.copy_text(output_text(panel));
  if (requests.clear) panel.lines.clear();
  if (requests.close) panel.visible = false;
}

}  // namespace penwright::workspace
