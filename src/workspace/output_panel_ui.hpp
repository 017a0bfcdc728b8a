// The output panel's content, drawn at its place in the window layout while it is shown.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::workspace {

// Header (title, Copy, Clear, close), then the lines; the buttons act after the lines are drawn.
void draw_output_panel(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::workspace
