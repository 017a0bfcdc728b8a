// The Settings window's content: the page list beside the selected page, every control editing a
// field of the working record in place. UI thread; draws with Dear ImGui inside the caller's window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "settings/prefs.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::settings {

// The page list (170 points) and the selected page side by side, filling the window; the page scrolls
// when the window is smaller than its content. `shortcuts_request` is set when "Keyboard Shortcuts…"
// is pressed.
void settings_window_contents(brisa::ui::Ui& ui, std::size_t& page, Prefs& working, bool& shortcuts_request);

// "SETTINGS", one row per page (a click selects it), then the note.
void settings_page_list(brisa::ui::Ui& ui, std::size_t& page);

// The page's heading, its description line, 12 points of space and its controls.
void draw_settings_page(brisa::ui::Ui& ui, std::size_t page, Prefs& working, bool& shortcuts_request);

// The rows that are more than one control.
void column_marker_row(brisa::ui::Ui& ui, std::optional<std::size_t>& column_guide);
void word_chars_row(brisa::ui::Ui& ui, std::string& word_chars);
void backup_row(brisa::ui::Ui& ui, bool enabled, std::string& suffix, std::size_t& keep);
void escape_char_row(brisa::ui::Ui& ui, char32_t& escape_char);
void encoding_combo(brisa::ui::Ui& ui, const char* label, std::string& field);
void service_address_row(brisa::ui::Ui& ui, const char* label, std::optional<std::string>& address);
void services_page(brisa::ui::Ui& ui, Services& services);

}  // namespace penwright::settings
