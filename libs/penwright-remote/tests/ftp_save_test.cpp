// The FTP backend against pyftpdlib (MLSD, SITE CHMOD, protected data) and under safe upload, and
// transfers through SOCKS5 and HTTP proxies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <penwright-remote/ftp.hpp>
#include <penwright-remote/safe_upload.hpp>

#include "ftp_servers.hpp"

namespace penwright::remote {
namespace {

namespace fs = std::filesystem;

// Stays false, so a transfer given this flag is not cancelled and has to end by success or by its
// own error.
const CancelFlag never{false};

// Uses lstat, so a symlink reports its own mode and not its target's. The mask drops the file type
// bits. A path that cannot be read gives 0, which differs from every mode expected below, so a
// missing file fails the comparison.
std::uint32_t mode_of(const fs::path& path) {
  struct ::stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The mode is set by a separate chmod after the write, because the mode a file is created with
// depends on the umask of the test process.
fs::path make_file(const fs::path& path, std::string_view bytes, std::uint32_t mode) {
  platform::testing::write_text(path, bytes);
  ::chmod(path.c_str(), mode);
  return path;
}

class FtpSaves : public FtpServers {
protected:
  // Returns null after a failed login, having recorded a non-fatal failure: the ASSERT macros need
  // a void function and cannot be used here. Callers must therefore assert the pointer before they
  // dereference it.
  static std::unique_ptr<FtpBackend> alice(const LoopbackServer& server, Protocol protocol = Protocol::Ftp{},
                                           const TlsTrust& trust = {}) {
    Account a = account(server, std::move(protocol));
    a.user = "alice";
    auto session = ftp_connect(a, {"wonder", std::nullopt, std::nullopt}, trust);
    EXPECT_TRUE(session) << format_remote_error(session.error());
    return session ? std::move(*session) : nullptr;
  }
};

TEST_F(FtpSaves, PyftpdlibKeepsModesAndLinks) {
  auto server = testing::start_pyftpdlib({.certificate = certificates().server("ip")});
  ASSERT_TRUE(server) << server.error();
  const fs::path home = server->folder() / "home";
  // The two modes differ from each other and from a common default of 0644, so a save that loses
  // the mode shows up.
  make_file(home / "run.sh", "old", 0755);
  make_file(home / "secret", "old", 0600);
  fs::create_symlink("run.sh", home / "link");
  fs::create_directory(home / "folder");
  auto session = alice(*server, Protocol::FtpsExplicit{true}, test_ca());
  ASSERT_TRUE(session);
  FtpBackend& s = *session;

  auto entries = s.list_dir("");
  ASSERT_TRUE(entries) << format_remote_error(entries.error());
  // Still set after a listing, which means MLSD was not refused: a refusal clears the flag, as
  // RefusedMlsdFallsBackToList checks.
  ASSERT_TRUE(s.has_mlst) << "listed by MLSD";
  std::vector<std::string> names;
  for (const auto& e : *entries) {
    names.push_back(e.name);
    if (e.name == "run.sh") {
      struct ::stat st {};
      ASSERT_EQ(::lstat((home / "run.sh").c_str(), &st), 0);
      EXPECT_EQ(e.size, 3u);
      // The time must match to the second, without any shift by time zone.
      EXPECT_EQ(e.modified, RemoteTime(std::chrono::seconds(st.st_mtime)));
    }
  }
  // The order of a listing is up to the server, so the names are compared sorted.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "link", "run.sh", "secret"}));

  EXPECT_TRUE(s.set_mode("run.sh", 0750));
  EXPECT_EQ(mode_of(home / "run.sh"), 0750u);
  // Puts the first mode back, since the saves below are expected to keep 0755.
  EXPECT_TRUE(s.set_mode("run.sh", 0755));

  // The order matters: "link" comes last and points to run.sh, so its bytes replace the ones the
  // first round stored there.
  for (const char* name : {"run.sh", "secret", "link"}) {
    const auto saved = safe_upload(s, name, fmt::format("new {}", name), std::nullopt, {}, never);
    ASSERT_TRUE(saved) << name << ": " << format_remote_error(saved.error());
    EXPECT_TRUE(saved->mode_kept) << name;
  }
  EXPECT_EQ(platform::testing::read_text(home / "run.sh"), "new link") << "the link's target took the bytes";
  EXPECT_EQ(mode_of(home / "run.sh"), 0755u);
  EXPECT_EQ(platform::testing::read_text(home / "secret"), "new secret");
  EXPECT_EQ(mode_of(home / "secret"), 0600u);
  EXPECT_TRUE(fs::is_symlink(home / "link"));
  // The same four names as before the saves: no temporary file is left behind.
  EXPECT_EQ(platform::testing::list_dir(home), (std::vector<std::string>{"folder", "link", "run.sh", "secret"}));
  // The secret's temporary held no byte before it was 0600.
  const std::string stored = platform::testing::read_text(server->folder() / "stor.log");
  // Three saves make four stores. The secret is stored twice, and only its second line carries
  // 600. The last line is the save through the link, whose temporary is named after the target
  // run.sh and not after the link.
  EXPECT_EQ(stored, ".run.sh.penwright-upload -\n.secret.penwright-upload -\n.secret.penwright-upload 600\n"
                    ".run.sh.penwright-upload -\n");
}

TEST_F(FtpSaves, WindowsServerTakesTheBackupRoute) {
  auto server = testing::start_pyftpdlib({.windows = true});
  ASSERT_TRUE(server) << server.error();
  const fs::path home = server->folder() / "home";
  make_file(home / "a.txt", "old", 0644);
  auto session = alice(*server);
  ASSERT_TRUE(session);
  // Without a rename that replaces, a finished temporary cannot simply be moved over a.txt; the
  // old file has to leave its name first.
  EXPECT_FALSE(session->rename_replaces());
  const auto saved = safe_upload(*session, "a.txt", "new", std::nullopt, {}, never);
  ASSERT_TRUE(saved) << format_remote_error(saved.error());
  EXPECT_EQ(platform::testing::read_text(home / "a.txt"), "new");
  // Neither the temporary nor the backup of the old file may remain.
  EXPECT_EQ(platform::testing::list_dir(home), std::vector<std::string>{"a.txt"});
}

TEST_F(FtpSaves, AHugeSizeReservesNoMemory) {
  // The announced size is 2^64 - 1, the largest 64-bit value, while the file holds 3 bytes. A
  // buffer reserved from the announcement would fail before the first byte arrived.
  auto server = testing::start_pyftpdlib({.size_reply = "18446744073709551615"});
  ASSERT_TRUE(server) << server.error();
  make_file(server->folder() / "home/a.txt", "abc", 0644);
  auto session = alice(*server);
  ASSERT_TRUE(session);
  std::optional<TransferProgress> last;
  EXPECT_EQ(session->read_file("a.txt", [&](const TransferProgress& p) { last = p; }, never),
            std::unexpected(RemoteError::Transfer{"the download ended after 3 of 18446744073709551615 bytes"}));
  // Progress passes on the announced total unchanged, next to the 3 bytes really received.
  EXPECT_EQ(last, (TransferProgress{3, 18446744073709551615u}));
}

TEST_F(FtpSaves, RefusedMlsdFallsBackToList) {
  auto server = testing::start_pyftpdlib({.refuse_mlsd = true});
  ASSERT_TRUE(server) << server.error();
  make_file(server->folder() / "home/a.txt", "abc", 0644);
  auto session = alice(*server);
  ASSERT_TRUE(session);
  // Login alone leaves the flag set; the refusal is only met when the first listing is asked for.
  ASSERT_TRUE(session->has_mlst);
  // The first round meets the refusal and falls back within the same call. The second starts with
  // the flag already cleared and must give the same result.
  for (int i = 0; i < 2; ++i) {
    const auto entries = session->list_dir("");
    ASSERT_TRUE(entries) << format_remote_error(entries.error());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].permissions, "rw-r--r--") << "a LIST line";
    EXPECT_FALSE(session->has_mlst);
  }
}

TEST_F(FtpSaves, VsftpdAnonymousCannotSetModes) {
  const auto root = testing::server_folder();
  const fs::path pub = root->path() / "pub";
  fs::create_directories(pub);
  ::chmod(pub.c_str(), 0777);
  make_file(pub / "plain.txt", "old", 0644);
  make_file(pub / "run.sh", "old", 0755);
  // With anon_umask=022 a newly stored file gets 0666 less 022, which is 0644. The setting
  // anon_other_write_enable lets the anonymous user rename and delete, which replacing a file
  // needs.
  const auto server = vsftpd({"write_enable=YES", "anon_upload_enable=YES", "anon_other_write_enable=YES", "anon_umask=022"},
                             nullptr, {.anon_root = root->path()});
  auto session = ftp_connect(account(server), {}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  const auto plain = safe_upload(**session, "/pub/plain.txt", "new", std::nullopt, {}, never);
  ASSERT_TRUE(plain) << format_remote_error(plain.error());
  // Counts as kept although no mode can be set, because a new file here already has the 0644 of
  // the old one.
  EXPECT_TRUE(plain->mode_kept);
  const auto run = safe_upload(**session, "/pub/run.sh", "new", std::nullopt, {}, never);
  ASSERT_TRUE(run) << format_remote_error(run.error());
  // A lost mode does not fail the save; it is reported in the result. Here 0755 became the
  // server's 0644, and the bytes are the new ones.
  EXPECT_FALSE(run->mode_kept);
  EXPECT_EQ(mode_of(pub / "run.sh"), 0644u);
  EXPECT_EQ(platform::testing::read_text(pub / "run.sh"), "new");
  EXPECT_EQ(platform::testing::list_dir(pub), (std::vector<std::string>{"plain.txt", "run.sh"}));
}

TEST_F(FtpSaves, TransfersThroughProxies) {
  const auto root = testing::server_folder();
  fs::create_directories(root->path() / "pub");
  ::chmod((root->path() / "pub").c_str(), 0777);
  make_file(root->path() / "pub/a.txt", "through", 0644);
  const auto server = vsftpd({"write_enable=YES", "anon_upload_enable=YES", "anon_umask=022"}, nullptr,
                             {.anon_root = root->path()});
  auto dante = testing::start_dante();
  ASSERT_TRUE(dante) << dante.error();
  auto tinyproxy = testing::start_tinyproxy();
  ASSERT_TRUE(tinyproxy) << tinyproxy.error();
  // The loop holds pointers to the two proxies, and comparing addresses tells which one is in use,
  // for the proxy kind and for the file name.
  for (const auto* proxy : {&*dante, &*tinyproxy}) {
    Account a = account(server);
    a.proxy = Proxy{proxy == &*dante ? ProxyKind::Socks5 : ProxyKind::HttpConnect, proxy->address(), proxy->port()};
    auto session = ftp_connect(a, {}, {});
    ASSERT_TRUE(session) << format_remote_error(session.error());
    const auto listed = (*session)->list_dir("pub");
    ASSERT_TRUE(listed) << format_remote_error(listed.error());
    EXPECT_FALSE(listed->empty());
    EXPECT_EQ((*session)->read_file("pub/a.txt", {}, never), "through");
    // Each round stores under its own name, so the file of the first round cannot satisfy the
    // check of the second.
    const std::string name = proxy == &*dante ? "pub/socks.txt" : "pub/http.txt";
    EXPECT_TRUE((*session)->write_file(name, "sent", {}, never, std::nullopt));
    EXPECT_EQ(platform::testing::read_text(root->path() / name), "sent");
  }
  const std::string log = platform::testing::read_text(tinyproxy->folder() / "tinyproxy.log");
  std::size_t connects = 0;
  // The request lines: "Request (file descriptor N): CONNECT host:port HTTP/1.1".
  for (std::size_t at = 0; (at = log.find("): CONNECT ", at)) != std::string::npos; ++at) {
    ++connects;
    EXPECT_EQ(log.compare(at + 11, 10, "127.0.0.2:"), 0) << log.substr(at, 40);
  }
  // One control connection plus one data connection for each of the three transfers. A data
  // connection that bypassed the proxy would make the count smaller.
  EXPECT_EQ(connects, 4u) << "control and data connections of the list, the read and the write" << log;
}

}  // namespace
}  // namespace penwright::remote
