// The second half of the frame: the window's panels in their fixed order, the editor area, the
// prompts and feature windows, the focus countdown, the next native dialog and the settings save.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"
#include "app/frame_window.hpp"

namespace penwright::app {

// Panel heights in points.
inline constexpr float menubar_height = 26, toolbar_height = 38, toolbar_large_height = 46, statusbar_height = 24,
                       web_toolbar_height = 30, git_toolbar_height = 30, tabs_height = 28;

void lay_out_window(App& app, brisa::ui::Ui& ui, WindowFrame& window);

// A menu of the bar was open, or the bar held the keyboard, in this pass or one of the two before.
bool menu_bar_recent(const brisa::ui::Ui& ui);

// The countdown is about to hand the keyboard back (a menu, prompt or window has just closed) and
// nothing else holds it: keys read in the next frame would reach neither what closed nor the editor.
bool keyboard_returning(const App& app, const brisa::ui::Ui& ui);

// A key or a released button (which the toolkit may pass on a frame late) may have closed the window
// the user is in: the next frame, which no longer draws it, hands the keyboard on before the keys
// typed meanwhile are read.
void hold_keys_while_a_window_may_close(brisa::ui::Ui& ui);

// Step 12: gives the focus back to the editor over a few frames once nothing else wants it.
void run_focus_countdown(App& app, brisa::ui::Ui& ui);

}  // namespace penwright::app
