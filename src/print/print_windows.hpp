// The Print, Print All Files and Page Setup windows, drawn each frame while open. UI thread only.
#pragma once

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}

namespace penwright::print {

// The request's progress and outcome first, then Page Setup, then Print.
void show_print_windows(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::print
