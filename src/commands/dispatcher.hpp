// The command dispatcher: every command call of the window (keys, menus, toolbars, the status bar,
// prompts, macros and scripts) goes through run_command, on the UI thread, inside the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <brisa-keymap/command_call.hpp>

#include "app/app.hpp"
#include "editor/view_state.hpp"
#include "settings/prefs.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::commands {

using brisa::keymap::CommandCall;

enum class DispatchResult : std::uint8_t {
  Done = 0,     // carried out, or nothing to act on (no tab, no document)
  Refused = 1,  // disabled, not in this build, unknown to every handler, or arguments named nothing usable
  NotMine = 2,  // only from a handler: the next one is asked; run_command never returns it
};

// Runs one call to the end. Problems of the operations it starts are status messages, not results.
DispatchResult run_command(app::App& app, brisa::ui::Ui& ui, const CommandCall& call);

// The label of the first catalog entry with the id, in catalog order; the id itself when none has it.
std::string command_label(const app::App& app, std::string_view id);

// The call's "index" member when it is a non-negative integer, else 0.
std::size_t index_argument(const CommandCall& call);

// The editing settings copied for one call; a tab width of 0 reads as 1.
editor::EditOptions edit_options_from(const settings::Prefs& prefs);

}  // namespace penwright::commands
