// The active editor's widget id and the request that gives it the keyboard focus.
#pragma once

#include <optional>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

// The hex view's id when the active document shows one, else the active pane's editor id; none
// without a tab.
std::optional<brisa::ui::WidgetId> active_editor_id(const App& app);

// Requests the keyboard focus for the active editor (when there is one) and sets the countdown to 3.
void focus_active_editor(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
