// The widgets the automation windows share: the accent button of a dialog's main action, the hint
// in the secondary colour, the find-failure choice, text fields over std::string, the form grid and
// the windows' placement. UI code only; each widget records itself for assistive technology.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

namespace brisa::ui {
class Ui;
}

namespace penwright::automation_ui {

// Records the last item for assistive technology and for tests that look controls up by label.
void describe_last_item(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value = {},
                        bool enabled = true);

// The dialog's main action: accent look when enabled; dimmed and inert when not. True when clicked.
bool action_button(brisa::ui::Ui& ui, std::string_view label, bool enabled = true);
// A plain button with its record; inert when disabled. True when clicked.
bool plain_button(brisa::ui::Ui& ui, std::string_view label, bool enabled = true);
// A small button with its record; the hover text shows while hovered (none when empty). A "###"
// part of the label is its id, as in the toolkit.
bool small_button(brisa::ui::Ui& ui, std::string_view label, std::string_view hover_text = {}, bool enabled = true);
// Text in the theme's secondary colour; "\n" starts a new line.
void hint_label(brisa::ui::Ui& ui, std::string_view text);
// A label with its record, in `font` (the current one when null) and `colour` (the text colour when 0).
void plain_label(brisa::ui::Ui& ui, std::string_view text, ImFont* font = nullptr, ImU32 colour = 0);
// "Stop the macro" (false) or "Continue" (true); true when the choice changed.
bool find_failure_combo(brisa::ui::Ui& ui, const char* id, bool& continue_on_failure);

// A one-line field editing `value` with no length cap; true when its text changed in this frame.
// `hint` shows while the field is empty.
bool text_field(brisa::ui::Ui& ui, const char* id, float width, std::string& value, const char* hint = nullptr);

// The dialogs' two-column grid: columns 10 points apart, rows 6 apart. A row is form_label then
// the widget; end_form_grid only when begin_form_grid returned true.
bool begin_form_grid(const char* id);
void form_label(brisa::ui::Ui& ui, std::string_view text);
void end_form_grid();

// ImGui::Begin with a record of the window's title (the name without its "###" id part); End
// follows whatever it returns.
bool begin_window(brisa::ui::Ui& ui, const std::string& name, bool* open, ImGuiWindowFlags flags);

// Window flags and placement, called right before ImGui::Begin.
inline constexpr ImGuiWindowFlags fixed_window_flags =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_AlwaysAutoResize;
inline constexpr ImGuiWindowFlags centred_window_flags = fixed_window_flags | ImGuiWindowFlags_NoMove;
inline constexpr ImGuiWindowFlags resizable_window_flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
// Anchored at the centre of the screen; at least `min_width` wide, never larger than the window.
void place_centred(float min_width = 0);
// A movable window that fits itself to its content: it first appears centred inside the application
// window, never larger than it.
void place_movable();
// A movable, resizable window: it first appears centred at `size`, cut to the application window.
void place_movable(ImVec2 size);

// A key pressed this frame, repeats not counted.
inline bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }
// Vertical space of `height` points.
inline void space(float height) { ImGui::Dummy(ImVec2(0, height)); }
// Whether the text is only ASCII white space.
inline bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace penwright::automation_ui
