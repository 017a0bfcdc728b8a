// Dear ImGui text fields over a std::string of any length.
#pragma once

#include <imgui.h>

namespace brisa::ui {

// The InputText callback of a field with ImGuiInputTextFlags_CallbackResize whose UserData is the
// std::string it edits: the string's size follows the text, and the field keeps its buffer.
int grow_string(ImGuiInputTextCallbackData* data);

// Wipes what Dear ImGui keeps of the text field `id` when it holds the edit state (its text, the
// copy made at activation, its undo record) and lets the field go: a password leaves no copy behind.
void wipe_text_field(ImGuiID id);

}  // namespace brisa::ui
