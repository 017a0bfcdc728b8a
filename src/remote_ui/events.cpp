// Applying the remote sessions' events on the UI thread, and starting their connections.
#include "remote_ui/events.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/console_job.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/secret_store.hpp"
#include "remote_ui/session_worker.hpp"
#include "remote_ui/transfer_rows.hpp"
#include "remote_ui/unicode_text.hpp"
#include "settings/store.hpp"

namespace penwright::remote_ui {

using remote::RemoteError;

namespace {

// A finishing event ends one request: a Transfer or Test connection closes with its last one.
void finish_request(RemoteUiState& remote, std::uint64_t connection_id) {
  // An id with no entry is skipped: a disconnect or a failed connect may have erased it before the
  // event was applied.
  auto it = remote.connections.find(connection_id);
  if (it == remote.connections.end()) return;
  // The count is read before it is lowered, so zero never wraps round. A Transfer with 2
  // outstanding drops to 1 and stays; with 1 it drops to 0 and is erased. A Browser entry stays at
  // zero, ready for the next request.
  const std::uint64_t before = it->second.outstanding;
  if (before > 0) --it->second.outstanding;
  if (before <= 1 && it->second.kind != ConnectionKind::Browser) remote.connections.erase(it);
}

bool is_browser(const RemoteUiState& remote, std::uint64_t connection_id) {
  // With no panel connection the optional is empty and equals no id, so the answer is false.
  return remote.browser_connection == connection_id;
}

void relist_browser(app::App& app, std::uint64_t connection_id) {
  // A change made over a separate Transfer connection does not relist: its id is not the panel's.
  if (is_browser(*app.remote, connection_id)) list_remote_folder(app, app.remote->current_folder);
}

void apply(app::App& app, std::uint64_t id, RemoteEvent::Connected& e) {
  RemoteUiState& remote = *app.remote;
  auto it = remote.connections.find(id);
  if (it == remote.connections.end()) return;
  RemoteConnection& connection = it->second;
  connection.connected = true;
  // These requests were held only so that a failed connect could pass them to a prompt or fail
  // their rows. Once connected, neither can happen.
  connection.unconfirmed.clear();
  // Kept under the account's id, the same key report_connect_failure erases when a password is
  // refused.
  if (e.password_used) remote.session_passwords[connection.account.account.id] = *e.password_used;
  switch (connection.kind) {
    case ConnectionKind::Browser: {
      // A Browser connection that is no longer the panel's must not overwrite the panel's folder
      // or error.
      if (!is_browser(remote, id)) return;
      remote.browser_encryption = std::pair{e.control_encrypted, e.data_encrypted};
      remote.panel_error.reset();
      // A start folder of blanks counts as unset: "  " falls back to the folder the event reports,
      // while "/srv " gives "/srv".
      const std::string initial(trimmed(connection.account.account.initial_remote_dir));
      const std::string folder = initial.empty() ? e.start_folder : initial;
      remote.current_folder = folder;
      remote.folder_input = folder;
      list_remote_folder(app, folder);
      return;
    }
    case ConnectionKind::Test:
      if (remote.account_manager) {
        // This text is the first half of the result: the test's Listing event reads it back and
        // appends to it, giving "Connected · …. Listed 12 entries in /srv."
        remote.account_manager->test_failed = false;
        remote.account_manager->test_result =
            fmt::format("Connected · {}.", encryption_label(e.control_encrypted, e.data_encrypted));
      }
      return;
    case ConnectionKind::Transfer:
      return;
  }
}

void apply(app::App& app, std::uint64_t id, RemoteEvent::ConnectFailed& e) {
  RemoteUiState& remote = *app.remote;
  auto it = remote.connections.find(id);
  if (it == remote.connections.end()) return;
  // Moved out before the erase, which would destroy the account and the unconfirmed requests that
  // are still needed below.
  RemoteConnection connection = std::move(it->second);
  remote.connections.erase(it);
  // The check compares ids only, so it still works after the entry has been erased.
  if (is_browser(remote, id)) {
    remote.browser_connection.reset();
    remote.listing_pending = false;
  }
  // The connect request is rebuilt with its waiting requests, so a password or host key prompt can
  // hold all of it. The credentials are not moved, which leaves the accepted fingerprint readable
  // in the next statement.
  ConnectRequest request{ConnectRequest::FileTransfer{std::move(connection.account), std::move(connection.unconfirmed),
                                                      connection.kind}};
  report_connect_failure(app, std::move(e.failure), std::move(request), connection.credentials.accepted_fingerprint);
}

void apply(app::App& app, std::uint64_t id, RemoteEvent::Listing& e) {
  RemoteUiState& remote = *app.remote;
  if (e.test) {
    // A test is matched by the manager's own id, not through the connection map, because
    // finish_request may already have erased the entry. A result from a test that has since been
    // replaced is dropped.
    if (!remote.account_manager || remote.account_manager->testing_connection != id) return;
    AccountManager& manager = *remote.account_manager;
    manager.testing_connection.reset();
    const std::string before = manager.test_result.value_or("");
    if (e.result) {
      manager.test_failed = false;
      manager.test_result = fmt::format("{} Listed {} entries in {}.", before, e.result->size(), e.folder);
    } else {
      manager.test_failed = true;
      manager.test_result = remote_error_kind_label(e.result.error());
    }
    return;
  }
  auto it = remote.connections.find(id);
  // Only the panel's current connection may replace the entries; a late listing from another one
  // is ignored.
  if (it == remote.connections.end() || it->second.kind != ConnectionKind::Browser || !is_browser(remote, id)) return;
  remote.listing_pending = false;
  if (!e.result) {
    // The typed folder goes back to the one still shown, since the entries and selection stay as
    // they were.
    remote.folder_input = remote.current_folder;
    remote.panel_error = remote_error_kind_label(e.result.error());
    return;
  }
  // Compared before current_folder is overwritten. The selection holds bare names, which could
  // match unrelated entries in another folder.
  if (e.folder != remote.current_folder) remote.selection.clear();
  remote.current_folder = e.folder;
  remote.folder_input = e.folder;
  replace_remote_entries(remote, std::move(*e.result));
  remote.panel_error.reset();
  // Must run after the entries are replaced. On a refresh of the same folder, a selection of a and
  // b against new entries a and c keeps only a.
  std::erase_if(remote.selection, [&](const std::string& name) {
    return std::ranges::none_of(remote.entries, [&](const remote::RemoteEntry& entry) { return entry.name == name; });
  });
}

void apply(app::App& app, std::uint64_t, RemoteEvent::Progress& e) {
  for (TransferRow& row : app.remote->transfers) {
    if (row.id != e.transfer_id) continue;
    // An unknown total is stored as 0, so total_known must be consulted to tell it from an empty
    // file.
    row.total_known = e.total.has_value();
    row.total = e.total.value_or(0);
    row.done = e.done;
  }
}

void apply(app::App& app, std::uint64_t id, RemoteEvent::TransferFinished& e) {
  const TransferRow* row = finish_transfer_row(*app.remote, e.transfer_id, e.result);
  // With no row for this transfer there is nothing to name in a message and nothing to refresh.
  if (!row) return;
  if (e.result)
    app::information(app, fmt::format("{}: done{}", row->name, mode_note(e.mode_kept)));
  else if (e.result.error().is<RemoteError::Cancelled>())
    app::information(app, fmt::format("{}: cancelled", row->name));
  else
    app::problem(app, fmt::format("{}: {}", row->name, remote_error_kind_label(e.result.error())));
  if (row->refresh) relist_browser(app, id);
}

void apply(app::App& app, std::uint64_t id, RemoteEvent::Done& e) {
  if (e.result) {
    app::information(app, e.message);
    relist_browser(app, id);
    return;
  }
  const std::string line = remote_error_kind_label(e.result.error());
  app.remote->panel_error = line;
  app::problem(app, line);
}

void apply(app::App& app, std::uint64_t, RemoteEvent::PasswordNotStorable& e) {
  if (!e.reason) return;
  app.remote->keyring_refusal_reason = e.reason;
  app::problem(app, fmt::format("Passwords cannot be saved in the secret service ({}); they are kept for this session only",
                                *e.reason));
}

// What it says is said for every event that finds the connection lost (apply_remote_events).
void apply(app::App&, std::uint64_t, RemoteEvent::Lost&) {}

// Opened and Saved are handed over by move, so the event's contents must not be read after its
// handler has run.
void apply(app::App& app, std::uint64_t, RemoteEvent::Opened& e) { apply_opened(app, std::move(e)); }
void apply(app::App& app, std::uint64_t id, RemoteEvent::Saved& e) { apply_saved(app, id, std::move(e)); }

bool finishes_request(const RemoteEvent& event) {
  // These are the answers to counted requests. Progress leaves its request running, and
  // ConnectFailed erases the whole connection itself, so neither is counted here.
  return std::holds_alternative<RemoteEvent::Listing>(event.kind) || std::holds_alternative<RemoteEvent::Opened>(event.kind) ||
         std::holds_alternative<RemoteEvent::TransferFinished>(event.kind) ||
         std::holds_alternative<RemoteEvent::Saved>(event.kind) || std::holds_alternative<RemoteEvent::Done>(event.kind);
}

// The error a finishing event reports, if any.
const RemoteError* event_error(const RemoteEvent& event) {
  // The pointer leads into the event itself and is good only until the event is moved from or
  // destroyed. Kinds without a result that has an error(), such as Progress, give null at compile
  // time.
  return std::visit(
      [](const auto& e) -> const RemoteError* {
        if constexpr (requires { e.result.error(); }) return e.result ? nullptr : &e.result.error();
        else return nullptr;
      },
      event.kind);
}

const StoredAccount& request_account(const ConnectRequest& request) {
  // The reference points into the request, so it must not be used once the request has been moved
  // away.
  return std::visit([](const auto& r) -> const StoredAccount& { return r.account; }, request.kind);
}

}  // namespace

void apply_remote_events(app::App& app, std::uint64_t connection_id, RemoteEvent event) {
  // The request is counted off before its handler runs, so a handler may find its Transfer or Test
  // connection already gone.
  if (finishes_request(event)) finish_request(*app.remote, connection_id);
  // A copy, not the pointer, is kept: the handlers take the event by mutable reference and may
  // move the error out before it is used below.
  std::optional<RemoteError> lost;
  if (const RemoteError* error = event_error(event); error && error->is<RemoteError::ConnectionLost>()) lost = *error;
  std::visit([&](auto& e) { apply(app, connection_id, e); }, event.kind);
  // Whatever request found the panel's connection lost, the panel says so and offers Connect.
  if (lost && is_browser(*app.remote, connection_id)) {
    // Written after the handler, so this message is the one that stays; disconnecting does not
    // clear panel_error. A loss on a Transfer connection leaves the panel connected.
    app.remote->panel_error = remote_error_kind_label(*lost);
    disconnect_remote_browser(app);
  }
}

std::optional<std::uint64_t> connect_remote_browser(app::App& app, ConnectRequest request,
                                                    std::optional<std::string> accepted_host_key) {
  RemoteUiState& remote = *app.remote;
  auto* transfer = std::get_if<ConnectRequest::FileTransfer>(&request.kind);
  if (!transfer) {
    // Console connections are not in the connection map, so there is no id to return.
    start_console_connection(app, std::get<ConnectRequest::Console>(request.kind).account, std::move(accepted_host_key));
    return std::nullopt;
  }
  RemoteCredentials credentials = session_credentials(remote, transfer->account.account.id, std::move(accepted_host_key));
  if (transfer->kind == ConnectionKind::Test && remote.account_manager) {
    // A test uses the password now typed in the form, but only if the form still edits the account
    // under test. An empty field leaves the session's credentials in place.
    const AccountForm& form = remote.account_manager->form;
    if (!form.password_text.empty() && form.edited.account.id == transfer->account.account.id)
      credentials.password = form.password_text;
  }
  const ConnectionKind kind = transfer->kind;
  const std::uint64_t id =
      spawn_remote_session(remote, known_hosts_path(settings::settings_folder(*app.settings)), transfer->account,
                           std::move(credentials), kind, std::move(transfer->unconfirmed));
  if (kind == ConnectionKind::Browser) {
    remote.browser_connection = id;
    // Raised while still connecting. The first listing, a failed connect or a disconnect lowers it
    // again.
    remote.listing_pending = true;
  } else if (kind == ConnectionKind::Test && remote.account_manager) {
    // This id is what lets the test's Listing event be recognised as belonging to the current
    // test.
    remote.account_manager->testing_connection = id;
    remote.account_manager->test_failed = false;
    remote.account_manager->test_result = "Connecting…";
  }
  return id;
}

void run_on_account_connection(app::App& app, const StoredAccount& account, RemoteRequest request) {
  RemoteUiState& remote = *app.remote;
  // The panel's connection is reused when the account ids match, even if it is still connecting.
  if (remote.browser_connection) {
    auto it = remote.connections.find(*remote.browser_connection);
    if (it != remote.connections.end() && it->second.account.account.id == account.account.id) {
      send_remote_request(remote, it->first, std::move(request));
      return;
    }
  }
  // The request travels as the new connection's unconfirmed work, so if the connect fails,
  // report_by_connection_kind can fail its transfer row.
  std::vector<RemoteRequest> unconfirmed;
  unconfirmed.push_back(std::move(request));
  connect_remote_browser(app, ConnectRequest{ConnectRequest::FileTransfer{account, std::move(unconfirmed), ConnectionKind::Transfer}},
                         std::nullopt);
}

void list_remote_folder(app::App& app, const std::string& folder) {
  RemoteUiState& remote = *app.remote;
  // Without a panel connection nothing is sent, and listing_pending must not be raised, as no
  // answer would come to lower it.
  if (!remote.browser_connection) return;
  remote.listing_pending = true;
  send_remote_request(remote, *remote.browser_connection, RemoteRequest{RemoteRequest::List{folder}});
}

void disconnect_remote_browser(app::App& app) {
  RemoteUiState& remote = *app.remote;
  // The id is cleared as the entry is erased, so events still queued for this connection no longer
  // pass as the panel's. The current folder and its entries are left as they were.
  if (auto id = std::exchange(remote.browser_connection, std::nullopt)) remote.connections.erase(*id);
  remote.listing_pending = false;
  remote.browser_encryption.reset();
}

void report_connect_failure(app::App& app, ConnectFailure failure, ConnectRequest request,
                            const std::optional<std::string>& accepted_host_key) {
  RemoteUiState& remote = *app.remote;
  const StoredAccount& account = request_account(request);
  // Copied, because the prompts below take the request, and the account reference with it.
  const std::string account_id = account.account.id;
  if (auto* need = std::get_if<ConnectFailure::NeedPassword>(&failure.kind)) {
    // Worked out before the request is moved into the prompt, since it reads the account through
    // that request.
    const bool save = account.account.save_password && passwords_storable(remote);
    if (need->message) {
      // Refused: the password goes from the session and from the keyring, wherever it came from.
      remote.session_passwords.erase(account_id);
      if (save) run_clear_password_job(account_id, remote_event_sender(remote), remote.repaint_notifier.value_or(RepaintNotifier{}));
    }
    // The prompt owns the request with its unconfirmed work, so transfer rows are not failed while
    // the user is being asked.
    remote.password_prompt = PasswordPrompt{"", std::move(need->message), std::move(request), false, save, true};
    return;
  }
  if (auto* need = std::get_if<ConnectFailure::NeedPassphrase>(&failure.kind)) {
    // Dropped whether or not there is a message, unlike the password, which is dropped only when
    // one comes with the failure.
    remote.session_passphrases.erase(account_id);
    remote.password_prompt = PasswordPrompt{"", std::move(need->message), std::move(request), true, false, true};
    return;
  }
  // Both prompt cases have returned, so the error is what is left; std::get would throw on any
  // other kind.
  RemoteError& error = std::get<RemoteError>(failure.kind);
  const std::string line = remote_error_kind_label(error);
  if (auto* unknown = std::get_if<RemoteError::UnknownHostKey>(&error.kind)) {
    // An unset accepted key differs from every fingerprint, so the first meeting asks. If the user
    // accepted A and the server now shows B, it asks again; if it shows A and is still unknown,
    // asking again could loop, so the failure is reported.
    if (accepted_host_key != unknown->fingerprint) {
      remote.host_key_prompt = HostKeyPrompt{unknown->host, unknown->port, unknown->key_type, unknown->fingerprint,
                                             std::move(request)};
      return;
    }
    report_by_connection_kind(app, request, line);
    report_remote_error(app, "Could not connect", error);
    return;
  }
  // A changed key gets no accept prompt: the full text is kept for display and the attempt ends.
  if (error.is<RemoteError::HostKeyChanged>()) {
    remote.host_key_changed_text = remote::format_remote_error(error);
    report_by_connection_kind(app, request, line);
    return;
  }
  report_by_connection_kind(app, request, line);
  const auto* transfer = std::get_if<ConnectRequest::FileTransfer>(&request.kind);
  // Tests are left out because the account manager already shows the message, and a console
  // request gives a null transfer here, its message being on the console screen.
  if (transfer && transfer->kind != ConnectionKind::Test)
    report_remote_error(app, fmt::format("Could not connect to {}", account_display_name(account.account)), error);
}

void report_remote_error(app::App& app, const std::string& title, const RemoteError& error) {
  const std::string line = remote_error_kind_label(error);
  app::problem(app, fmt::format("{}: {}", title, line));
  app.remote->error_details = std::pair{title, line};
}

void report_by_connection_kind(app::App& app, const ConnectRequest& request, const std::string& message) {
  RemoteUiState& remote = *app.remote;
  const auto* transfer = std::get_if<ConnectRequest::FileTransfer>(&request.kind);
  if (!transfer) {
    remote.console_state = ConsoleState{ConsoleState::Failed{message}};
    terminal::write_terminal_status(remote.console_screen, fmt::format("[{}]", message));
    return;
  }
  switch (transfer->kind) {
    case ConnectionKind::Browser:
      remote.panel_error = message;
      return;
    case ConnectionKind::Test:
      if (remote.account_manager) {
        remote.account_manager->test_failed = true;
        remote.account_manager->test_result = message;
        // With the id gone, a listing that still arrives for this test is ignored.
        remote.account_manager->testing_connection.reset();
      }
      return;
    case ConnectionKind::Transfer:
      // These requests never ran and no event will finish them, so their rows must be failed here.
      // Kinds other than Download, Upload and Save have no row and need nothing.
      for (const RemoteRequest& pending : transfer->unconfirmed) {
        std::visit(
            [&](const auto& r) {
              using R = std::decay_t<decltype(r)>;
              if constexpr (std::is_same_v<R, RemoteRequest::Download> || std::is_same_v<R, RemoteRequest::Upload>) {
                fail_transfer_row(remote, r.transfer_id, message);
              } else if constexpr (std::is_same_v<R, RemoteRequest::Save>) {
                // The save is over: the document leaves the uploading set, its row fails, and a
                // close that waited for it is given up so that its changes are not lost.
                remote.uploading.erase(r.document_id);
                fail_transfer_row(remote, r.transfer_id, message);
                drop_close_queue_for(app, r.document_id);
                app::problem(app, fmt::format("Not saved: {}. The document keeps its changes.", message));
              }
            },
            pending.kind);
      }
      return;
  }
}

void remember_password(app::App& app, const StoredAccount& account, const std::string& password) {
  RemoteUiState& remote = *app.remote;
  remote.session_passwords[account.account.id] = password;
  // The session copy above is kept in any case; the secret service is used only if the account
  // asks for it and can take passwords.
  if (!account.account.save_password || !passwords_storable(remote)) return;
  store_saved_password(account.account.id, account_display_name(account.account), password, remote_event_sender(remote),
                       remote.repaint_notifier.value_or(RepaintNotifier{}));
}

void drop_close_queue_for(app::App& app, std::uint64_t document_id) {
  // Emptiness is tested before front(), which is undefined on an empty queue. With 7 and 9 queued
  // and paused, a failed save of 7 drops the whole queue, while one of 9 leaves it alone.
  if (app.close_queue && app.close_queue->paused && !app.close_queue->ids.empty() &&
      app.close_queue->ids.front() == document_id)
    app.close_queue.reset();
}

}  // namespace penwright::remote_ui
