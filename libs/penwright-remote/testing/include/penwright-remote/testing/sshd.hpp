// Test support for SSH: OpenSSH's sshd on 127.0.0.1 with fresh host keys and a private
// configuration, the user it lets in, key pairs made by ssh-keygen, and an ssh-agent.
//
// As root sshd logs in one system user made once ("penwright-ssh", shell /bin/sh so that a login
// costs no profile) with a password random per boot; otherwise sshd runs as the current user, who
// has no password it knows.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penwright-remote/testing/servers.hpp"

namespace penwright::remote::testing {

inline constexpr const char* sshd_address = "127.0.0.1";

struct SshUser {
  std::string name;
  std::optional<std::string> password;  // none: password logins cannot be tested
};
std::expected<SshUser, std::string> ssh_test_user();

struct SshdOptions {
  std::vector<std::string> host_key_types{"ed25519"};  // ssh-keygen's -t names
  std::optional<std::uint16_t> port;                   // none: a free one
  std::string authorized_keys;                         // the text of folder()/authorized_keys
  std::vector<std::string> options;                    // "Key=value", over the configuration's own
  // The "sftp" Subsystem line's command; none: no such line.
  std::optional<std::string> sftp_subsystem = "/usr/lib/openssh/sftp-server";
};
// Host keys in folder()/ssh_host_{type}_key(.pub); the log in folder()/sshd.log.
std::expected<LoopbackServer, std::string> start_sshd(const SshdOptions& options = {});

// A key pair at folder/name and folder/name.pub; an empty passphrase leaves the key plain.
std::expected<std::filesystem::path, std::string> make_key_pair(const std::filesystem::path& folder, const std::string& name,
                                                                const std::string& type, const std::string& passphrase = "");

// The output of `program args...` with the given environment additions, or why it failed.
std::expected<std::string, std::string> run_program(const std::string& program, std::vector<std::string> args,
                                                    std::vector<std::pair<std::string, std::string>> env = {});

// ssh-agent -D on a socket of its own, ended when destroyed.
class SshAgent {
public:
  static std::expected<SshAgent, std::string> start();
  const std::filesystem::path& socket() const { return socket_; }
  // ssh-add of a plain private key.
  std::expected<void, std::string> add(const std::filesystem::path& key) const;

private:
  SshAgent() = default;
  std::unique_ptr<platform::testing::TempDir> dir_;
  std::optional<platform::Child> child_;
  std::filesystem::path socket_;

public:
  SshAgent(SshAgent&&) noexcept = default;
  SshAgent& operator=(SshAgent&&) noexcept = default;
  ~SshAgent();
};

}  // namespace penwright::remote::testing
