/*
 * Lets a Dear ImGui text field edit a std::string that grows with its text, and overwrites the
 * copies of that text in Dear ImGui's input state.
 */
#include "brisa-ui/string_field.hpp"

#include <imgui_internal.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace brisa::ui {

int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing may move the string's storage, so Dear ImGui needs the new address.
    data->Buf = text->data();
  }
  return 0;
}

void wipe_text_field(ImGuiID id) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  // Text fields share this one state, so without the id check another field's text would be wiped.
  if (g == nullptr || id == 0 || g->InputTextState.ID != id) return;
  ImGuiInputTextState& state = g->InputTextState;
  // Volatile stores, so that the compiler keeps writes to memory that is not read again.
  auto zero = [](void* p, std::size_t n) {
    auto* bytes = static_cast<volatile unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = 0;
  };
  zero(state.TextW.Data, static_cast<std::size_t>(state.TextW.size_in_bytes()));
  zero(state.TextA.Data, static_cast<std::size_t>(state.TextA.size_in_bytes()));
  zero(state.InitialTextA.Data, static_cast<std::size_t>(state.InitialTextA.size_in_bytes()));
  // The undo records can still hold deleted characters.
  zero(&state.Stb.undostate, sizeof state.Stb.undostate);
  state.CurLenW = state.CurLenA = 0;
  state.ID = 0;
  if (g->ActiveId == id) ImGui::ClearActiveID();
}

}  // namespace brisa::ui
