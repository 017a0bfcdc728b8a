// The Settings and About windows' frames: placement, the commit of the Settings window's working
// record and its follow-ups, and the About text. Drawn by show_pending_modal while their flags are set.
#pragma once

#include <brisa-ui/ui.hpp>

#include "app/app.hpp"

namespace penwright::app {

inline constexpr float settings_window_width = 720, settings_window_height = 480;
inline constexpr float about_window_width = 380;

// One frame of the Settings window: a fresh working copy of the settings, the window, then the
// commit with its follow-ups (theme, find defaults, every document's undo grouping); the close
// button clears preferences_open at the end of the frame.
void show_settings_window(App& app, brisa::ui::Ui& ui);

// One frame of the About window; its close button clears about_open.
void show_about_window(brisa::ui::Ui& ui, bool& open);

// The About window's centred column: icon, name, version, the two sentences and the credits.
void about_content(brisa::ui::Ui& ui);

}  // namespace penwright::app
