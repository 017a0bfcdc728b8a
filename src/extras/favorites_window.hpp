// The Favorite Files window: the settings' list of favorite paths, added to, removed from and opened.
// UI thread only.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

void open_favorites_window(app::App& app);

// Draws the window while it is open; called from the extras' frame step.
void show_favorites_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
