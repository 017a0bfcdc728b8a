// The remote account store file, remote-accounts.json in the settings folder: read once per run,
// rewritten whole right after each change. Problems are shown as status messages.
#pragma once

namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

inline constexpr const char* account_store_file_name = "remote-accounts.json";

void load_remote_accounts(app::App& app);
void save_remote_accounts(app::App& app);

}  // namespace penwright::remote_ui
