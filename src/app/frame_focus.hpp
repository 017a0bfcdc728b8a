// Widget ids of the editor panes and the focus steering of the per-frame update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

// The id made from "penwright-editor", the document id and the pane index: independent of Dear ImGui's
// id stack, so the key dispatch outside any window and the editor area inside its child agree.
brisa::ui::WidgetId editor_pane_id(std::uint64_t document_id, std::size_t pane);

// The active tab's active pane id; none without a tab.
std::optional<brisa::ui::WidgetId> active_editor_id(const App& app);

// Requests the keyboard focus for the active editor (when there is one) and sets the countdown to 3.
void focus_active_editor(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
