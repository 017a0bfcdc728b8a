// The update step of each frame: the daily automatic check, the workers' results, the "Penwright
// Updates" window and its answers; the check the user asks for; the restart after the exit.
#pragma once

#include "app/app.hpp"
#include "app/frame_window.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::update_ui {

// A user's check (`manual`) shows Checking at once and its outcome later; an automatic one stays
// silent unless it finds a newer version that was not skipped. One check runs at a time.
void start_update_check(app::App& app, bool manual);

// Once per frame, after the workspace dialogs and before the feature windows.
void run_update_step(app::App& app, brisa::ui::Ui& ui, app::WindowFrame& window);

// Called by the exit once settings, session and the instance file are written: starts the program
// again, without arguments, when Restart Now asked for it.
void restart_if_asked(const app::App& app);

}  // namespace penwright::update_ui
