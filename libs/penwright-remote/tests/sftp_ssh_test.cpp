// The SFTP backend through OpenSSH's sshd, whose sftp-server starts in a test folder: start
// folders beside `sftp -b`, a server without the subsystem, unknown keys, transfers and saves.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <penwright-remote/account_json.hpp>
#include <penwright-remote/connect_backend.hpp>
#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/safe_upload.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_sftp_tests_paths.hpp"

namespace penwright::remote {
namespace {

using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;
namespace fs = std::filesystem;

// Never set, so transfers given this flag run to their end.
const CancelFlag go_on{false};

// The path travels as an argument, not inside the code, so it needs no quoting for Python. A
// failed run is recorded as a test failure and gives an empty string.
std::string python_of(const std::string& code, const std::string& arg) {
  auto out = testing::run_program("/usr/bin/python3", {"-c", code, arg});
  EXPECT_TRUE(out) << out.error();
  return out.value_or("");
}

// One sshd for the whole program; its sftp-server starts in root().
class SftpSsh : public ::testing::Test {
protected:
  // The order is fixed by what each step reads: root() and known() need dir_, the server needs the
  // public key, and fingerprint() needs the running server's folder. Recording the host key comes
  // last and lets open() connect without meeting an unknown key.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // sftp-server runs as the test user, who may not own this folder and still has to pass through
    // it to reach root().
    fs::permissions(dir_->path(), fs::perms(0755));
    fs::create_directory(root());
    auto user = testing::ssh_test_user();
    ASSERT_TRUE(user) << user.error();
    user_ = new testing::SshUser(*user);
    if (const passwd* entry = ::getpwnam(user->name.c_str())) {
      ASSERT_EQ(::chown(root().c_str(), entry->pw_uid, entry->pw_gid), 0);
    }
    auto key = testing::make_key_pair(dir_->path(), "id", "ed25519");
    ASSERT_TRUE(key) << key.error();
    // The server accepts id.pub, and account() logs in with the matching private key "id". The -d
    // option makes sftp-server start in root() instead of the user's home folder.
    auto server = testing::start_sshd({.authorized_keys = read_text(dir_->path() / "id.pub"),
                                       .sftp_subsystem = "/usr/lib/openssh/sftp-server -d " + root().string()});
    ASSERT_TRUE(server) << server.error();
    server_ = new testing::LoopbackServer(std::move(*server));
    ASSERT_TRUE(check_host_key(KnownHosts{known()}, server_->address(), server_->port(),
                               *parse_public_key(read_text(server_->folder() / "ssh_host_ed25519_key.pub")),
                               fingerprint()));
  }
  // The server goes before the folder it serves. Deleting a null pointer does nothing, so a set-up
  // that stopped halfway can be torn down too.
  static void TearDownTestSuite() {
    delete server_;
    delete user_;
    delete dir_;
  }
  // ssh-keygen prints the key's size, the fingerprint and a comment, and this cuts out the second
  // field. In "256 SHA256:abc host" it starts at 4 and ends before the space at 14. If the program
  // fails, the text is empty, npos + 1 wraps to 0 and the result is empty.
  static std::string fingerprint() {
    auto out = testing::run_program("/usr/bin/ssh-keygen", {"-lf", (server_->folder() / "ssh_host_ed25519_key.pub").string()});
    const std::string text = out.value_or("");
    const std::size_t from = text.find(' ') + 1;
    return text.substr(from, text.find(' ', from) - from);
  }
  static fs::path root() { return dir_->path() / "root"; }
  static fs::path known() { return dir_->path() / "known_hosts"; }

  // Takes the server as a parameter so that a test can log in to a second one with the same user
  // and key.
  static Account account(const testing::LoopbackServer& server, std::string initial = {}) {
    Account a;
    a.protocol = Protocol::Sftp{};
    a.host = server.address();
    a.port = server.port();
    a.user = user_->name;
    a.auth = Auth::KeyFile{(dir_->path() / "id").string()};
    a.connect_timeout_secs = 5;
    a.initial_remote_dir = std::move(initial);
    return a;
  }
  // The default for hosts is evaluated at each call, by which time dir_ exists.
  static RemoteResult<std::unique_ptr<RemoteBackend>> open(std::string initial = {}, fs::path hosts = known()) {
    return connect_backend(account(*server_, std::move(initial)), {}, hosts, {});
  }
  // Written as the server's user would, so that sftp-server may replace it.
  static void put_file(const fs::path& path, const std::string& bytes, fs::perms mode) {
    write_text(path, bytes);
    fs::permissions(path, mode);
    own(path);
  }
  // lchown changes a link itself, not the file behind it. The result is dropped, so a refused
  // change shows only in what the server may do later.
  static void own(const fs::path& path) {
    if (const passwd* entry = ::getpwnam(user_->name.c_str())) (void)::lchown(path.c_str(), entry->pw_uid, entry->pw_gid);
  }

