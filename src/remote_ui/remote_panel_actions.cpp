// The Remote Files panel per frame: drawn, then what it recorded carried out in a fixed order.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>

#include <brisa-dialogs/file_dialog.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "editor/tab.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/listing_rows.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_panel_view.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/transfers_window.hpp"

namespace penwright::remote_ui {
namespace {

// The panel's left edge: dragging it left widens the panel.
// Added without taking room in the layout, so that it scrolls nothing.
void width_grip(RemoteUiState& remote) {
  const ImVec2 at = ImGui::GetWindowPos();
  const ImRect grip(at, ImVec2(at.x + 4, at.y + ImGui::GetWindowHeight()));
  const ImGuiID id = ImGui::GetID("##remote-width");
  ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);  // no stop of Tab: a keyboard cannot drag it
  const bool added = ImGui::ItemAdd(grip, id);
  ImGui::PopItemFlag();
  if (!added) return;
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(grip, id, &hovered, &held);
  if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (held)
    remote.panel_width = std::clamp(remote.panel_width - ImGui::GetIO().MouseDelta.x, PANEL_WIDTH_LEAST, PANEL_WIDTH_MOST);
}

// A native dialog of the panel, starting in the chosen account's local folder when it names one.
void request_local_pick(app::App& app, const PanelFrame& frame, brisa::dialogs::FileDialogKind kind, std::string title,
                        app::RemotePick pick) {
  brisa::dialogs::FileDialog dialog(kind);
  dialog.set_title(std::move(title));
  if (frame.account && !frame.account->account.initial_local_dir.empty())
    dialog.set_folder(frame.account->account.initial_local_dir);
  app.dialog_queue->request_dialog(std::move(dialog), pick);
}

// The list has rows, and so takes the keyboard when asked.
bool listing_has_rows(RemoteUiState& remote, const PanelFrame& frame) {
  return frame.connected &&
         !remote_listing_rows(remote.listing_rows, remote.entries, remote.entries_generation, remote.filter).empty();
}

void carry_out(app::App& app, brisa::ui::Ui& ui, const std::string& window, const PanelFrame& frame,
               BrowserPanelIntents& intents) {
  RemoteUiState& remote = *app.remote;
  if (intents.close) remote.panel_open = false;
  if (intents.open_manager) open_account_manager(app, remote.browser_account_id);
  if (intents.chosen_account && intents.chosen_account != remote.browser_account_id) {
    disconnect_remote_browser(app);
    remote.browser_account_id = *intents.chosen_account;
    connect_browser_account(app);
    remote.focus_listing = remote.browser_connection.has_value();
  }
  if (intents.connect) {
    connect_browser_account(app);
    remote.focus_listing = remote.browser_connection.has_value();
  }
  if (intents.disconnect) {
    disconnect_remote_browser(app);
    replace_remote_entries(remote, {});
  }
  if (intents.folder_to_list && remote.browser_connection) list_remote_folder(app, *intents.folder_to_list);
  if (intents.file_to_open && frame.account)
    open_remote_file(app, *frame.account, join_remote_path(remote.current_folder, *intents.file_to_open));
  if (intents.names_to_download && !intents.names_to_download->empty()) {
    remote.pending_download_names = std::move(*intents.names_to_download);
    remote.pending_download_place = PromptPlace{remote.current_folder, remote.browser_connection};
    request_local_pick(app, frame, brisa::dialogs::FileDialogKind::PickFolder, "Download To", app::RemotePick::DownloadTo);
  }
  if (intents.upload)
    request_local_pick(app, frame, brisa::dialogs::FileDialogKind::OpenFiles, "Upload Files", app::RemotePick::UploadFiles);
  if (intents.new_folder) open_new_folder_prompt(remote);
  if (intents.name_to_rename) open_rename_prompt(remote, *intents.name_to_rename);
  if (intents.entries_to_delete && !intents.entries_to_delete->empty()) open_delete_prompt(remote, *intents.entries_to_delete);
  if (intents.recent_to_open)
    if (const StoredAccount* found = find_stored_account(remote.account_file.accounts, intents.recent_to_open->first))
      open_remote_file(app, StoredAccount(*found), intents.recent_to_open->second);
  if (intents.transfer_to_cancel) cancel_transfer(remote, *intents.transfer_to_cancel);
  // Tab out of the list goes round to the panel's first control, Shift+Tab back to its last; a
  // pending hand-back to the text is stale once the list holds the keyboard.
  if (intents.leave_listing != 0) ui.enter_panel(window, intents.leave_listing);
  if (intents.leave_listing != 0 || intents.listing_took_keyboard) app.focus_countdown = 0;
  if (intents.toggle_transfers_window) remote.transfers_window_open = !remote.transfers_window_open;
}

}  // namespace

