// The SSH connection under SFTP and the SSH console: the TCP connection (through the account's
// proxy), the handshake with the host-key check against the known-hosts file, and one login by the
// account's method. Built on libssh in blocking mode; libssh's types stay out of this header.
//
// A connection's libssh calls all run on one thread: the one that called ssh_connect, and later the
// one that owns the session (the SFTP backend's or the console's worker).
#pragma once

#include <filesystem>
#include <memory>

#include <platform/socket.hpp>

#include "penwright-remote/account.hpp"
#include "penwright-remote/backend.hpp"
#include "penwright-remote/error.hpp"

struct ssh_session_struct;
struct ssh_event_struct;

namespace penwright::remote {

// What a session's owner waits in: a libssh event loop and an eventfd that wakes it from any thread.
class SshRuntime {
public:
  SshRuntime(SshRuntime&& other) noexcept;
  SshRuntime& operator=(SshRuntime&& other) noexcept;
  SshRuntime(const SshRuntime&) = delete;
  SshRuntime& operator=(const SshRuntime&) = delete;
  ~SshRuntime();

  ssh_event_struct* event() const { return event_; }
  // Makes the owner's wait in event() return; safe from any thread.
  void wake() const;

private:
  friend RemoteResult<SshRuntime> build_runtime();
  SshRuntime() = default;
  ssh_event_struct* event_ = nullptr;
  int wake_fd_ = -1;
};

// Connect "runtime: {}" when either part cannot be made.
RemoteResult<SshRuntime> build_runtime();

// An authenticated connection with no channel open yet. Destroying it disconnects, frees libssh's
// session and then closes the socket, which libssh does not own.
class SshSession {
public:
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;
  ~SshSession();

  ssh_session_struct* handle() const { return session_; }

private:
  friend RemoteResult<std::unique_ptr<SshSession>> ssh_connect(const Account&, const Credentials&,
                                                               const std::filesystem::path&);
  SshSession(platform::Socket socket, ssh_session_struct* session) : socket_(std::move(socket)), session_(session) {}
  platform::Socket socket_;
  ssh_session_struct* session_;
  bool attached_ = false;  // libssh was given the descriptor
};

// Validates the account, connects (its connect time-out, at least 1 s), runs the handshake (at
// least 5 s; "SSH: timed out"), checks the server's key with check_host_key before anything else is
// sent, and logs in by the account's method alone. Each login request is bounded like the
// handshake. Errors as the connection's table gives them; on failure nothing stays open.
RemoteResult<std::unique_ptr<SshSession>> ssh_connect(const Account& account, const Credentials& credentials,
                                                      const std::filesystem::path& known_hosts);

}  // namespace penwright::remote
