// Insert Color, ASCII Table and Tag List: windows that put text into the active document. UI
// thread only.
#pragma once

#include <string_view>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens Insert Color on the colour #336699, whatever was picked before.
void open_insert_color_window(app::App& app);

// Wraps the active pane's primary selection in `snippet` (the selection where its "|" is) and leaves
// one caret after the wrapped text; false when nothing was changed.
bool wrap_primary_selection(app::App& app, std::string_view snippet);

// Draw each window while it is open; called from the extras' frame step.
void show_insert_color_window(app::App& app, brisa::ui::Ui& ui);
void show_ascii_table_window(app::App& app, brisa::ui::Ui& ui);
void show_tag_list_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
