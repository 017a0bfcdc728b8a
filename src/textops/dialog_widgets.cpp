// The shared text field and note of the text-operation windows.
#include "textops/dialog_widgets.hpp"

#include <cfloat>

#include <brisa-ui/string_field.hpp>

#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::textops {

// Draws two small ImGui pieces: a text field that edits the caller's string in place and grows it
// through a resize callback, and a line of small themed text.
bool text_field(const char* id, float width, std::string& value) {
  ImGui::SetNextItemWidth(width);
  return ImGui::InputText(id, value.data(), value.capacity() + 1,
                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &value);
}

void note(const char* text) {
  constexpr float size = 11.5f;
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text);
  ImGui::GetWindowDrawList()->AddText(font, size, ImGui::GetCursorScreenPos(),
                                      view::to_imgui_colour(view::active_palette().weak_text), text);
  // Drawing through the draw list does not move the layout cursor; this reserves the measured size
  // for the note.
  ImGui::Dummy(extent);
}

}  // namespace penwright::textops
