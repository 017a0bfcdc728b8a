// The macro recorder: what the user does while a recording runs becomes its steps. Every dispatched
// command passes through record_command first; the editor's keys and text of a frame follow after
// the editor area. Nothing is recorded while a host call runs for a macro or a script.
#pragma once

#include <span>
#include <string_view>

#include <brisa-keymap/command_call.hpp>

#include "automation_ui/automation_state.hpp"
#include "view/recorder_event.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::automation_ui {

// False for the automation, window, help and project commands and the dialog commands.
bool is_recordable(std::string_view id);

// Before any handler runs; a call that is then refused or fails is recorded all the same.
void record_command(app::App& app, const brisa::keymap::CommandCall& call);

// A navigation key with Shift: consecutive ones join one StartSelect … EndSelect run.
void record_selecting_key(Recording& recording, std::string_view key_name);

// The frame's editor events, in the order the editor handled them.
void record_editor_events(app::App& app, std::span<const view::RecorderEvent> events);

}  // namespace penwright::automation_ui
