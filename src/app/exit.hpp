// Closing the window: the close-request hook that turns a close into the exit flow, and the exit
// clean-up that saves what must survive the process.
#pragma once

#include "app/app.hpp"
#include "app/frame_window.hpp"

namespace penwright::app {

// Called once per frame before the update. True when the window may close now; otherwise the close
// request is cancelled and the exit flow (Unsaved Macros prompt or the close queue) starts or goes on.
bool close_request_hook(App& app, const WindowFrame& window);

// Saves the session's open files, writes pending settings and removes this process's recovery files.
void app_cleanup(App& app);

// Called once when the window closes for good: the clean-up, then the single-instance file.
void on_exit(App& app);

}  // namespace penwright::app
