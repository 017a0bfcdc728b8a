// Test support: a one-connection SSH server on libssh that answers logins by a script.
#include "penwright-remote/testing/ssh_script.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <platform/socket.hpp>

namespace penwright::remote::testing {

// The thread reaches listener and bind through a plain pointer to the server, so both must stay
// alive until it is joined; the destructor joins first and frees bind afterwards.
struct ScriptedSshServer::Impl {
  std::optional<platform::Listener> listener;
  ssh_bind bind = nullptr;
  std::thread thread;
};

std::expected<std::unique_ptr<ScriptedSshServer>, std::string> ScriptedSshServer::start(KbdScript script,
                                                                                       const std::filesystem::path& host_key) {
  std::unique_ptr<ScriptedSshServer> server(new ScriptedSshServer);
  server->script_ = script;
  server->impl_ = std::make_unique<Impl>();
  // Port 0 lets the system pick a free port, so parallel tests don't collide; the number picked is
  // read back below for clients.
  auto listener = platform::Listener::bind(*platform::SocketAddress::parse("127.0.0.1", 0), 1);
  if (!listener) return std::unexpected(listener.error());
  server->port_ = listener->address().port();
  server->impl_->listener.emplace(std::move(*listener));
  // The listener is made non-blocking; this server's thread waits in accept instead.
  ::fcntl(server->impl_->listener->fd(), F_SETFL, ::fcntl(server->impl_->listener->fd(), F_GETFL) & ~O_NONBLOCK);
  server->impl_->bind = ssh_bind_new();
  if (!server->impl_->bind ||
      ssh_bind_options_set(server->impl_->bind, SSH_BIND_OPTIONS_HOSTKEY, host_key.c_str()) != SSH_OK)
    return std::unexpected(std::string("the scripted server's host key could not be set"));
  // Captures the raw pointer: the object sits on the heap, so its address stays the same while the
  // unique_ptr is moved out to the caller.
  server->impl_->thread = std::thread([s = server.get()] {
    // A blocking accept of the one connection this server is for.
    const int fd = ::accept(s->impl_->listener->fd(), nullptr, nullptr);
    if (fd >= 0) s->serve(fd);
  });
  return server;
}

void ScriptedSshServer::serve(int fd) {
  ssh_session session = ssh_new();
  if (ssh_bind_accept_fd(impl_->bind, session, fd) != SSH_OK || ssh_handle_key_exchange(session) != SSH_OK) {
    ssh_free(session);
    ::close(fd);
    return;
  }
  const char* echoed_then_hidden[] = {"Name: ", "Password: "};
  char echo_flags[] = {1, 0};
  const char* hidden[] = {"Code: "};
  char hidden_flags[] = {0};
  bool done = false;
  while (!done) {
    ssh_message message = ssh_message_get(session);
    if (!message) break;
    // Silent reads and drops each message without a reply, so the client is left waiting; the loop
    // ends when no further message can be read.
    if (script_ == KbdScript::Silent) {
      ssh_message_free(message);
      continue;
    }
    // Anything that is not a keyboard-interactive login gets libssh's default reply, with
    // keyboard-interactive set as the only method on offer.
    if (ssh_message_type(message) != SSH_REQUEST_AUTH || ssh_message_subtype(message) != SSH_AUTH_METHOD_INTERACTIVE) {
      ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_INTERACTIVE);
      ssh_message_reply_default(message);
    } else if (ssh_message_auth_kbdint_is_response(message)) {
      // One vector per response keeps the rounds apart: EchoThenHidden asks for two answers in one
      // entry, Endless adds an entry per round.
      std::vector<std::string> got;
      for (int i = 0; i < ssh_userauth_kbdint_getnanswers(session); ++i)
        got.emplace_back(ssh_userauth_kbdint_getanswer(session, static_cast<unsigned>(i)));
      answers_.push_back(std::move(got));
      if (script_ == KbdScript::Endless) {
        // With Endless no response ends the login: one first request and three responses raise
        // requests_ by 4.
        ++requests_;
        ssh_message_auth_interactive_request(message, "", "", 1, hidden, hidden_flags);
      } else {
        ssh_message_auth_reply_success(message, 0);
        done = true;
      }
    } else if (script_ == KbdScript::DropAfterRequest && requests_ == 1) {
      done = true;
    } else {
      ++requests_;
      if (script_ == KbdScript::EchoThenHidden)
        ssh_message_auth_interactive_request(message, "login", "", 2, echoed_then_hidden, echo_flags);
      else
        ssh_message_auth_interactive_request(message, "", "", 1, hidden, hidden_flags);
      if (script_ == KbdScript::DropAfterRequest) done = true;
    }
    ssh_message_free(message);
  }
  if (script_ == KbdScript::DropAfterRequest) {
    // Gone without a disconnect message, as a dropped connection is.
    ::shutdown(fd, SHUT_RDWR);
  } else {
    // Wait for the client to leave first.
    while (ssh_message message = ssh_message_get(session)) ssh_message_free(message);
    ssh_disconnect(session);
  }
  ssh_free(session);
  ::close(fd);
}

// Joining the thread makes answers_ and requests_ readable, since serve writes them there without
// a lock. It waits until the one client has come and gone, and for ever if none comes.
void ScriptedSshServer::finish() {
  if (impl_ && impl_->thread.joinable()) impl_->thread.join();
}

ScriptedSshServer::~ScriptedSshServer() {
  if (!impl_) return;
  if (impl_->thread.joinable()) {
    // Unblocks an accept that no client came to.
    ::shutdown(impl_->listener->fd(), SHUT_RDWR);
    impl_->thread.join();
  }
  if (impl_->bind) ssh_bind_free(impl_->bind);
}

}  // namespace penwright::remote::testing
