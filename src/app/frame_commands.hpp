// The one place where the frame hands command calls to the command dispatcher.
#pragma once

#include <string_view>

#include <brisa-keymap/command_call.hpp>
#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

// Runs one call (key presses, the menu bar, prompts, the editor area's context menu) and logs
// "command {id}" to the file named by PENWRIGHT_DEBUG_LOG.
void run_frame_command(App& app, brisa::ui::Ui& ui, const brisa::keymap::CommandCall& call);
void run_frame_command(App& app, brisa::ui::Ui& ui, std::string_view id);

// Appends a line to the file named by PENWRIGHT_DEBUG_LOG, when it is set.
void debug_log_line(std::string_view line);

}  // namespace penwright::app
