// The Rename File window: renames the active document's file on disk and follows it in the settings'
// file lists and the open project. UI thread only.
#pragma once

#include <string_view>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens the window on the active document's file name; false (and a problem in the status) when the
// document has no file.
bool open_rename_file_window(app::App& app);

// Draws the window while it is open; called from the extras' frame step.
void show_rename_file_window(app::App& app, brisa::ui::Ui& ui);

// The confirmed rename of the active document's file to `typed`; every outcome in the status.
void rename_active_file(app::App& app, std::string_view typed);

}  // namespace penwright::extras
