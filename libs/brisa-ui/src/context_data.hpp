// Data of one type kept with a Dear ImGui context, made on first use and freed when the context
// shuts down.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace brisa::ui {

template <class T>
struct ContextData {
  static void forget(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<T*>(hook->UserData);
    hook->UserData = nullptr;
  }

  static T& of(ImGuiContext& context) {
    for (ImGuiContextHook& hook : context.Hooks)
      if (hook.Type == ImGuiContextHookType_Shutdown && hook.Callback == forget && hook.UserData != nullptr)
        return *static_cast<T*>(hook.UserData);
    auto* data = new T;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = forget;
    hook.UserData = data;
    ImGui::AddContextHook(&context, &hook);
    return *data;
  }
};

}  // namespace brisa::ui
