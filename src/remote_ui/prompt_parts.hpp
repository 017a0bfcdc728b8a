// The building blocks of the remote prompts: a button of a minimum width, the Cancel / confirm row,
// and the prompt's window frame.
#pragma once

#include <cstdint>
#include <string_view>

namespace penwright::remote_ui {

// A button laid out in `width` × 28 points, its text centred; true when clicked.
bool min_width_button(std::string_view text, float width);

// The answer of a prompt's button row in this frame.
enum class PromptAnswer : std::uint8_t { Cancel = 0, Confirm = 1, None = 2 };
// 12 points of space, a separator, "Cancel" at the left and the confirm button at the right. Escape
// or "Cancel" cancels; the confirm button or `enter_confirms` confirms, and wins when both happen.
PromptAnswer prompt_buttons(bool escape_pressed, std::string_view confirm_label, float confirm_width,
                            bool enter_confirms);

// Begins the prompt's window, centred on the main window, neither collapsible nor resizable; the
// caller sets the width first and calls ImGui::End whatever this returns.
bool prompt_window(std::string_view title, bool* open = nullptr);

}  // namespace penwright::remote_ui
