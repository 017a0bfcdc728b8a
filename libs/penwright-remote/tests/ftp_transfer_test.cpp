// The FTP backend against vsftpd: listings as Python's os.lstat sees the tree, downloads and
// uploads byte for byte (uploads read back by curl), ASCII line ends, the folder and file commands,
// cancellation, PASV addresses, active mode, IPv6, TLS with session reuse, and the backend factory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include <penwright-remote/connect_backend.hpp>
#include <penwright-remote/ftp.hpp>
#include <platform/process.hpp>

#include "ftp_servers.hpp"

namespace penwright::remote {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const CancelFlag not_cancelled{false};
const std::vector<std::string> vsftpd_writes{"write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES",
                                             "anon_other_write_enable=YES", "anon_umask=022"};

std::string random_bytes(std::size_t size) {
  std::mt19937_64 engine(size);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

// An anonymous root whose "pub" anyone may write: a 3 MiB random file, a text, a folder and a link.
struct AnonTree {
  std::unique_ptr<platform::testing::TempDir> dir = testing::server_folder();
  std::string big = random_bytes(3 * 1024 * 1024 + 17);

  AnonTree() {
    const fs::path pub = dir->path() / "pub";
    fs::create_directories(pub / "folder");
    ::chmod(pub.c_str(), 0777);
    platform::testing::write_text(pub / "big.bin", big);
    platform::testing::write_text(pub / "with space.txt", "a\r\nb\r\r\nc\r");
    fs::create_symlink("with space.txt", pub / "link");
  }
  fs::path pub() const { return dir->path() / "pub"; }
};

class FtpTransfers : public FtpServers {
protected:
  static LoopbackServer anon_vsftpd(const AnonTree& tree, std::vector<std::string> options = {},
                                    const char* certificate = nullptr) {
    options.insert(options.end(), vsftpd_writes.begin(), vsftpd_writes.end());
    return vsftpd(std::move(options), certificate, {.anon_root = tree.dir->path()});
  }
  static std::unique_ptr<FtpBackend> connect(const Account& a, const TlsTrust& trust = {}) {
    auto session = ftp_connect(a, {}, trust);
    EXPECT_TRUE(session) << format_remote_error(session.error());
    return session ? std::move(*session) : nullptr;
  }
};

// The entries of `folder` as Python's os.lstat sees them, in the driver's line form, sorted by name.
std::vector<std::string> lstat_entries(const fs::path& folder) {
  static constexpr const char* script = R"(
import json, os, stat, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    st = os.lstat(os.path.join(folder, name))
    kind = "Folder" if stat.S_ISDIR(st.st_mode) else "Symlink" if stat.S_ISLNK(st.st_mode) else "File" if stat.S_ISREG(st.st_mode) else "Other"
    link = os.readlink(os.path.join(folder, name)) if kind == "Symlink" else None
    print(json.dumps([name, kind, None if kind == "Folder" else st.st_size, int(st.st_mtime) // 60 * 60, stat.filemode(st.st_mode)[1:], link]))
)";
  const auto run = platform::run_capture("/usr/bin/python3", {"-c", script, folder.string()});
  EXPECT_TRUE(run && run->exit_status == 0);
  std::vector<std::string> lines;
  std::istringstream in(run ? run->output : "");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string entry_line(const RemoteEntry& e) {
  static constexpr const char* kinds[] = {"File", "Folder", "Symlink", "Other"};
  return fmt::format("[\"{}\", \"{}\", {}, {}, \"{}\", {}]", e.name, kinds[static_cast<int>(e.kind)],
                     e.size ? std::to_string(*e.size) : "null",
                     e.modified ? e.modified->time_since_epoch().count() : 0, e.permissions.value_or(""),
                     e.link_target ? fmt::format("\"{}\"", *e.link_target) : "null");
}

std::vector<std::string> entry_lines(std::vector<RemoteEntry> entries) {
  std::vector<std::string> lines;
  for (const auto& e : entries) lines.push_back(entry_line(e));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string curl_get(const LoopbackServer& server, const std::string& path) {
  const auto run = platform::run_capture("/usr/bin/curl", {"-s", fmt::format("ftp://{}:{}/{}", server.address(), server.port(), path)});
  EXPECT_TRUE(run && run->exit_status == 0);
  return run ? run->output : "";
}

TEST_F(FtpTransfers, VsftpdListsReadsAndWrites) {
  const AnonTree tree;
  const auto server = anon_vsftpd(tree);
  auto session = connect(account(server));
  ASSERT_TRUE(session);
  FtpBackend& s = *session;

  const auto entries = s.list_dir("pub");
  ASSERT_TRUE(entries) << format_remote_error(entries.error());
  EXPECT_EQ(entry_lines(*entries), lstat_entries(tree.pub()));

  std::vector<TransferProgress> reports;
  const auto record = [&](const TransferProgress& p) { reports.push_back(p); };
  const auto big = s.read_file("pub/big.bin", record, not_cancelled);
  ASSERT_TRUE(big) << format_remote_error(big.error());
  EXPECT_TRUE(*big == tree.big);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (TransferProgress{tree.big.size(), tree.big.size()}));
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i].done - reports[i - 1].done, 65536u);

  const std::string upload = random_bytes(200000);
  reports.clear();
  ASSERT_TRUE(s.write_file("pub/up.bin", upload, record, not_cancelled, std::nullopt));
  EXPECT_EQ(reports.size(), 4u) << "one report per 64 KiB";
  EXPECT_TRUE(curl_get(server, "pub/up.bin") == upload);
  reports.clear();
  ASSERT_TRUE(s.write_file("pub/empty", "", record, not_cancelled, std::nullopt));
  EXPECT_EQ(reports, (std::vector<TransferProgress>{{0, 0}}));
  EXPECT_TRUE(fs::exists(tree.pub() / "empty") && fs::file_size(tree.pub() / "empty") == 0);

  const auto stat = s.stat("pub/up.bin");
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->size, upload.size());
  EXPECT_TRUE(stat->modified);
  // vsftpd lists a link named by its full path from "/" as the link itself (elsewhere it filters).
  const auto link = s.file_facts("/pub/link");
  ASSERT_TRUE(link) << format_remote_error(link.error());
  EXPECT_EQ(*link, (FileFacts{EntryKind::Symlink, 0777, "with space.txt"}));
  EXPECT_EQ(s.file_facts("/pub/big.bin"), (FileFacts{EntryKind::File, 0644, std::nullopt}));
  EXPECT_EQ(s.file_facts("/pub/nothing"), std::unexpected(RemoteError::NotFound{"/pub/nothing"}));
  const auto chmod = s.set_mode("/pub/big.bin", 0600);
  ASSERT_FALSE(chmod);
  EXPECT_EQ(format_remote_error(chmod.error()), "Not supported by this server: SITE CHMOD: Permission denied.");
  EXPECT_EQ(s.current_dir(), "/");
  EXPECT_TRUE(s.change_dir("pub"));
  EXPECT_EQ(s.current_dir(), "/pub");
  EXPECT_TRUE(s.make_dir("made"));
  EXPECT_TRUE(s.rename("up.bin", "made/moved.bin"));
  EXPECT_TRUE(fs::exists(tree.pub() / "made/moved.bin"));
  EXPECT_TRUE(s.delete_file("made/moved.bin"));
  EXPECT_TRUE(s.remove_dir("made"));
  EXPECT_FALSE(fs::exists(tree.pub() / "made"));
  EXPECT_TRUE(s.make_dir("folder").error().is<RemoteError::Protocol>()) << "an existing folder";

  const RemoteError missing = RemoteError::NotFound{"nothing"};
  EXPECT_EQ(s.stat("nothing"), std::unexpected(missing));
  EXPECT_EQ(s.read_file("nothing", {}, not_cancelled), std::unexpected(missing));
  EXPECT_EQ(s.delete_file("nothing"), std::unexpected(missing));
  EXPECT_EQ(s.rename("nothing", "x"), std::unexpected(missing));
  EXPECT_EQ(s.change_dir("nothing"), std::unexpected(missing));
  EXPECT_EQ(s.encryption(), (Encryption{false, false}));
  EXPECT_TRUE(s.rename_replaces());
}

TEST_F(FtpTransfers, AsciiLineEndsBothWays) {
  const AnonTree tree;
  const auto server = anon_vsftpd(tree);
  Account a = account(server);
  a.transfer_type = TransferType::Ascii;
  auto session = connect(a);
  ASSERT_TRUE(session);
  // vsftpd moves ASCII transfers as they are, so the bytes on disk are what was sent.
  std::vector<TransferProgress> reports;
  const auto text = session->read_file("pub/with space.txt", [&](const TransferProgress& p) { reports.push_back(p); },
                                       not_cancelled);
  EXPECT_EQ(text, "a\nb\r\nc\r");
  EXPECT_EQ(reports, (std::vector<TransferProgress>{{9, std::nullopt}})) << "no SIZE in ASCII mode";
  ASSERT_TRUE(session->write_file("pub/ascii.txt", "\na\nb\r\nc", {}, not_cancelled, std::nullopt));
  EXPECT_EQ(platform::testing::read_text(tree.pub() / "ascii.txt"), "\r\na\r\nb\r\nc");
  session.reset();
  EXPECT_EQ(commands(server).substr(0, 62), "USER anonymous\nPASS <password>\nFEAT\nSYST\nTYPE A\nEPSV\nRETR pub/");
}

TEST_F(FtpTransfers, CancelledTransfersLeaveTheSessionUsable) {
  const AnonTree tree;
  const auto server = anon_vsftpd(tree);
  auto session = connect(account(server));
  ASSERT_TRUE(session);
  CancelFlag cancel{false};
  const auto stop = [&](const TransferProgress& p) {
    if (p.done >= 65536) cancel = true;
  };
  EXPECT_EQ(session->read_file("pub/big.bin", stop, cancel), std::unexpected(RemoteError::Cancelled{}));
  EXPECT_TRUE(session->list_dir("pub")) << "both ABOR replies were read";
  cancel = false;
  EXPECT_EQ(session->write_file("pub/cut.bin", tree.big, stop, cancel, std::nullopt),
            std::unexpected(RemoteError::Cancelled{}));
  EXPECT_LT(fs::file_size(tree.pub() / "cut.bin"), tree.big.size());
  EXPECT_EQ(session->read_file("pub/big.bin", {}, cancel), std::unexpected(RemoteError::Cancelled{})) << "set before";
  const auto listed = session->list_dir("pub");
  ASSERT_TRUE(listed) << format_remote_error(listed.error());
  EXPECT_EQ(listed->size(), 5u);
}

TEST_F(FtpTransfers, PasvAddressesAndActiveMode) {
  const AnonTree tree;
  const auto server = anon_vsftpd(tree, {"cmds_denied=EPSV", "pasv_address=127.0.0.9"});
  Account a = account(server);
  auto session = connect(a);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->list_dir("pub"));
  EXPECT_TRUE(session->epsv_refused);
  a.ignore_pasv_address = false;
  session = connect(a);
  const auto refused = session->list_dir("pub");
  ASSERT_FALSE(refused);
  const std::string text = format_remote_error(refused.error());
  EXPECT_TRUE(text.starts_with("The transfer failed: data connection: Could not connect: 127.0.0.9:")) << text;
  EXPECT_TRUE(text.ends_with(": Connection refused")) << text;

  a.passive = false;
  session = connect(a);
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->read_file("pub/big.bin", {}, not_cancelled) == tree.big);
  ASSERT_TRUE(session->write_file("pub/active.bin", "active", {}, not_cancelled, std::nullopt));
  EXPECT_EQ(curl_get(server, "pub/active.bin"), "active");
  session.reset();
  EXPECT_NE(commands(server).find("\nPORT 127,0,0,1,"), std::string::npos);
}

