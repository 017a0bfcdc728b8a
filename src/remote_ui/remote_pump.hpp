// The per-frame pump of the remote features on the UI thread.
#pragma once

namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

// Keeps the repaint notifier and reads the account store on the first frame; then applies every
// remote event waiting, in arrival order.
void pump_remote_events(app::App& app);

}  // namespace penwright::remote_ui
