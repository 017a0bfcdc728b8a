// The per-frame step of the auxiliary dialogs drawn after the extras windows.
#pragma once

namespace brisa::ui {
class Ui;
}

namespace penwright::app {

struct App;

// Each open dialog of the auxiliary features, once per frame on the UI thread.
void show_more_dialogs(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
