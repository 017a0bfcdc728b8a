// The Encrypt File and Decrypt File window and its two commands. UI thread only.
#pragma once

#include <string_view>

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}

namespace penwright::encryption {

// `file.encryption.encrypt-file` and `file.encryption.decrypt-file` open the window prefilled from
// the active document's path (replacing an open one, unless its job runs); false for any other id.
bool open_crypt_command(app::App& app, std::string_view id);

// Whether the window is open: it then holds the keyboard.
bool crypt_window_open(const app::App& app);

// Each frame: the window while it is open, a finished job's outcome, and what the user asked for.
void show_crypt_window(app::App& app, brisa::ui::Ui& ui);

// At exit: a run still going stops, and its output with it. The exit's own writes wait on the disk,
// which a gigabyte being written keeps busy: the run would end meanwhile and name its output after
// the window was closed.
void end_crypt_run(app::App& app);

}  // namespace penwright::encryption