  static inline TempDir* dir_ = nullptr;
  static inline testing::SshUser* user_ = nullptr;
  static inline testing::LoopbackServer* server_ = nullptr;
};

TEST_F(SftpSsh, StartFolders) {
  fs::create_directory(root() / "docs");
  // OpenSSH's own client gives the folder to compare with. It reads the known_hosts file written
  // in set-up, so the entry there has to be one that OpenSSH understands as well.
  auto pwd = testing::run_program(
      "/bin/sh", {"-c", fmt::format("echo pwd | sftp -q -b - -i {} -o UserKnownHostsFile={} -P {} {}@{}",
                                    (dir_->path() / "id").string(), known().string(), server_->port(), user_->name,
                                    server_->address())});
  ASSERT_TRUE(pwd) << pwd.error();
  auto login = open();
  ASSERT_TRUE(login) << format_remote_error(login.error());
  EXPECT_NE(pwd->find("Remote working directory: " + *(*login)->current_dir() + "\n"), std::string::npos) << *pwd;
  // A relative start folder counts from the login folder, so "docs" becomes root()/docs.
  auto docs = open("docs");
  ASSERT_TRUE(docs) << format_remote_error(docs.error());
  EXPECT_EQ(*(*docs)->current_dir(), root().string() + "/docs");
  const auto missing = open("missing");
  ASSERT_FALSE(missing);
  // A missing start folder fails the connection instead of falling back to the login folder, and
  // the error keeps the name as the account gave it.
  EXPECT_EQ(missing.error(), RemoteError::NotFound{"missing"});
  (*login)->close();
  (*login)->close();
  // The backend was closed twice, so a repeated close is allowed. A call after that returns
  // ConnectionLost as an ordinary error.
  const auto after = (*login)->stat("");
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().is<RemoteError::ConnectionLost>()) << format_remote_error(after.error());
}

TEST_F(SftpSsh, RefusalsReachTheCaller) {
  // Nothing here creates this known_hosts file, so the server's key counts as unknown. The error
  // carries the same fingerprint that ssh-keygen prints, which a user can compare.
  const auto unknown = open({}, dir_->path() / "empty_known_hosts");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().as<RemoteError::UnknownHostKey>()->fingerprint, fingerprint());
  auto bare = testing::start_sshd({.authorized_keys = read_text(dir_->path() / "id.pub"), .sftp_subsystem = std::nullopt});
  ASSERT_TRUE(bare) << bare.error();
  auto key = parse_public_key(read_text(bare->folder() / "ssh_host_ed25519_key.pub"));
  const auto hosts = dir_->path() / "bare_known_hosts";
  // The host key is checked before the subsystem is asked for. This first attempt only yields the
  // fingerprint; once it is recorded, the second attempt gets far enough to meet the missing
  // subsystem.
  auto first = connect_backend(account(*bare), {}, hosts, {});
  ASSERT_FALSE(first);
  const auto* offered = first.error().as<RemoteError::UnknownHostKey>();
  ASSERT_TRUE(offered);
  ASSERT_TRUE(check_host_key(KnownHosts{hosts}, bare->address(), bare->port(), *key, offered->fingerprint));
  EXPECT_EQ(connect_backend(account(*bare), {}, hosts, {}).error(),
            RemoteError::NotSupported{"SFTP: the server refused the sftp subsystem"});
}

TEST_F(SftpSsh, TransfersEndToEnd) {
  auto backend = open();
  ASSERT_TRUE(backend) << format_remote_error(backend.error());
  RemoteBackend& b = **backend;
  std::string bytes(5000000, '\0');
  // The pattern runs 0, 7, 15, 23 and so on, cut to a byte. It takes every byte value, zero and
  // line ends included, so any text conversion on the way would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 >> 2);
  std::vector<TransferProgress> up;
  ASSERT_TRUE(b.write_file("big", bytes, [&](const TransferProgress& p) { up.push_back(p); }, go_on));
  // One report per chunk of 32768 bytes, rounded up: 152 full chunks and a last one of 19264 bytes
  // make 153.
  EXPECT_EQ(up.size(), (bytes.size() + 32767) / 32768);
  // Compared inside EXPECT_TRUE so that a mismatch does not print five million bytes.
  EXPECT_TRUE(read_text(root() / "big") == bytes);
  auto back = b.read_file("big", {}, go_on);
  ASSERT_TRUE(back) << format_remote_error(back.error());
  EXPECT_TRUE(*back == bytes);
  // Here the error names the full path, built from the current folder and the relative name.
  EXPECT_EQ(b.stat("none"), std::unexpected(RemoteError::NotFound{root().string() + "/none"}));
}

