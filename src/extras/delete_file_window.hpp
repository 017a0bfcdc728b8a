// The Delete File window: moves the active document's file to the Trash and closes its tab. UI thread only.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens the window for the active document; false (and a problem in the status) when it has no file.
bool open_delete_file_window(app::App& app);

// Draws the window while it is open; called from the extras' frame step.
void show_delete_file_window(app::App& app, brisa::ui::Ui& ui);

// The confirmed action: the file to the Trash, then its document closed without a question.
void move_active_file_to_trash(app::App& app);

}  // namespace penwright::extras
