// The Keyboard Shortcuts window's place in the App: opening it from Settings, one frame of it, and
// what the App does with its outcomes.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

inline constexpr std::string_view shortcut_sets_unavailable =
    "Importing, exporting and summaries of shortcut sets are not available in this build";

// A fresh dialog, unless an unfinished one exists: that one keeps its edits and comes to the front.
void open_shortcuts_dialog(App& app);
// While it is unfinished the dialog holds the keyboard: no shortcut of the App runs.
bool shortcuts_dialog_unfinished(const App& app);
// One frame of the window, then its outcome: OK hands the overrides to the settings store.
void show_shortcuts_window(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