TEST_F(SftpSsh, SavesKeepModesAndLinks) {
  auto backend = open();
  ASSERT_TRUE(backend) << format_remote_error(backend.error());
  RemoteBackend& b = **backend;
  fs::create_directory(root() / "other");
  // The temporary and the renames happen inside this folder, so the server's user needs to be able
  // to write to it, not just to the file.
  own(root() / "other");
  put_file(root() / "notes", "old", fs::perms(0640));
  put_file(root() / "run.sh", "old", fs::perms(0755));
  put_file(root() / "other" / "secret", "old", fs::perms(0600));
  fs::create_symlink("other/secret", root() / "link");
  const auto mode = [&](const std::string& name) {
    return python_of("import os, sys; print(oct(os.stat(sys.argv[1]).st_mode & 0o777), end='')", (root() / name).string());
  };
  // The three modes 0640, 0755 and 0600 all differ from the 0644 of a new file, so a mode that was
  // not carried over would show. The save through "link" must land in other/secret.
  for (const char* name : {"notes", "run.sh", "link"}) {
    auto saved = safe_upload(b, name, "new bytes", b.stat(name).value(), {}, go_on);
    ASSERT_TRUE(saved) << name << ": " << format_remote_error(saved.error());
    EXPECT_TRUE(saved->mode_kept);
  }
  EXPECT_EQ(mode("notes"), "0o640");
  EXPECT_EQ(mode("run.sh"), "0o755");
  EXPECT_EQ(mode("other/secret"), "0o600");
  EXPECT_EQ(python_of("import os, sys; print(os.readlink(sys.argv[1]), end='')", (root() / "link").string()), "other/secret");
  EXPECT_EQ(read_text(root() / "other" / "secret"), "new bytes");
  // ".penwright-" is part of both the temporary's and the backup's name, so one search covers
  // both.
  for (const auto& entry : fs::recursive_directory_iterator(root()))
    EXPECT_EQ(entry.path().filename().string().find(".penwright-"), std::string::npos) << entry.path();
  // Changed after its stat: nothing written.
  const RemoteStat seen = b.stat("notes").value();
  // The size goes from 9 to 18 bytes, so the change is noticed even if both writes fall within the
  // same second and the times are equal.
  put_file(root() / "notes", "changed by another", fs::perms(0640));
  EXPECT_EQ(safe_upload(b, "notes", "mine", seen, {}, go_on).error(),
            RemoteError::ChangedOnServer{"notes"});
  EXPECT_EQ(read_text(root() / "notes"), "changed by another");
}

TEST_F(SftpSsh, DriverOpensSftpAccounts) {
  const auto file = dir_->path() / "account.json";
  write_text(file, *account_json_text(account(*server_)));
  // Puts the account file right after the command and the known_hosts option at the end, so args
  // must hold at least the command. Each call is a process with its own connection; only the files
  // on the server last from one to the next.
  const auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, file.string());
    args.insert(args.end(), {"--known-hosts", known().string()});
    auto ran = platform::run_capture(PENWRIGHT_REMOTE_CLI, args);
    EXPECT_TRUE(ran);
    return ran ? ran->output : std::string();
  };
  const auto local = dir_->path() / "local70000";
  write_text(local, std::string(70000, 'z'));
  // 70000 bytes are two chunks of 32768 and a rest of 4464. The reports are running totals, and
  // the last equals the size.
  EXPECT_EQ(cli({"put", local.string(), "driven", "--progress"}),
            "{\"progress\":[32768,70000]}\n{\"progress\":[65536,70000]}\n{\"progress\":[70000,70000]}\n"
            "{\"bytes\":70000}\n");
  EXPECT_EQ(cli({"mkdir", "driven-dir"}), "{\"ok\":true}\n");
  EXPECT_EQ(cli({"cd", "driven-dir"}), fmt::format("{{\"dir\":\"{}/driven-dir\"}}\n", root().string()));
  const auto back = dir_->path() / "back";
  // The earlier cd ended with its process, so "driven" is again looked up in the login folder.
  EXPECT_EQ(cli({"get", "driven", back.string()}), "{\"bytes\":70000}\n");
  EXPECT_EQ(read_text(back), std::string(70000, 'z'));
  // The tests of this suite share root(), so the file and the folder made here are removed again.
  EXPECT_EQ(cli({"rm", "driven"}), "{\"ok\":true}\n");
  EXPECT_EQ(cli({"rmdir", "driven-dir"}), "{\"ok\":true}\n");
}

}  // namespace
}  // namespace penwright::remote
