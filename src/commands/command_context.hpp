// Filling the command-state rules' context from the App, once per frame (menus, toolbars and the
// dispatcher's availability step read it).
#pragma once

#include "app/app.hpp"
#include "commands/command_state.hpp"

namespace penwright::commands {

// The context borrows from the App and from `facts_storage`, which must outlive it.
CommandContext command_context(const app::App& app, DocumentFacts& facts_storage);

}  // namespace penwright::commands