TEST_F(FtpTransfers, Ipv6PassiveAndActive) {
  const AnonTree tree;
  testing::VsftpdOptions options{.address = "::1", .anon_root = tree.dir->path()};
  const auto server = vsftpd(vsftpd_writes, nullptr, options);
  Account a = account(server);
  for (const bool passive : {true, false}) {
    a.passive = passive;
    auto session = connect(a);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->read_file("pub/big.bin", {}, not_cancelled) == tree.big);
  }
  const std::string sent = commands(server);
  EXPECT_NE(sent.find("\nEPSV\nRETR pub/big.bin\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\nEPRT |2|::1|"), std::string::npos) << sent;
}

TEST_F(FtpTransfers, TlsDataConnectionsResumeTheControlSession) {
  const AnonTree tree;
  // vsftpd's default require_ssl_reuse=YES refuses a data connection that does not resume.
  const auto server = anon_vsftpd(tree, {}, "ip");
  auto session = connect(account(server, Protocol::FtpsExplicit{true}), test_ca());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->encryption(), (Encryption{true, true}));
  const auto entries = session->list_dir("pub");
  ASSERT_TRUE(entries) << format_remote_error(entries.error());
  EXPECT_EQ(entry_lines(*entries), lstat_entries(tree.pub()));
  const auto big = session->read_file("pub/big.bin", {}, not_cancelled);
  ASSERT_TRUE(big) << format_remote_error(big.error());
  EXPECT_TRUE(*big == tree.big);
  const std::string upload = random_bytes(100000);
  // Uploads read no data, yet each needs the fresh session its own connection brought.
  for (int i = 0; i < 4; ++i) {
    const auto written = session->write_file("pub/tls.bin", upload, {}, not_cancelled, std::nullopt);
    ASSERT_TRUE(written) << i << ": " << format_remote_error(written.error());
  }
  ASSERT_TRUE(session->write_file("pub/small", "s", {}, not_cancelled, std::nullopt));
  ASSERT_TRUE(session->write_file("pub/small", "s", {}, not_cancelled, std::nullopt));
  EXPECT_TRUE(platform::testing::read_text(tree.pub() / "tls.bin") == upload);
  EXPECT_TRUE(session->list_dir("pub"));
  session->close();
  EXPECT_EQ(session->encryption(), (Encryption{false, true}));

  const auto implicit = anon_vsftpd(tree, {"implicit_ssl=YES"}, "ip");
  session = connect(account(implicit, Protocol::FtpsImplicit{}), test_ca());
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->read_file("pub/tls.bin", {}, not_cancelled) == upload);
}

