// The project commands of the workspace handler. UI thread.
#pragma once

#include <string_view>

#include "app/app.hpp"

namespace penwright::workspace {

enum class CommandOutcome : std::uint8_t { Handled, Declined, NotMine };

CommandOutcome run_project_command(app::App& app, std::string_view id);

}  // namespace penwright::workspace
