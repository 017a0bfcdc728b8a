// Function List, Clipboard History and Process List: panels that stay open beside the editor. UI
// thread only.
#pragma once

#include <string>
#include <vector>

#include "app/app.hpp"

namespace brisa::ui {
class Ui;
}

namespace penwright::extras {

// The Process List's rows: one per kind of background job running, in a fixed order.
std::vector<std::string> running_job_rows(const app::App& app);

// Draw each window while it is open; called from the extras' frame step.
void show_function_list_window(app::App& app, brisa::ui::Ui& ui);
void show_clipboard_history_window(app::App& app, brisa::ui::Ui& ui);
void show_process_list_window(app::App& app, brisa::ui::Ui& ui);

}  // namespace penwright::extras