TEST_F(FtpTransfers, CutOffDownloadsFail) {
  const AnonTree tree;
  const std::uint16_t data_port = testing::free_port(testing::server_address);
  auto relay = testing::start_cut_relay("127.0.0.4", data_port, 200000);
  ASSERT_TRUE(relay) << relay.error();
  // One PASV port, announced as the relay's address, which the account trusts.
  const auto port = std::to_string(data_port);
  const auto server = anon_vsftpd(tree, {"cmds_denied=EPSV", "pasv_address=127.0.0.4", "pasv_min_port=" + port,
                                         "pasv_max_port=" + port}, "ip");
  const std::string short_of = fmt::format(" of {} bytes", tree.big.size());
  for (const bool tls : {false, true}) {
    Account a = tls ? account(server, Protocol::FtpsExplicit{true}) : account(server);
    a.ignore_pasv_address = false;
    auto session = connect(a, test_ca());
    ASSERT_TRUE(session);
    const auto cut = session->read_file("pub/big.bin", {}, not_cancelled);
    ASSERT_FALSE(cut) << "a 226 after a cut";
    const std::string text = format_remote_error(cut.error());
    EXPECT_TRUE(text.starts_with("The transfer failed: the download ended after ") && text.ends_with(short_of)) << text;
    const auto listed = session->list_dir("pub");
    EXPECT_TRUE(listed) << "the session goes on: " << format_remote_error(listed.error());
    if (!tls) continue;
    // Each cut costs the one session it resumed (vsftpd's are single-use): a new session has two.
    a.transfer_type = TransferType::Ascii;
    session = connect(a, test_ca());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->read_file("pub/big.bin", {}, not_cancelled),
              std::unexpected(RemoteError::Transfer{
                  "the data connection ended without a TLS close; the download may be cut short"}));
    const auto whole = session->read_file("pub/with space.txt", {}, not_cancelled);
    ASSERT_TRUE(whole) << format_remote_error(whole.error());
    EXPECT_EQ(*whole, "a\nb\r\nc\r") << "whole, with its close";
  }
}

TEST(FtpFactory, ChoosesByProtocol) {
  for (Protocol protocol : {Protocol(Protocol::Ftp{}), Protocol(Protocol::Sftp{})}) {
    Account a;
    a.protocol = protocol;
    EXPECT_EQ(connect_backend(a, {}, "/nonexistent/known_hosts", {}).error(),
              RemoteError::Connect{"Enter a host name"});
  }
  Account sftp;
  sftp.protocol = Protocol::Sftp{};
  sftp.host = "127.0.0.1";
  sftp.port = 1;
  EXPECT_EQ(connect_backend(sftp, {}, {}, {{"not read"}, true}).error(),
            RemoteError::Connect{"127.0.0.1:1: Connection refused"});
}

}  // namespace
}  // namespace penwright::remote
