// The list and choice widgets of the management windows: a scroll area that lays out only the rows
// in view, a selectable row and a combo box of fixed choices, each recorded for assistive technology.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include <imgui.h>

namespace brisa::ui {
class Ui;
}

namespace penwright::automation_ui {

// A scroll area `id` as tall as its rows, at most `max_height`, drawing only the visible rows.
void list_area(const char* id, std::size_t rows, float max_height, float width,
               const std::function<void(std::size_t)>& row);

struct RowClick {
  bool clicked = false;
  bool double_clicked = false;
};
// One selectable row in `colour` (the text colour when 0).
RowClick list_row(brisa::ui::Ui& ui, std::string_view label, bool selected, ImU32 colour = 0);

// A combo box of fixed choices showing `face`; true with `chosen` set when a choice was picked.
bool choice_combo(brisa::ui::Ui& ui, const char* id, float width, std::string_view face,
                  std::span<const std::string_view> choices, std::size_t& chosen);

// A check box and a radio button with their records; true when clicked.
bool check_box(brisa::ui::Ui& ui, std::string_view label, bool& value);
bool radio(brisa::ui::Ui& ui, std::string_view label, bool active);
// A multi-line field editing `value` with no length cap; true when its text changed.
bool text_area(brisa::ui::Ui& ui, const char* id, ImVec2 size, std::string& value);

// A row of two columns with a vertical line between them, the left one `left_width` wide; the
// caller draws the left column, calls ImGui::TableNextColumn, draws the right one, then
// ImGui::EndTable. False: nothing to draw.
bool begin_two_columns(const char* id, float left_width);

// Gives the next field the keyboard when `when` holds. The field takes it in the next frame, which
// is drawn at once: a key typed before it would go past the field.
void focus_next_field(brisa::ui::Ui& ui, bool when);

// The flag a field needs to keep its text on Escape, which would otherwise restore the text it had
// when it took the keyboard, dropping all typed since.
ImGuiInputTextFlags keep_text_on_escape();

// True when the last item lost the keyboard in this frame.
bool left_last_item();

// Text in the theme's secondary colour, wrapped at the right edge of the column or window.
void wrapped_hint(brisa::ui::Ui& ui, std::string_view text);

// Puts the next button of a row beside the last item when a button labelled `label` still fits
// before the right edge; otherwise it starts the next line.
void same_line_if_fits(std::string_view label);

// The active theme's colours the windows use.
ImU32 secondary_colour();
ImU32 faint_colour();
ImU32 error_colour();

}  // namespace penwright::automation_ui
