// Drawing widgets inside one undecorated window that covers the headless screen.
#pragma once

#include "brisa-ui/headless.hpp"

#include <imgui.h>

#include <functional>

namespace brisa::ui {

inline std::function<void(Ui&)> in_host(float width, float height, std::function<void(Ui&)> body) {
  return [=](Ui& ui) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body(ui);
    ImGui::End();
  };
}

inline PointerButtonEvent button(float x, float y, bool pressed) {
  return PointerButtonEvent{x, y, PointerButton::Primary, pressed, {}};
}

}  // namespace brisa::ui
