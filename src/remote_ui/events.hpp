// The UI thread's side of the remote sessions: starting connections for the App, and applying the
// events the workers send, once per frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "remote_ui/remote_session.hpp"

namespace penwright::app {
struct App;
}

namespace penwright::remote_ui {

// Applies one event of connection `connection_id`.
void apply_remote_events(app::App& app, std::uint64_t connection_id, RemoteEvent event);

// Opens a connection: a console account goes to the console, a file-transfer account to a worker.
std::optional<std::uint64_t> connect_remote_browser(app::App& app, ConnectRequest request,
                                                    std::optional<std::string> accepted_host_key);
// Over the panel's connection when it serves this account, else over a new Transfer connection.
void run_on_account_connection(app::App& app, const StoredAccount& account, RemoteRequest request);
void list_remote_folder(app::App& app, const std::string& folder);
void disconnect_remote_browser(app::App& app);

void report_connect_failure(app::App& app, ConnectFailure failure, ConnectRequest request,
                            const std::optional<std::string>& accepted_host_key);
// The problem "{title}: {error line}", also kept for the error details.
void report_remote_error(app::App& app, const std::string& title, const remote::RemoteError& error);
// Tells the user, where they wait for this connection, that it will not be made.
void report_by_connection_kind(app::App& app, const ConnectRequest& request, const std::string& message);
// Keeps a typed password for the run, and in the secret service when the account asks for it.
void remember_password(app::App& app, const StoredAccount& account, const std::string& password);

// The close queue waits for this document's save: it is given up.
void drop_close_queue_for(app::App& app, std::uint64_t document_id);

}  // namespace penwright::remote_ui
