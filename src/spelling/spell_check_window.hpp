// The Spell Check window, its command and the end of its checks. UI thread only.
#pragma once

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}

namespace penwright::spelling {

// `edit.spell-check`: checks the primary selection, or the whole text when it is empty, and opens the
// window afresh; an earlier check stops. False without an active document.
bool start_spell_check_command(app::App& app);

// Each frame: the check's result taken, the window drawn, then what the user asked for carried out.
void show_spell_check_window(app::App& app, brisa::ui::Ui& ui);

// At exit: the running check stops and its aspell ends.
void end_spell_checks(app::App& app);

}  // namespace penwright::spelling
