// The clipboard registers: copying to the active one, the history of copied texts, choosing the
// active register, reading the system clipboard, and the text of the active register.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "commands/clipboard_slots_state.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::commands {

// Empty texts are ignored; an equal entry moves to the front; past 30 the oldest go.
void push_clipboard_history(ClipboardState& state, std::string_view text);

// Register 1 to 9: replaces its text silently. Register 0: the system clipboard through the
// toolkit, the App's copy of it, and "Copied {} characters". Both add the text to the history.
void copy_to_clipboard(app::App& app, brisa::ui::Ui& ui, const std::string& text);

// What the active register holds: the App's copy of the system clipboard for 0.
const std::string& active_register_text(const app::App& app);

// The register an `edit.clipboards.*` id selects: the number after its last hyphen (decimal
// digits, an optional leading "+", at most 255), else 0. Ids naming no register 1 to 9 give 0.
std::uint8_t register_for_command(std::string_view id);

// "Using the system clipboard" / "Using user clipboard {}".
std::string register_choice_status(std::uint8_t active);

// The system clipboard's text now, or none when it holds none or cannot be read.
std::optional<std::string> read_system_clipboard();
// The program's own reader, used by read_system_clipboard in place of SDL's (which gives nothing for
// large selections); it reports its failures itself.
void set_system_clipboard_reader(std::function<std::optional<std::string>()> reader);

}  // namespace penwright::commands
