// The remote prompts' building blocks, drawn with Dear ImGui.
#include "remote_ui/prompt_parts.hpp"

#include <string>

#include <imgui.h>

namespace penwright::remote_ui {

bool min_width_button(std::string_view text, float width) {
  const std::string label(text);
  return ImGui::Button(label.c_str(), ImVec2(width, 28.0f));
}

// The two buttons share one row, and the answer starts as None, so a frame without a click or key
// leaves the prompt open.
PromptAnswer prompt_buttons(bool escape_pressed, std::string_view confirm_label, float confirm_width,
                            bool enter_confirms) {
  PromptAnswer answer = PromptAnswer::None;
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  ImGui::Separator();
  // The button stands before escape_pressed in the condition because || stops at the first true
  // operand: the other way round, "Cancel" would not be drawn in the frame Escape is pressed.
  if (ImGui::Button("Cancel") || escape_pressed) answer = PromptAnswer::Cancel;
  ImGui::SameLine();
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Moves right only: with a right edge of 400 and a width of 120 the button starts at 280, but in
  // a narrow window it stays beside "Cancel" instead of covering it.
  if (right - confirm_width > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right - confirm_width);
  // Handled after Cancel: Escape and Enter in one frame confirm.
  if (min_width_button(confirm_label, confirm_width) || enter_confirms) answer = PromptAnswer::Confirm;
  return answer;
}

bool prompt_window(std::string_view title, bool* open) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(main->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const std::string name(title);
  return ImGui::Begin(name.c_str(), open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize);
}

}  // namespace penwright::remote_ui
