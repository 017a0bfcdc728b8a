// The New Custom window: a new untitled document with a chosen language, encoding and line
// terminator. UI thread only.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens the window, or resets an open one, on the files settings' encoding and line terminator and
// plain text.
void open_new_custom_window(app::App& app);

// Draws the window while it is open; called from the extras' frame step.
void show_new_custom_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
