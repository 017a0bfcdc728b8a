// A loopback sshd for the SFTP benchmarks, its user, key and known host.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <penwright-remote/account.hpp>
#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/testing/support.hpp>

namespace penwright::remote::sftp_bench {

namespace fs = std::filesystem;

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
inline double resident_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  // The kernel gives these fields in kB, so dividing by 1024 yields MiB; stod skips the blanks
  // before the number and stops at the unit.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stod(line.substr(std::string_view(field).size())) / 1024.0;
  return 0;
}

// sshd whose sftp-server starts in a folder holding one file, the user's key and its known host.
struct SftpServer {
  // Declared before the server, so it is destroyed after it: the folder with the key and the
  // served file outlasts the running sshd.
  platform::testing::TempDir dir;
  std::optional<testing::LoopbackServer> server;
  Account account;
  // Empty after a complete setup. Otherwise it holds the reason, and the server is empty and the
  // account not filled in.
  std::string failure;

  fs::path root() const { return dir.path() / "root"; }
  fs::path known() const { return dir.path() / "known_hosts"; }

  SftpServer(const std::string& name, const std::string& bytes) {
    // Others may enter the folder, because the session runs as the test user, who need not be the
    // user running the benchmark.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directory(root());
    const auto user = testing::ssh_test_user();
    const auto key = testing::make_key_pair(dir.path(), "id", "ed25519");
    if (!user || !key) {
      failure = "no test user or key";
      return;
    }
    platform::testing::write_text(root() / name, bytes);
    // For the same reason the served folder and file are handed to that user; the result of chown
    // is deliberately ignored.
    if (const passwd* entry = ::getpwnam(user->name.c_str())) {
      (void)::chown(root().c_str(), entry->pw_uid, entry->pw_gid);
      (void)::chown((root() / name).c_str(), entry->pw_uid, entry->pw_gid);
    }
    testing::SshdOptions options;
    // The server gets the public half; the private key file serves the account and the sftp
    // command below.
    options.authorized_keys = platform::testing::read_text(key->string() + ".pub");
    // With -d the session starts in the served folder, so a batch can name the file without a
    // path.
    options.sftp_subsystem = "/usr/lib/openssh/sftp-server -d " + root().string();
    auto started = testing::start_sshd(options);
    if (!started) {
      failure = started.error();
      return;
    }
    server.emplace(std::move(*started));
    // The host key is read from the server's own folder, so this has to follow the start.
    const auto host_key = parse_public_key(platform::testing::read_text(server->folder() / "ssh_host_ed25519_key.pub"));
    if (!host_key || !learn_host_key(KnownHosts{known()}, server->address(), server->port(), *host_key)) {
      failure = "the host key could not be learned";
      // Dropping the server keeps the rule that one is present only when the setup is complete.
      server.reset();
      return;
    }
    account.protocol = Protocol::Sftp{};
    account.host = server->address();
    account.port = server->port();
    account.user = user->name;
    account.auth = Auth::KeyFile{key->string()};
  }

  // One `sftp -b` run of `batch`, in seconds (0 when it failed).
  double sftp_seconds(const std::string& batch) const {
    // Each call overwrites the same batch file, so runs on one object must not overlap.
    const fs::path script = dir.path() / "batch";
    platform::testing::write_text(script, batch);
    // With -b sftp asks nothing and ends with a failing status when a transfer fails. It reads the
    // known hosts file written by the constructor, so the server's key is already known to it.
    const std::string command =
        fmt::format("sftp -q -b '{}' -i '{}' -o UserKnownHostsFile='{}' -P {} {}@{} >/dev/null", script.string(),
                    (dir.path() / "id").string(), known().string(), server->port(), account.user, server->address());
    // The time covers the whole command, including the connection and the login.
    const auto begin = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
};

}  // namespace penwright::remote::sftp_bench
