// The Help window (every catalog command, searchable and runnable) and the Welcome page. UI thread
// only.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// Opens Help, or replaces an open one's query, on `query`, with the keyboard in its search field.
void open_help_window(app::App& app, std::string query);
void open_welcome_window(app::App& app);

// Draw the windows while they are open and act on their requests; called from the extras' frame step.
void show_help_window(app::App& app, brisa::ui::Ui& ui);
void show_welcome_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
