// The one pending modal prompt and the Go To prompt, drawn each frame with their answers carried out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "app/frame_window.hpp"
#include "app/pending_modal.hpp"

namespace penwright::app {

// Once per frame after the editor area: the pending prompt (its answer runs in this frame), then the
// Go To prompt, then the Settings and About windows.
void show_pending_modal(App& app, brisa::ui::Ui& ui, WindowFrame& window);

// Carries out answer `choice` of the pending prompt: 0 the left button, 1.. the choices, rightmost
// first. The prompt is removed first; Hex Insert/Delete is not answered through here.
void answer_pending_modal(App& app, brisa::ui::Ui& ui, WindowFrame& window, const PendingModal& modal,
                          std::size_t choice);

// Hex Insert/Delete on the active tab's hex view; the error text to show, none on success.
std::optional<std::string> apply_hex_insert_delete(App& app, HexEditMode mode, std::uint64_t count);

// Submits the Go To text; false when it does not parse (the prompt stays open).
bool submit_goto(App& app, brisa::ui::Ui& ui, const std::string& text);

}  // namespace penwright::app