void show_remote_panels(app::App& app, brisa::ui::Ui& ui, const RightPanel& panel, const BottomPanel& bottom,
                        bool insert_key_held) {
  if (bottom) show_console_panel(app, ui, insert_key_held, bottom);
  RemoteUiState& remote = *app.remote;
  if (!remote.panel_open) return;
  const PanelFrame frame = panel_frame(remote);
  BrowserPanelIntents intents;
  std::string window;
  bool pointer_here = false;
  panel(std::clamp(remote.panel_width, PANEL_WIDTH_LEAST, PANEL_WIDTH_MOST), [&] {
    window = ImGui::GetCurrentWindow()->RootWindow->Name;
    // Tab went round past the panel's last control (or Shift+Tab past its first): the list is the
    // next stop when it has rows.
    if ((ui.panel_tabbed_past_end(window) || ui.panel_tabbed_past_start(window)) && listing_has_rows(remote, frame)) {
      remote.focus_listing = true;
      ui.leave_panel_control();
    }
    pointer_here = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    draw_remote_panel(ui, remote, frame, intents);
    // Last, so that a keyboard entering the panel starts at its first control, not at the grip.
    width_grip(remote);
  });
  // A click elsewhere (the text) while the list waits for its rows: the user went on without it.
  if (remote.focus_listing && ui.pointer_pressed(brisa::ui::PointerButton::Primary) && !pointer_here)
    remote.focus_listing = false;
  carry_out(app, ui, window, frame, intents);
}

void connect_browser_account(app::App& app) {
  RemoteUiState& remote = *app.remote;
  disconnect_remote_browser(app);
  const StoredAccount* found =
      remote.browser_account_id ? find_stored_account(remote.account_file.accounts, *remote.browser_account_id) : nullptr;
  if (!found) {
    remote.panel_error = "Choose an account";
    return;
  }
  StoredAccount account = *found;
  if (auto problem = check_account_form(account)) {
    remote.panel_error = std::move(*problem);
    return;
  }
  replace_remote_entries(remote, {});
  remote.selection.clear();
  remote.keyboard_row.reset();  // a new connection's list starts at its top
  remote.panel_error.reset();
  connect_remote_browser(app, ConnectRequest{ConnectRequest::FileTransfer{std::move(account), {}, ConnectionKind::Browser}},
                         std::nullopt);
}

void toggle_remote_panel(app::App& app) {
  app.remote->panel_open = !app.remote->panel_open;
  // As the File View's: shown by its command, the panel takes the keyboard, in its list.
  app.remote->focus_listing = app.remote->panel_open;
  choose_panel_account(*app.remote);
}

std::optional<bool> run_remote_panel_command(app::App& app, std::string_view id) {
  RemoteUiState& remote = *app.remote;
  if (id != "file.ftp.ftp-browser" && id != "file.ftp.open-from-ftp" && id != "file.ftp.save-to-ftp" &&
      id != "view.toolbars-windows.uploads-downloads" && id != "file.ftp.account-manager" &&
      id != "view.toolbars-windows.ssh-telnet-account-manager")
    return std::nullopt;
  // Commands may come before the first frame's pump.
  if (!remote.repaint_notifier) remote.repaint_notifier = remote.window_repaint;
  load_remote_accounts(app);
  if (id == "file.ftp.ftp-browser") {
    toggle_remote_panel(app);
  } else if (id == "file.ftp.open-from-ftp") {
    remote.panel_open = true;
    choose_panel_account(remote);
    if (!remote.browser_account_id) {
      app::information(app, "Add a file transfer account first");
      open_account_manager(app);
      return true;
    }
    if (!remote.browser_connection) connect_browser_account(app);
    remote.focus_listing = true;
    app::information(app, "Double-click a remote file to open it");
  } else if (id == "file.ftp.save-to-ftp") {
    if (app.active_tab >= app.tabs->size()) return false;
    open_save_to_prompt(app, (*app.tabs)[app.active_tab].document_id);
  } else if (id == "file.ftp.account-manager" || id == "view.toolbars-windows.ssh-telnet-account-manager") {
    open_account_manager(app, std::nullopt, id != "file.ftp.account-manager");
  } else {
    remote.transfers_window_open = !remote.transfers_window_open;
  }
  return true;
}

void choose_panel_account(RemoteUiState& remote) {
  if (remote.browser_account_id) return;
  const auto& accounts = remote.account_file.accounts;
  const StoredAccount* chosen = remote.account_file.default_id ? find_stored_account(accounts, *remote.account_file.default_id) : nullptr;
  if (!chosen || chosen->console) {
    const auto first = std::ranges::find_if(accounts, [](const StoredAccount& a) { return !a.console; });
    chosen = first == accounts.end() ? nullptr : &*first;
  }
  if (chosen) remote.browser_account_id = chosen->account.id;
}

}  // namespace penwright::remote_ui
