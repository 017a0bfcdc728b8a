// Test support for the remote sessions: one sshd (SFTP, key files) and one pyftpdlib (password
// logins) per test program, accounts for them, and an App pumped frame by frame until a condition.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <penwright-remote/testing/sshd.hpp>

#include "app/app.hpp"
#include "app/tests/app_test_support.hpp"
#include "remote_ui/remote_pump.hpp"
#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui::testing {

namespace fs = std::filesystem;
namespace rt = remote::testing;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Pumps the App's remote events until `done` holds; false after a minute.
inline bool pump_until(app::App& app, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pump_remote_events(app);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The servers, started once per program and shared by its cases.
class RemoteServers : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::permissions(dir_->path(), fs::perms(0755));
    fs::create_directory(sftp_root());
    auto user = rt::ssh_test_user();
    ASSERT_TRUE(user) << user.error();
    user_ = new rt::SshUser(*user);
    own(sftp_root());
    auto plain = rt::make_key_pair(dir_->path(), "id", "ed25519");
    ASSERT_TRUE(plain) << plain.error();
    auto locked = rt::make_key_pair(dir_->path(), "locked", "ed25519", "open sesame");
    ASSERT_TRUE(locked) << locked.error();
    auto sshd = rt::start_sshd({.authorized_keys = read_text(dir_->path() / "id.pub") + read_text(dir_->path() / "locked.pub"),
                                .sftp_subsystem = "/usr/lib/openssh/sftp-server -d " + sftp_root().string()});
    ASSERT_TRUE(sshd) << sshd.error();
    sshd_ = new rt::LoopbackServer(std::move(*sshd));
    auto ftp = rt::start_pyftpdlib();
    ASSERT_TRUE(ftp) << ftp.error();
    ftp_ = new rt::LoopbackServer(std::move(*ftp));
  }
  static void TearDownTestSuite() {
    delete ftp_;
    delete sshd_;
    delete user_;
    delete dir_;
  }

  static fs::path sftp_root() { return dir_->path() / "root"; }
  static fs::path ftp_home() { return ftp_->folder() / "home"; }
  // Given to the server's user, so that sftp-server may replace it.
  static void own(const fs::path& path) {
    if (const passwd* entry = ::getpwnam(user_->name.c_str())) (void)::lchown(path.c_str(), entry->pw_uid, entry->pw_gid);
  }
  static void put_sftp_file(const std::string& name, const std::string& bytes) {
    write_text(sftp_root() / name, bytes);
    own(sftp_root() / name);
  }

  static StoredAccount sftp_account(const std::string& id, const std::string& key = "id") {
    StoredAccount stored;
    remote::Account& a = stored.account;
    a.id = id;
    a.protocol = remote::Protocol::Sftp{};
    a.host = sshd_->address();
    a.port = sshd_->port();
    a.user = user_->name;
    a.auth = remote::Auth::KeyFile{(dir_->path() / key).string()};
    a.connect_timeout_secs = 30;  // a busy machine can take seconds over a login
    return stored;
  }
  static StoredAccount ftp_account(const std::string& id) {
    StoredAccount stored;
    remote::Account& a = stored.account;
    a.id = id;
    a.label = "Alice";
    a.host = ftp_->address();
    a.port = ftp_->port();
    a.user = "alice";
    a.connect_timeout_secs = 30;  // a busy machine can take seconds over a login
    return stored;
  }
  // The sshd's host key, learnt into the known_hosts of a settings folder.
  static void learn_sshd(const fs::path& settings_folder) {
    const auto key = remote::parse_public_key(read_text(sshd_->folder() / "ssh_host_ed25519_key.pub"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(remote::learn_host_key(remote::KnownHosts{settings_folder / "known_hosts"}, sshd_->address(),
                                       sshd_->port(), *key));
  }

  // A fresh App whose settings folder knows the sshd and holds the two accounts.
  void SetUp() override {
    app_ = app::testing::folder_app(settings_.path());
    learn_sshd(settings_.path());
    pump_remote_events(app_);
    app_.remote->account_file.accounts = {sftp_account("s"), ftp_account("f")};
  }
  std::string status() const { return app_.status ? app_.status->text : std::string(); }
  RemoteUiState& remote() { return *app_.remote; }

  static inline TempDir* dir_ = nullptr;
  static inline rt::SshUser* user_ = nullptr;
  static inline rt::LoopbackServer* sshd_ = nullptr;
  static inline rt::LoopbackServer* ftp_ = nullptr;
  TempDir settings_;
  app::App app_;
};

}  // namespace penwright::remote_ui::testing
