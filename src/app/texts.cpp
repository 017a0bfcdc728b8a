// The section heading.
#include "app/texts.hpp"

#include <imgui.h>

#include "view/fonts_ui.hpp"

namespace penwright::app {

// Passes both ends of the text, as a string_view need not be null-terminated, and restores the
// previous font.
void section_heading(std::string_view text) {
  ImGui::PushFont(view::fonts::semibold());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

}  // namespace penwright::app
