// Select Range, Set Column Marker and Bookmarks: windows that move around the active document or set
// where its column marker stands. UI thread only.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens Select Range on the primary caret's line and column, twice ("1" without a document).
void open_select_range_window(app::App& app);
// Opens Set Column Marker on the current marker's column, or 80.
void open_column_marker_window(app::App& app);

// The typed range selected in the active pane, or the message shown; the window closes on success.
void confirm_select_range(app::App& app, brisa::ui::Ui& ui);

// Draw each window while it is open; called from the extras' frame step.
void show_select_range_window(app::App& app, brisa::ui::Ui& ui);
void show_column_marker_window(app::App& app, brisa::ui::Ui& ui);
void show_bookmarks_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
