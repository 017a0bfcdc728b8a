// The "Penwright Updates" window's body and buttons: it draws one state and reports what was asked.
#pragma once

#include "update_ui/update_check.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::update_ui {

struct WindowAnswers {
  bool notifications = true;  // the check box as the user left it
  bool skip = false;          // Skip This Version
  bool open_page = false;     // Open Download Page
  bool back = false;
  bool update_now = false;
  bool restart_now = false;
  bool close = false;        // Not Now, Close, Later
  bool title_close = false;  // the title bar's close button
};

// Draws the window for `state`; `kind` picks Available's hint.
WindowAnswers show_update_window(brisa::ui::Ui& ui, const UpdateState& state, update::InstallKind kind, bool notifications,
                                 bool takes_keyboard, double time);

}  // namespace penwright::update_ui
