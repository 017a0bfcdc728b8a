// The App's side of the native dialog broker: whether a dialog is running, starting the next one.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

// True while a native file or message dialog of the App's dialog queue is showing.
bool native_dialog_running(const App& app);

// The answers of finished dialogs, each handled by the purpose it was asked with.
void drain_dialog_answers(App& app, brisa::ui::Ui& ui);

// Starts the next queued dialog when none is running; last in the frame.
void pump_dialog_requests(App& app);

}  // namespace penwright::app
