// The Quick Open window: a query field over the best-matching files of the project or of the folder
// around the active document. UI thread only.
#pragma once

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Starts listing the candidates on a job, replacing an open window and dropping its job.
void open_quick_open(app::App& app);

// Opens the chosen file after the window; closes on Escape and the close button.
void show_quick_open_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
