// The output panel, drawn at its place in the window layout while it is shown.
#pragma once

#include <functional>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::workspace {

// Lays out the bottom panel of the given height and runs the body inside it.
using OutputPanelFrame = std::function<void(float height, const std::function<void()>& body)>;

// Once a frame: takes in the running job's output, also while the panel is hidden; then, while it is
// shown, the header (title, spinner and "Stop" while a job runs, Copy, Clear, close), the git row
// while the git command line is shown, and the lines. The buttons and a submitted line act after.
void show_output_panel(app::App& app, brisa::ui::Ui& ui, const OutputPanelFrame& frame);

}  // namespace penwright::workspace
