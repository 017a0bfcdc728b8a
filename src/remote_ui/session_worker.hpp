// The remote session workers: one thread per file-transfer connection, its request channel, the
// shared event channel, transfer ids with their cancel flags, and the known-hosts file they use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui {

// The known_hosts file in the settings folder; without one, "penwright-known-hosts-{pid}" in the
// private runtime folder (a shared temporary folder would let another user plant a key there).
// The error is why no private folder could be had.
std::expected<std::filesystem::path, std::string> known_hosts_path(const std::optional<std::filesystem::path>& settings_dir);

// A clone of the event channel's sending end; the channel is made on first use.
RemoteEventSender remote_event_sender(RemoteUiState& remote);
RemoteCredentials session_credentials(const RemoteUiState& remote, const std::string& account_id,
                                      std::optional<std::string> accepted_host_key);
// An independent copy of the account part; the console kind is the caller's to copy.
remote::Account clone_account(const remote::Account& account);

std::uint64_t next_remote_id(RemoteUiState& remote);
// Starts a worker whose request channel already holds `unconfirmed`, and records it.
std::uint64_t spawn_remote_session(RemoteUiState& remote,
                                   std::expected<std::filesystem::path, std::string> known_hosts,
                                   StoredAccount account, RemoteCredentials credentials, ConnectionKind kind,
                                   std::vector<RemoteRequest> unconfirmed);
// Drops the request when the connection is gone, or when its worker has ended.
void send_remote_request(RemoteUiState& remote, std::uint64_t connection_id, RemoteRequest request);
// A running transfer row: its id and cancel flag.
std::pair<std::uint64_t, CancelFlag> add_transfer(RemoteUiState& remote, std::string name, bool refresh);

// The worker's body: connect, say so, then serve requests one by one until every request sender
// is gone. Everything it has to say goes out as events, each followed by a repaint.
void run_remote_session(StoredAccount account, RemoteCredentials credentials,
                        std::expected<std::filesystem::path, std::string> known_hosts,
                        platform::Receiver<RemoteRequest> requests, RemoteEventSender events,
                        std::uint64_t connection_id, RepaintNotifier repaint);

}  // namespace penwright::remote_ui
