// Test support: an SSH server on libssh's ssh_bind that plays one keyboard-interactive script,
// for the cases sshd cannot be made to show. It serves one connection on a thread of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace penwright::remote::testing {

enum class KbdScript {
  EchoThenHidden,  // one request: an echoed prompt, a hidden one; then success
  Endless,         // a request with one hidden prompt after every answer
  DropAfterRequest,  // one request, then the connection closed without a word
  Silent,            // no answer to anything after the handshake
};

class ScriptedSshServer {
public:
  // `host_key` is a private key file; the server listens on 127.0.0.1 at port().
  static std::expected<std::unique_ptr<ScriptedSshServer>, std::string> start(KbdScript script,
                                                                                const std::filesystem::path& host_key);
  ~ScriptedSshServer();

  std::uint16_t port() const { return port_; }
  // Once the connection ended (the destructor waits for it): the answers received, request by
  // request, and how many requests were sent.
  const std::vector<std::vector<std::string>>& answers() const { return answers_; }
  int requests() const { return requests_; }
  // Waits for the connection to end.
  void finish();

private:
  ScriptedSshServer() = default;
  void serve(int fd);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  KbdScript script_ = KbdScript::EchoThenHidden;
  std::uint16_t port_ = 0;
  std::vector<std::vector<std::string>> answers_;
  int requests_ = 0;
};

}  // namespace penwright::remote::testing
