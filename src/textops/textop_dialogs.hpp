// The text-operation windows, drawn once per frame after the central editor area.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::textops {

// Draws every open text-operation dialog of the App and carries out what its controls asked for
// after its window, in the same frame. UI thread only.
void draw_textop_dialogs(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::textops
