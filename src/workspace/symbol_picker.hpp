// Build Tag Index, Find Symbol and its window. UI thread.
#pragma once

#include <string_view>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "workspace/project_commands.hpp"

namespace penwright::workspace {

// `project.build-tag-index` and `search.find-symbol`.
CommandOutcome run_tag_index_command(app::App& app, std::string_view id);

// The tag command of the open project's confirmed options, as the output panel's job.
void run_tag_command(app::App& app, const TagOptions& options);

// Takes in the read tag file, then draws Find Symbol while its picker is present; a picked symbol
// opens after the window.
void show_symbol_picker(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::workspace
