// What the Account Manager's buttons, list and prompts do: opening and closing it, switching the
// form, saving, removing, duplicating and testing accounts.
#include <algorithm>

#include <brisa-dialogs/file_dialog.hpp>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/events.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/secret_store.hpp"
#include "remote_ui/session_worker.hpp"

namespace penwright::remote_ui {
namespace {

// Applies what the user asked for to the manager and the stored accounts, which all live in
// RemoteUiState. Each frame's intents go through carry_out_manager_intents: prompt answers come
// first, then save, revert, remove, default, duplicate and test, and last the action that switches
// the form or closes the manager. Such an action waits in pending_action while the form has
// unsaved changes. A step may close the manager and so empty its optional, which is why later
// steps check it again before using it.
std::uint8_t blank_kind(const AccountManager& manager) { return manager.console_mode ? ssh_session_kind : 0; }

void clear_saved_password_later(RemoteUiState& remote, const std::string& account_id) {
  run_clear_password_job(account_id, remote_event_sender(remote), remote.repaint_notifier.value_or(RepaintNotifier{}));
}

// std::exchange empties testing_connection before the erase, so the manager no longer names a
// connection that is going. With no test held, nothing happens.
void stop_test(RemoteUiState& remote, AccountManager& manager) {
  if (auto id = std::exchange(manager.testing_connection, std::nullopt)) remote.connections.erase(*id);
}

// A test result belongs to the account that was tested, so it goes with the form. Saving and
// reverting assign the form directly instead and keep the result on show.
void replace_form(AccountManager& manager, AccountForm form) {
  manager.form = std::move(form);
  manager.test_result.reset();
  manager.test_failed = false;
}

void request_pick(app::App& app, brisa::dialogs::FileDialogKind kind, std::string title, app::RemotePick pick) {
  brisa::dialogs::FileDialog dialog(kind);
  dialog.set_title(std::move(title));
  app.dialog_queue->request_dialog(std::move(dialog), pick);
}

// The panel loses an account that is no longer stored: its connection ends and its listing goes.
void forget_panel_account(app::App& app, const std::string& account_id) {
  RemoteUiState& remote = *app.remote;
  if (remote.browser_account_id != account_id) return;
  disconnect_remote_browser(app);
  remote.browser_account_id.reset();
  replace_remote_entries(remote, {});
}

// An account left unsaved takes its passwords with it: one given while testing it may be in the keyring.
void forget_unsaved_account(RemoteUiState& remote, const std::string& account_id) {
  if (account_id.empty() || find_stored_account(remote.account_file.accounts, account_id)) return;
  remote.session_passphrases.erase(account_id);
  // erase returns how many entries went, so a keyring job starts only if a session password was
  // held for this id.
  if (remote.session_passwords.erase(account_id) > 0 && passwords_storable(remote))
    clear_saved_password_later(remote, account_id);
}

}  // namespace

// Shows the preselected account if it is stored, even one that does not fit the mode, else the
// first that fits, else a blank form. If the manager is already open, its form is left as it is.
void open_account_manager(app::App& app, std::optional<std::string> preselect, bool console_mode) {
  RemoteUiState& remote = *app.remote;
  load_remote_accounts(app);
  if (remote.account_manager) return;
  const auto& accounts = remote.account_file.accounts;
  const StoredAccount* chosen = preselect ? find_stored_account(accounts, *preselect) : nullptr;
  if (!chosen) {
    // In console mode an SFTP account fits as well as one with a console kind; otherwise only
    // accounts without a console kind do.
    const auto fits = [&](const StoredAccount& s) {
      return console_mode ? s.console || s.account.protocol.is<remote::Protocol::Sftp>() : !s.console;
    };
    const auto first = std::ranges::find_if(accounts, fits);
    // This points into the accounts vector, so the list must not change until the form has been
    // built from it.
    if (first != accounts.end()) chosen = &*first;
  }
  AccountManager manager;
  manager.console_mode = console_mode;
  manager.form = chosen ? form_from_account(*chosen, true) : new_account_form(accounts, blank_kind(manager));
  manager.form.focus_label = !chosen;
  remote.account_manager = std::move(manager);
}

// Replaces or closes the form without asking, so callers settle unsaved changes first. Selecting
// an id that is not stored leaves the form in place.
void apply_manager_action(app::App& app, const ManagerAction& action) {
  RemoteUiState& remote = *app.remote;
  if (!remote.account_manager) return;
  AccountManager& manager = *remote.account_manager;
  // Must run while the form still names the account being left.
  forget_unsaved_account(remote, manager.form.edited.account.id);
  if (const auto* select = std::get_if<ManagerAction::SelectAccount>(&action.kind)) {
    if (const StoredAccount* found = find_stored_account(remote.account_file.accounts, select->account_id))
      replace_form(manager, form_from_account(*found, true));
  } else if (const auto* fresh = std::get_if<ManagerAction::NewAccount>(&action.kind)) {
    AccountForm form = new_account_form(remote.account_file.accounts, fresh->connection_kind);
    form.focus_label = true;
    replace_form(manager, std::move(form));
  } else {
    // Read now because reset() below destroys the manager; the reference to it must not be used
    // after that.
    const bool back_to_console = manager.return_to_console;
    stop_test(remote, manager);
    remote.account_manager.reset();
    if (back_to_console && remote.console_open) remote.console_focus_request = true;
  }
}

// Returns false with the reason in form.error when the form does not convert or fails its check;
// nothing is stored then. The callers use the result to decide whether a held action may go on.
bool save_account_form(app::App& app) {
  RemoteUiState& remote = *app.remote;
  if (!remote.account_manager) return false;
  AccountForm& form = remote.account_manager->form;
  auto converted = account_from_form(form);
  if (!converted) {
    form.error = std::move(converted.error());
    return false;
  }
  if (auto problem = check_account_form(*converted)) {
    form.error = std::move(problem);
    return false;
  }
  StoredAccount account = std::move(*converted);
  remote::Account& a = account.account;
  // An account that has an id keeps it, so the upsert below replaces its entry rather than adding
  // a second one.
  if (a.id.empty()) a.id = new_account_id(remote.account_file.accounts);
  const std::string password = std::exchange(form.password_text, {});
  const StoredAccount* previous = find_stored_account(remote.account_file.accounts, a.id);
  // Taken before the upsert overwrites the entry that previous points to; it tells whether the
  // keyring may hold a password to clear.
  const bool had_secret = previous && previous->account.secret_ref;
  const bool keyring = secret_tool_available();
  if (!keyring) a.save_password = false;
  // The account's own id serves as the keyring reference, and it is set only when the keyring is
  // there and saving is on.
  a.secret_ref = keyring && a.save_password ? std::optional(a.id) : std::nullopt;
  // Only SSH consoles and SFTP accounts without a console keep their choice of authentication. An
  // account switched from SFTP with a key file to FTP is stored with Password.
  if (!(account.console == ConsoleKind::Ssh || (!account.console && a.protocol.is<remote::Protocol::Sftp>())))
    a.auth = remote::Auth::Password{};
  // An empty field means no new password was typed, so one remembered earlier is left alone.
  if (!password.empty()) remember_password(app, account, password);
  if (!a.save_password && had_secret && keyring) clear_saved_password_later(remote, a.id);
  const std::string id = a.id;
  upsert_stored_account(remote.account_file.accounts, account);
  // A lone account becomes the default if none is set; with two or more stored, the choice is left
  // to Make Default.
  if (!remote.account_file.default_id && remote.account_file.accounts.size() == 1) remote.account_file.default_id = id;
  save_remote_accounts(app);
  // Rebuilding the form makes the stored values its new baseline, so it no longer counts as
  // modified, and it marks a new account as a stored one.
  if (remote.account_manager) remote.account_manager->form = form_from_account(account, true);
  return true;
}

// Needs an open manager. A form that was never saved has nothing stored to remove, so it is just
// swapped for a blank one.
void remove_edited_account(app::App& app) {
  RemoteUiState& remote = *app.remote;
  AccountManager& manager = *remote.account_manager;
  const std::uint8_t kind = blank_kind(manager);
  if (!manager.form.edited_account_id) return apply_manager_action(app, ManagerAction{ManagerAction::NewAccount{kind}});
  // Copied because the form that holds the id is replaced further down.
  const std::string id = *manager.form.edited_account_id;
  if (const auto removed = remove_stored_account(remote.account_file, id)) {
    if (removed->account.secret_ref && secret_tool_available()) clear_saved_password_later(remote, id);
    remote.session_passwords.erase(id);
    remote.session_passphrases.erase(id);
    forget_panel_account(app, id);
    // A running console goes on; only its choice of account goes.
    if (remote.console_account_id == id) remote.console_account_id.reset();
  }
  save_remote_accounts(app);
  const auto& accounts = remote.account_file.accounts;
  // apply_manager_action sees that the form's id is no longer stored and tries to forget its
  // passwords. They were erased above, so no second keyring job starts.
  apply_manager_action(app, accounts.empty() ? ManagerAction{ManagerAction::NewAccount{kind}}
                                             : ManagerAction{ManagerAction::SelectAccount{accounts.front().account.id}});
  if (remote.account_manager) remote.account_manager->form.focus_label = true;
}

// Tests the form as it stands, saved or not. A form that does not convert reports that error; one
// that does is still checked before any connection is made.
void test_account_connection(app::App& app) {
  RemoteUiState& remote = *app.remote;
  AccountManager& manager = *remote.account_manager;
  auto account = account_from_form(manager.form);
  std::optional<std::string> problem = account ? check_account_form(*account) : std::optional(account.error());
  if (problem) {
    manager.test_failed = true;
    manager.test_result = std::move(problem);
    return;
  }
  stop_test(remote, manager);
  if (account->console) {
    manager.test_failed = false;
    manager.test_result = "Session accounts are tested by connecting in the SSH/Telnet console.";
    return;
  }
  // Copied before the account is moved into the request.
  const std::string folder = account->account.initial_remote_dir;
  connect_remote_browser(app,
                         ConnectRequest{ConnectRequest::FileTransfer{std::move(*account), {RemoteRequest{RemoteRequest::TestList{folder}}},
                                                                     ConnectionKind::Test}},
                         std::nullopt);
}

void duplicate_edited_account(app::App& app) {
  RemoteUiState& remote = *app.remote;
  AccountManager& manager = *remote.account_manager;
  // A typed password alone also counts as a change here.
  if (form_is_modified(manager.form)) return app::information(app, "Save or revert the changes before duplicating");
  const auto account = account_from_form(manager.form);
  if (!account) return;
  // Passing false leaves edited_account_id empty, so the copy shows as a new row until it is
  // saved.
  AccountForm copy = form_from_account(duplicate_account(*account, remote.account_file.accounts), false);
  // Unsaved until saved: the copy counts as modified.
  copy.saved = StoredAccount{};
  copy.focus_label = true;
  replace_form(manager, std::move(copy));
}

void carry_out_manager_intents(app::App& app, ManagerIntents intents) {
  RemoteUiState& remote = *app.remote;
  if (intents.remove_answer) remote.account_manager->remove_prompt_open = false;
  if (intents.unsaved != ManagerIntents::Unsaved::None) {
    // Moved out first, as applying it may destroy the manager that holds it. The prompt is drawn
    // only while an action is pending, so an answer implies there is one.
    const ManagerAction held = std::move(*remote.account_manager->pending_action);
    remote.account_manager->pending_action.reset();
    // Cancel or a failed save drops the held action and keeps the form, with any error shown in
    // it.
    if (intents.unsaved == ManagerIntents::Unsaved::DontSave ||
        (intents.unsaved == ManagerIntents::Unsaved::Save && save_account_form(app)))
      apply_manager_action(app, held);
  }
  const auto open = [&] { return remote.account_manager.has_value(); };
  if (intents.save) save_account_form(app);
  if (intents.revert && open()) {
    AccountForm& form = remote.account_manager->form;
    form = form_from_account(form.saved, form.edited_account_id.has_value());
  }
  if (intents.remove_answer == PromptAnswer::Confirm && open()) remove_edited_account(app);
  if (intents.make_default && open() && remote.account_manager->form.edited_account_id) {
    remote.account_file.default_id = remote.account_manager->form.edited_account_id;
    save_remote_accounts(app);
  }
  if (intents.duplicate && open()) duplicate_edited_account(app);
  if (intents.test && open()) test_account_connection(app);
  if (intents.form.key_file)
    request_pick(app, brisa::dialogs::FileDialogKind::OpenFile, "Choose Key File", app::RemotePick::KeyFile);
  if (intents.form.local_folder)
    request_pick(app, brisa::dialogs::FileDialogKind::PickFolder, "Initial Local Folder", app::RemotePick::LocalFolder);
  if (!intents.action) return;
  // Checked after the steps above, so a save in the same frame lets the action through at once.
  // With the manager closed, apply_manager_action does nothing.
  if (open() && form_is_modified(remote.account_manager->form))
    remote.account_manager->pending_action = std::move(intents.action);
  else
    apply_manager_action(app, *intents.action);
}

void show_account_manager(app::App& app, brisa::ui::Ui& ui, bool escape) {
  if (!app.remote->account_manager) return;
  carry_out_manager_intents(app, draw_account_manager(app, ui, escape));
}

}  // namespace penwright::remote_ui
