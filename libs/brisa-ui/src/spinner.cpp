/*
 * Draws an open arc that turns with Dear ImGui's clock, centred in a slot as high as a framed
 * control, and asks for the frames that keep it moving.
 */
#include "brisa-ui/spinner.hpp"

#include <imgui.h>

#include <chrono>
#include <numbers>

#include "brisa-ui/ui.hpp"

namespace brisa::ui {

void spinner(Ui& ui, float radius, std::uint32_t colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(radius * 2, height));
  const ImVec2 centre(at.x + radius, at.y + height / 2);
  constexpr float turn = 2 * std::numbers::pi_v<float>;
  // Six radians a second, just under one turn.
  const float start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius - 1, start, start + turn * 0.7f, 16);
  draw->PathStroke(colour, 0, 2);
  // About 30 frames a second; without the request the arc could stand still until the next input.
  ui.repaint().request_repaint_after(std::chrono::milliseconds(33));
}

}  // namespace brisa::ui
