// The SSH connection: libssh on the socket of connect_via_proxy, the host key checked as soon as the
// handshake ends, then the login; and the runtime a session's owner waits in.
#include "penwright-remote/ssh.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <libssh/libssh.h>
#include <openssl/crypto.h>

#include <platform/io_error.hpp>

#include "penwright-remote/connect.hpp"
#include "base64.hpp"
#include "penwright-remote/known_hosts.hpp"
#include "ssh_auth.hpp"

namespace penwright::remote {

namespace {

// A connection's worker thread may still be in libssh when the program ends: OpenSSL's own clean-up at
// exit would free the random generator and locks under it. The process's end frees them anyway.
[[maybe_unused]] const bool openssl_left_at_exit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// The shortest limit on the handshake, whatever the account says.
constexpr std::uint64_t min_handshake_secs = 5;

std::unexpected<RemoteError> connect_error(std::string message) {
  return std::unexpected(RemoteError(RemoteError::Connect{std::move(message)}));
}

int drain_wake(socket_t fd, int, void*) {
  std::uint64_t count;
  (void)::read(fd, &count, sizeof count);
  return 0;
}

// The server's key as the known-hosts file holds keys: its wire-format blob.
std::optional<PublicKey> server_key(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return std::nullopt;
  char* text = nullptr;
  const int rc = ssh_pki_export_pubkey_base64(key, &text);
  ssh_key_free(key);
  if (rc != SSH_OK) return std::nullopt;
  auto blob = base64_decode(text);
  ssh_string_free_char(text);
  if (!blob) return std::nullopt;
  return public_key_from_blob(std::move(*blob));
}

}  // namespace

SshRuntime::SshRuntime(SshRuntime&& other) noexcept
    : event_(std::exchange(other.event_, nullptr)), wake_fd_(std::exchange(other.wake_fd_, -1)) {}

SshRuntime& SshRuntime::operator=(SshRuntime&& other) noexcept {
  std::swap(event_, other.event_);
  std::swap(wake_fd_, other.wake_fd_);
  return *this;
}

SshRuntime::~SshRuntime() {
  if (event_) {
    if (wake_fd_ >= 0) ssh_event_remove_fd(event_, wake_fd_);
    ssh_event_free(event_);
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void SshRuntime::wake() const {
  const std::uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
}

RemoteResult<SshRuntime> build_runtime() {
  SshRuntime runtime;
  runtime.wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (runtime.wake_fd_ < 0) return connect_error("runtime: " + platform::os_error_text(errno));
  runtime.event_ = ssh_event_new();
  if (!runtime.event_) return connect_error("runtime: the SSH event loop could not be made");
  if (ssh_event_add_fd(runtime.event_, runtime.wake_fd_, POLLIN, drain_wake, nullptr) != SSH_OK)
    return connect_error("runtime: the wake-up descriptor could not be added");
  return runtime;
}

namespace {

// The most the disconnect waits for room on the socket: a stopped server does not hold the end up.
constexpr int disconnect_room_ms = 2000;

// libssh's disconnect writes its message only while its poll has seen the socket writable since
// the last write, else it buffers the message and drops the buffer: after any late write (a
// channel's close, say) the server would see the connection end without it. So the buffer is
// flushed, the socket given room, and one poll lets libssh see that it is writable.
void ready_for_disconnect(ssh_session session) {
  const socket_t fd = ssh_get_fd(session);
  if (fd == SSH_INVALID_SOCKET || !ssh_is_connected(session)) return;
  if (ssh_blocking_flush(session, disconnect_room_ms) != SSH_OK) return;
  pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
  if (::poll(&writable, 1, disconnect_room_ms) != 1 || (writable.revents & POLLOUT) == 0) return;
  ssh_event event = ssh_event_new();
  if (!event) return;
  if (ssh_event_add_session(event, session) == SSH_OK) {
    ssh_event_dopoll(event, 0);
    ssh_event_remove_session(event, session);
  }
  ssh_event_free(event);
}

}  // namespace

SshSession::~SshSession() {
  // libssh closes the descriptor itself when it sees the connection drop, and forgets it; an orderly
  // end leaves it to us. A second close could hit a file another thread has opened under that number.
  const bool closed_by_libssh = attached_ && ssh_get_fd(session_) == SSH_INVALID_SOCKET;
  if (attached_) ready_for_disconnect(session_);
  ssh_disconnect(session_);
  ssh_free(session_);
  if (closed_by_libssh) (void)socket_.release();
}

RemoteResult<std::unique_ptr<SshSession>> ssh_connect(const Account& account, const Credentials& credentials,
                                                      const std::filesystem::path& known_hosts) {
  if (auto problem = validate_account(account)) return connect_error(std::move(*problem));
  const std::uint16_t port = account.port.value_or(default_port(account.protocol));
  auto socket = connect_via_proxy(account.host, port, account.proxy, std::nullopt, account_connect_timeout(account));
  if (!socket) return std::unexpected(socket.error());

  ssh_session handle = ssh_new();
  if (!handle) return connect_error("SSH: the session could not be made");
  std::unique_ptr<SshSession> session(new SshSession(std::move(*socket), handle));
  const long limit_secs = static_cast<long>(std::max(account.connect_timeout_secs, min_handshake_secs));
  socket_t fd = session->socket_.fd();
  const bool no = false;
  const unsigned int port_option = port;
  const std::string known = known_hosts.string();
  // Our own known-hosts file also for libssh's ordering of host-key algorithms, which would read
  // ~/.ssh/known_hosts and /etc/ssh/ssh_known_hosts otherwise.
  if (ssh_options_set(handle, SSH_OPTIONS_FD, &fd) != SSH_OK || ssh_options_set(handle, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK ||
      ssh_options_set(handle, SSH_OPTIONS_HOST, account.host.c_str()) != SSH_OK ||
      // libssh refuses an empty user; each login call is given the user itself anyway.
      (!account.user.empty() && ssh_options_set(handle, SSH_OPTIONS_USER, account.user.c_str()) != SSH_OK) ||
      ssh_options_set(handle, SSH_OPTIONS_PORT, &port_option) != SSH_OK ||
      ssh_options_set(handle, SSH_OPTIONS_TIMEOUT, &limit_secs) != SSH_OK ||
      ssh_options_set(handle, SSH_OPTIONS_KNOWNHOSTS, known.c_str()) != SSH_OK ||
      ssh_options_set(handle, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known.c_str()) != SSH_OK)
    return connect_error(fmt::format("SSH: {}", ssh_get_error(handle)));

  session->attached_ = true;
  if (::ssh_connect(handle) != SSH_OK) {
    const std::string_view text = ssh_get_error(handle);
    if (text.starts_with("Timeout connecting")) return connect_error("SSH: timed out");
    return connect_error(fmt::format("SSH: {}", text));
  }
  const auto key = server_key(handle);
  if (!key) return connect_error(fmt::format("SSH: the server's key could not be read: {}", ssh_get_error(handle)));
  if (auto checked = check_host_key(KnownHosts{known_hosts}, account.host, port, *key, credentials.accepted_fingerprint);
      !checked)
    return std::unexpected(checked.error());
  if (auto authenticated = ssh_authenticate(handle, account, credentials, std::chrono::seconds(limit_secs)); !authenticated)
    return std::unexpected(authenticated.error());
  return session;
}

}  // namespace penwright::remote
