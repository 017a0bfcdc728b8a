// The git toolbar's branch. UI thread.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace penwright::workspace {

// Once a frame while the toolbar shows: the branch of the active repository, asked off the frame;
// none ("no repository") outside one or before git answered.
std::optional<std::string> git_toolbar_branch(app::App& app);

}  // namespace penwright::workspace
