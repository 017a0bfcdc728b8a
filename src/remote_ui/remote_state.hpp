// The application's remote state: the account store in memory, the event channel, the secrets typed
// during the run, the Remote Files panel's state and the windows' slots. Read and written on the UI
// thread only; threads receive copies, channel ends and notifier clones, never a field.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <penwright-remote/backend.hpp>

#include "remote_ui/account_file.hpp"
#include "remote_ui/console_flow.hpp"
#include "remote_ui/listing_rows.hpp"
#include "remote_ui/remote_session.hpp"
#include "remote_ui/remote_windows.hpp"
#include "terminal/terminal_screen.hpp"

namespace penwright::remote_ui {

struct RemoteUiState {
  // Account store and connections.
  AccountFile account_file;
  std::optional<RemoteEventSender> event_sender;
  std::optional<RemoteEventReceiver> event_receiver;
  std::optional<RepaintNotifier> repaint_notifier;
  RepaintNotifier window_repaint;  // the window's, set when the App is made; the pump keeps it
  std::map<std::uint64_t, RemoteConnection> connections;
  std::map<std::string, std::string> session_passwords;    // account id → password; memory only
  std::map<std::string, std::string> session_passphrases;  // account id → key passphrase; memory only
  std::optional<std::string> keyring_refusal_reason;

  // Remote Files panel.
  std::optional<std::string> browser_account_id;
  std::string current_folder;
  std::string folder_input;
  std::vector<remote::RemoteEntry> entries;  // written through replace_remote_entries only
  std::uint64_t entries_generation = 0;      // names the content of `entries` for the rows cache
  RemoteListingRows listing_rows;
  std::optional<std::string> panel_error;
  std::string filter;  // never saved
  std::set<std::string> selection;
  std::optional<std::string> keyboard_row;  // the listing row the keyboard is on
  bool scroll_to_keyboard_row = false;
  std::optional<std::size_t> menu_choice;  // the row menu's item the keyboard is on, while open by keys
  bool menu_pick = false;  // Enter (pick) or Escape (close) in that menu this frame
  bool menu_close = false;
  bool focus_listing = false;  // the listing takes the keyboard once it shows
  std::optional<RenamePrompt> rename_prompt;
  std::optional<NewFolderPrompt> new_folder_prompt;
  std::optional<DeletePrompt> delete_prompt;
  std::optional<ReplacePrompt> replace_prompt;
  std::vector<std::string> pending_download_names;
  // Where the names were listed when Download To was asked: the answer downloads from there.
  std::optional<PromptPlace> pending_download_place;
  std::optional<std::uint64_t> browser_connection;
  // Control and data channel encrypted, as the Browser connection reported; absent: unknown.
  std::optional<std::pair<bool, bool>> browser_encryption;
  bool panel_open = false;
  float panel_width = 300;  // dragged by the panel's left edge
  bool listing_pending = false;
  bool recent_expanded = false;

  // SSH/Telnet console.
  bool console_open = false;
  std::optional<std::string> console_account_id;
  std::optional<StoredAccount> console_account;  // of the session started last
  std::optional<remote::ConsoleHandle> console_handle;
  std::optional<ConsoleJobReceiver> console_events;
  ConsoleState console_state;
  bool console_encrypted = false;
  terminal::TerminalScreen console_screen{24, 80, 5000};
  std::pair<std::uint16_t, std::uint16_t> console_size{0, 0};  // columns, rows; 0: not drawn yet
  float console_wheel = 0;
  float console_height = 220;  // dragged by the panel's top edge
  std::uint32_t console_widget_id = 0;  // the terminal view's, as drawn last
  bool console_focus_request = false;   // the session came up: the terminal takes the keyboard

  // Windows, transfers and prompts.
  std::optional<AccountManager> account_manager;  // absent: the window is closed
  std::vector<TransferRow> transfers;              // oldest first
  std::optional<HostKeyPrompt> host_key_prompt;
  std::optional<std::string> host_key_changed_text;
  std::optional<PasswordPrompt> password_prompt;
  std::optional<ConflictPrompt> conflict_prompt;
  std::optional<SaveToPrompt> save_to_prompt;
  std::map<std::uint64_t, std::uint64_t> uploading;  // document id → transfer id
  std::optional<std::pair<std::string, std::string>> error_details;  // title, error line
  std::uint64_t next_remote_id = 0;  // increased before each use: the first id is 1
  bool accounts_loaded = false;
  // The store's file exists but could not be read: the next save keeps it aside first.
  bool accounts_file_damaged = false;
  bool transfers_window_open = false;
};

// The secret service can be used and has refused nothing this run.
bool passwords_storable(const RemoteUiState& remote);
// A new listing, or none: the listing rows are rebuilt on the next frame.
void replace_remote_entries(RemoteUiState& remote, std::vector<remote::RemoteEntry> entries);

}  // namespace penwright::remote_ui
