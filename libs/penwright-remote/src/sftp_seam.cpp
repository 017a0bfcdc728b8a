// sftp_connect: the SSH connection, a session channel with the "sftp" subsystem, and the SFTP client
// on it; and the same client on a pair of descriptors.
#include <libssh/libssh.h>

#include "penwright-remote/sftp.hpp"
#include "sftp/backend.hpp"
#include "sftp_connect.hpp"

namespace penwright::remote {

// Builds an SFTP backend in stages, each of which returns its own error: runtime, logged-in
// session, channel, subsystem, then the client's start over the stream. The channel is freed by
// hand until a stream takes it over. The descriptor variant runs the same client without any SSH
// underneath.
RemoteResult<std::unique_ptr<RemoteBackend>> sftp_connect(const Account& account, const Credentials& credentials,
                                                          const std::filesystem::path& known_hosts) {
  auto runtime = build_runtime();
  if (!runtime) return std::unexpected(runtime.error());
  auto session = ssh_connect(account, credentials, known_hosts);
  if (!session) return std::unexpected(session.error());
  ssh_session ssh = (*session)->handle();
  // A write waiting for channel window is bounded like a request.
  long timeout_secs = 10;
  // Replaces the handshake limit that ssh_connect left in the session, so it also bounds the
  // blocking channel requests below.
  ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &timeout_secs);
  ssh_channel channel = ssh_channel_new(ssh);
  if (channel == nullptr || ssh_channel_open_session(channel) != SSH_OK) {
    std::string text = ssh_get_error(ssh);
    if (channel) ssh_channel_free(channel);
    return std::unexpected(RemoteError::Connect{"SSH channel: " + text});
  }
  if (ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
    std::string text = ssh_get_error(ssh);
    // Read before the channel is freed. A connection and channel that are both still up mean the
    // server answered no; otherwise libssh's own text tells what broke.
    const bool refused = ssh_is_connected(ssh) && ssh_channel_is_open(channel);
    ssh_channel_free(channel);
    if (refused) return std::unexpected(RemoteError::NotSupported{"SFTP: the server refused the sftp subsystem"});
    return std::unexpected(RemoteError::NotSupported{"SFTP subsystem: " + text});
  }
  // The stream owns the channel from here on, so the later returns do not free it.
  auto client = sftp::Client::start(sftp::channel_stream(channel));
  if (!client) return std::unexpected(RemoteError::NotSupported{"SFTP: " + sftp::failure_text(client.error())});
  return sftp::make_backend(std::move(*client), account.initial_remote_dir,
                            sftp::SshParts{std::move(*runtime), std::move(*session)});
}

RemoteResult<std::unique_ptr<RemoteBackend>> sftp_on_descriptors(int read_fd, int write_fd, std::string_view initial_dir) {
  auto client = sftp::Client::start(sftp::descriptor_stream(read_fd, write_fd));
  if (!client) return std::unexpected(RemoteError::NotSupported{"SFTP: " + sftp::failure_text(client.error())});
  return sftp::make_backend(std::move(*client), initial_dir, {});
}

}  // namespace penwright::remote
