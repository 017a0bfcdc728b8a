// The Remote Files panel: what the user asked for while it was drawn, carried out after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "remote_ui/console_panel.hpp"

namespace brisa::ui {
class Ui;
}
namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

struct RemoteUiState;

// Built fresh every frame, empty at its start.
struct BrowserPanelIntents {
  bool close = false;
  bool open_manager = false;
  std::optional<std::string> chosen_account;
  bool connect = false;
  bool disconnect = false;
  std::optional<std::string> folder_to_list;
  std::optional<std::string> file_to_open;
  std::optional<std::vector<std::string>> names_to_download;
  bool upload = false;
  bool new_folder = false;
  std::optional<std::string> name_to_rename;
  std::optional<std::vector<std::pair<std::string, bool>>> entries_to_delete;  // name, folder-like
  std::optional<std::pair<std::string, std::string>> recent_to_open;          // account id, path
  std::optional<std::uint64_t> transfer_to_cancel;
  bool toggle_transfers_window = false;
  int leave_listing = 0;  // Tab (1) or Shift+Tab (-1) out of the list: the panel's first or last control takes the keyboard
  bool listing_took_keyboard = false;   // the list was given the keyboard it waited for
};

inline constexpr float PANEL_WIDTH_FIRST = 300, PANEL_WIDTH_LEAST = 220, PANEL_WIDTH_MOST = 560;

// Places a side panel of the given width on the right and draws `body` into it.
using RightPanel = std::function<void(float width, const std::function<void()>& body)>;

// The console panel in `bottom` (none: not shown), then the Remote Files panel while `panel_open`,
// then what it asked for.
void show_remote_panels(app::App& app, brisa::ui::Ui& ui, const RightPanel& panel, const BottomPanel& bottom = {},
                        bool insert_key_held = false);
// (Re)connects the panel to the account `browser_account_id` names.
void connect_browser_account(app::App& app);
// FTP Browser: the panel shown or hidden, with an account chosen when it has none.
void toggle_remote_panel(app::App& app);
// The store's default file-transfer account, else the first one, when the panel has none.
void choose_panel_account(RemoteUiState& remote);
// FTP Browser, Open from FTP, Save to FTP and Uploads/Downloads: true when carried out, false when
// it could not act (no active tab); none for another id.
std::optional<bool> run_remote_panel_command(app::App& app, std::string_view id);

}  // namespace penwright::remote_ui
