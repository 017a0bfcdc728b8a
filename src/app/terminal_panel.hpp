// The local terminal panel at the bottom of the window: header, toolbar and the terminal view.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::app {

// Once per frame, whether the panel is open or not: pumps the shell's output, and while the panel is
// open draws it through `panel` (which lays out a bottom panel of the height and runs the body).
void show_local_terminal(App& app, brisa::ui::Ui& ui, bool insert_key_held,
                         const std::function<void(float height, const std::function<void()>& body)>& panel);

// Whether output of the local terminal or the console waits to be fed into its screen.
bool output_waiting(const App& app);
// Between frames: feeds that output until `deadline`; true while some still waits.
bool feed_waiting_output(App& app, std::chrono::steady_clock::time_point deadline);

// True while the panel is open and its terminal has the keyboard: the shortcuts stay away.
bool local_terminal_focused(const App& app, const brisa::ui::Ui& ui);

// Dragging a bottom panel's top edge up makes it taller, never below `least`.
void bottom_panel_grip(float& height, float least, const char* id);
// What a terminal view copied: the status, the clipboard history and register 0.
void take_terminal_copy(App& app, const std::string& copied);

// The folder a new shell starts in: the active document's, else the open project's, else none.
std::optional<std::filesystem::path> terminal_start_folder(const App& app);

}  // namespace penwright::app
