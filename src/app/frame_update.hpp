// The per-frame update of the App: the work drained before layout, the keyboard dispatch, and the
// window laid out in its fixed order of panels, prompts and windows.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "app/frame_window.hpp"

namespace penwright::app {

// Once per frame on the UI thread, between ImGui::NewFrame and Render. The shell runs
// close_request_hook first and the keymap's events are still in the frame's input.
void update_app(App& app, brisa::ui::Ui& ui, WindowFrame& window);

// The keyboard dispatch of the frame (key presses through the keymap into commands, the Insert-key
// rule, the four fixed clipboard chords, the internal clipboards' events). One step of update_app.
void dispatch_keys(App& app, brisa::ui::Ui& ui, const WindowFrame& window);

}  // namespace penwright::app
