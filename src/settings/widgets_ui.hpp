// Small helpers the Settings window's rows share: accessibility records, text fields over
// std::string and muted text. UI code only.
#pragma once

#include <string>
#include <string_view>

namespace brisa::ui {
class Ui;
}
struct ImFont;

namespace penwright::settings {

// Records the last item for assistive technology (and for tests that look controls up by label).
void describe_item(brisa::ui::Ui& ui, std::string role, std::string_view label, std::string value, bool enabled = true);

// A check box with its record.
void check_box(brisa::ui::Ui& ui, const char* label, bool& value);

// BeginCombo with its record; `width` 0 keeps the toolkit's item width. While the list opens a frame
// is requested, as the toolkit shows a new popup from its second frame only. EndCombo when true.
bool begin_combo(brisa::ui::Ui& ui, const char* label, const std::string& preview, float width = 0, int flags = 0);

// A one-line text field editing `text` in place; true when its text changed in this frame.
// `max_chars` > 0 keeps at most that many characters.
bool string_field(const char* id, const char* hint, float width, std::string& text, int max_chars = 0);

// Text in the theme's muted colour, in `font` (the current one when null).
void muted_text(std::string_view text, ImFont* font = nullptr);

// A turning arc in the text colour, one line high, then the text beside it; `time` in seconds turns it.
void spinner_line(std::string_view text, double time);

}  // namespace penwright::settings
