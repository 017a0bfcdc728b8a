// The driver's subcommands, their JSON lines and exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <penwright-remote/account_json.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_tests_paths.hpp"

namespace penwright::remote {
namespace {

using platform::testing::read_text;
using platform::testing::TempDir;

// Each test starts the built driver as a child process and compares its output text and exit
// status with literal expectations. cli packs the result into a Run, and cli_with_input does the
// same with a file on standard input. The expected statuses are 0 for success, 1 when the
// operation itself fails and 2 for bad arguments. Since every call is a new process, state passes
// between calls through account files, local files and the servers' folders. A Run keeps status -1
// unless the child delivered an exit status, so a failed launch can't look like success.
struct Run {
  int status = -1;
  std::string output;
};

Run cli(const std::vector<std::string>& args) {
  auto run = platform::run_capture(PENWRIGHT_REMOTE_CLI, args);
  EXPECT_TRUE(run) << run.error();
  if (!run) return {};
  // A child that ended without an exit status becomes -1, which matches none of the statuses the
  // tests expect.
  return {run->exit_status.value_or(-1), run->output};
}

TEST(Cli, AccountAndValidate) {
  TempDir dir;
  // The blank host must survive reading, since validate is what complains about it, while the
  // unknown key must be ignored and missing from the written text.
  const auto account = dir.write("a.json", R"({"host":"  ","protocol":{"kind":"sftp"},"unknown":1})");
  Account expected;
  expected.host = "  ";
  expected.protocol = Protocol::Sftp{};
  const auto written = cli({"account", account.string()});
  EXPECT_EQ(written.status, 0);
  // The driver prints the account's JSON as a string inside another JSON object, so the expected
  // text has to be escaped once more before it is compared.
  std::string quoted;
  brisa::json::append_json_string(quoted, *account_json_text(expected));
  EXPECT_EQ(written.output, fmt::format("{{\"written\":{}}}\n", quoted));
  EXPECT_EQ(cli({"validate", account.string()}).output, "{\"problem\":\"Enter a host name\"}\n");
  EXPECT_EQ(cli({"validate", dir.write("ok.json", R"({"host":"h"})").string()}).output, "{\"problem\":null}\n");

  // 70000 is above the u16 maximum of 65535. Column 13 is the last digit of the number: the key
  // and its quotes fill columns 2 to 7, the colon 8 and the digits 9 to 13.
  const auto broken = cli({"account", dir.write("bad.json", R"({"port":70000})").string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.output,
            "{\"error\":\"Unreadable\",\"text\":\"invalid value: integer `70000`, expected u16 at line 1 column 13\"}\n");
  EXPECT_EQ(cli({"validate", (dir / "missing.json").string()}).status, 1);
  EXPECT_EQ(cli({"account"}).status, 2);
  // A port that isn't a number counts as a usage error, so the status is 2 and not the 1 of a
  // failed connection.
  EXPECT_EQ(cli({"tunnel", account.string(), "h", "port"}).status, 2);
  EXPECT_EQ(cli({"frobnicate"}).status, 2);
}

TEST(Cli, TunnelThroughTheAccountsProxy) {
  auto ftp = testing::start_vsftpd();
  ASSERT_TRUE(ftp) << ftp.error();
  auto http = testing::start_tinyproxy();
  ASSERT_TRUE(http) << http.error();
  TempDir dir;
  // The account names only the proxy; the target comes from the command line. Doubled braces are
  // how fmt writes a literal brace.
  const auto account = dir.write(
      "a.json", fmt::format(R"({{"proxy":{{"kind":"http-connect","host":"127.0.0.3","port":{}}},"connect_timeout_secs":5}})",
                            http->port()));
  const auto line = cli({"tunnel", account.string(), testing::server_address, std::to_string(ftp->port())});
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(line.output, "{\"line\":\"220 (vsFTPd 3.0.3)\"}\n");
  // Nothing listens on this port and the empty account has no proxy, so the driver connects
  // directly and gets the refusal itself.
  const auto closed = testing::free_port(testing::server_address);
  const auto direct = cli({"tunnel", dir.write("direct.json", "{}").string(), testing::server_address, std::to_string(closed)});
  EXPECT_EQ(direct.status, 1);
  EXPECT_EQ(direct.output,
            fmt::format("{{\"error\":\"Connect\",\"text\":\"Could not connect: 127.0.0.2:{}: Connection refused\"}}\n", closed));
}

TEST(Cli, SaveFolder) {
  TempDir root, local;
  const auto bytes = local.write("doc", "new text");
  platform::testing::write_text(root / "doc", "old");
  // Even with --no-replace, the existing doc ends up with the new content. The path /doc is
  // resolved against the given folder, not the machine's root.
  const auto saved = cli({"save-folder", root.path().string(), bytes.string(), "/doc", "--no-replace"});
  EXPECT_EQ(saved.status, 0);
  // The time can't be known in advance, so it is read back from the saved file and cut to whole
  // seconds, the unit the driver prints.
  const auto stamp = std::filesystem::last_write_time(root / "doc");
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::file_clock::to_sys(stamp).time_since_epoch()).count();
  EXPECT_EQ(saved.output, fmt::format("{{\"size\":8,\"modified\":{},\"mode_kept\":true}}\n", secs));
  EXPECT_EQ(read_text(root / "doc"), "new text");

  // --seen takes size and time around a comma, and either side may be empty. Here only the size is
  // given, and 7 differs from the 8 bytes now on disk, so the save is refused.
  const auto changed = cli({"save-folder", root.path().string(), bytes.string(), "/doc", "--seen", "7,"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_EQ(changed.output, "{\"error\":\"ChangedOnServer\",\"text\":\"/doc changed on the server since it was opened\"}\n");
  // With only the time given, the save goes through because it matches the file's. A value without
  // a comma is a usage error.
  EXPECT_EQ(cli({"save-folder", root.path().string(), bytes.string(), "/doc", "--seen", fmt::format(",{}", secs)}).status, 0);
  EXPECT_EQ(cli({"save-folder", root.path().string(), bytes.string(), "/doc", "--seen", "x"}).status, 2);
}

TEST(Cli, FtpConnect) {
  auto certificates = testing::make_test_certificates();
  ASSERT_TRUE(certificates) << certificates.error();
  auto options = testing::vsftpd_tls_options(certificates->server("ip"));
  options.push_back("implicit_ssl=YES");
  auto ftp = testing::start_vsftpd({.options = options});
  ASSERT_TRUE(ftp) << ftp.error();
  TempDir dir;
  const auto account = dir.write("a.json", fmt::format(R"({{"protocol":{{"kind":"ftps-implicit"}},"host":"127.0.0.2","port":{}}})",
                                                       ftp->port()));
  const auto connected = cli({"ftp-connect", account.string(), "--ca", certificates->ca_pem().string()});
  EXPECT_EQ(connected.status, 0);
  EXPECT_EQ(connected.output, "{\"control\":\"tls\",\"data\":\"protected\",\"mlst\":false,\"size\":true,\"mdtm\":true,"
                              "\"utf8\":false,\"windows\":false}\n");
  // Without --ca the test authority is unknown to the client, so the same server that was accepted
  // above is now rejected.
  const auto untrusted = cli({"ftp-connect", account.string()});
  EXPECT_EQ(untrusted.status, 1);
  EXPECT_EQ(untrusted.output, "{\"error\":\"Certificate\",\"text\":\"The server's certificate was rejected: unable to get "
                              "local issuer certificate\"}\n");
  EXPECT_EQ(cli({"ftp-connect", account.string(), "--ca"}).status, 2);
}

// Standard input from a file, through a shell that only redirects.
Run cli_with_input(const std::filesystem::path& input, const std::vector<std::string>& args) {
  // "sh" fills $0 and the input path $1; after the shift, "$@" holds the driver and its arguments,
  // with spaces intact. exec puts the driver in the shell's place, so the status captured is the
  // driver's own.
  std::vector<std::string> shell{"-c", "f=$1; shift; exec \"$@\" < \"$f\"", "sh", input.string(), PENWRIGHT_REMOTE_CLI};
  shell.insert(shell.end(), args.begin(), args.end());
  auto run = platform::run_capture("/bin/sh", shell);
  EXPECT_TRUE(run) << run.error();
  if (!run) return {};
  return {run->exit_status.value_or(-1), run->output};
}

TEST(Cli, ParseListing) {
  TempDir dir;
  // Covers a total line to skip, both line endings, a name with a space and a link target. With
  // now at 2025-01-01 10:00 UTC, Jan 2 10:01 would lie over a day ahead, so it is read as 2024,
  // giving 1704189660. The entry with a year gets midnight.
  const auto unix_list = dir.write("list", "total 1\r\n-rw-r--r-- 1 a a 5 Jan 2 10:01 x y\r\nlrwxrwxrwx 1 a a 1 Jan 5 2023 l -> /t\n");
  EXPECT_EQ(cli_with_input(unix_list, {"parse-listing", "unix", "--now", "1735725600"}).output,
            "{\"name\":\"x y\",\"kind\":\"File\",\"size\":5,\"modified\":1704189660,\"permissions\":\"rw-r--r--\","
            "\"link_target\":null}\n"
            "{\"name\":\"l\",\"kind\":\"Symlink\",\"size\":1,\"modified\":1672876800,\"permissions\":\"rwxrwxrwx\","
            "\"link_target\":\"/t\"}\n");
  // Lines that don't fit the chosen grammar yield no entries.
  EXPECT_EQ(cli_with_input(unix_list, {"parse-listing", "windows"}).output, "");
  const auto mlsd = dir.write("mlsd", "type=dir; pub\r\n");
  EXPECT_EQ(cli_with_input(mlsd, {"parse-listing", "mlsd"}).output,
            "{\"name\":\"pub\",\"kind\":\"Folder\",\"size\":null,\"modified\":null,\"permissions\":null,"
            "\"link_target\":null}\n");
  EXPECT_EQ(cli({"parse-listing", "vms"}).status, 2);
  EXPECT_EQ(cli({"parse-listing", "unix", "--now"}).status, 2);
}

// Listings captured from real servers by tools/gen/ftp_listings.sh, against the entries Python wrote
// from the files themselves.
TEST(Cli, CapturedListings) {
  const std::filesystem::path folder = PENWRIGHT_REMOTE_LISTINGS;
  // Passing a fixed reference time keeps dates without a year from shifting as the real clock
  // moves on.
  const std::string now = read_text(folder / "now").substr(0, read_text(folder / "now").find('\n'));
  // The first element spells out std::pair so the list's type can be deduced; the bare braces
  // after it rely on that.
  for (const auto& [capture, grammar] :
       {std::pair{"vsftpd.list", "unix"}, {"vsftpd.list", "auto"}, {"pyftpdlib.list", "auto"}, {"pyftpdlib.mlsd", "mlsd"},
        {"pure-ftpd.list", "auto"}, {"pure-ftpd.mlsd", "mlsd"}, {"proftpd.list", "auto"}, {"proftpd.mlsd", "mlsd"}}) {
    const auto parsed = cli_with_input(folder / capture, {"parse-listing", grammar, "--now", now});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.output, read_text(folder / (std::string(capture) + ".expected"))) << capture << " " << grammar;
  }
}

TEST(Cli, BackendOperations) {
  const auto root = testing::server_folder();
  const auto pub = root->path() / "pub";
  // Creation is subject to the umask, so chmod sets the mode outright and lets a server process
  // under another user write here.
  std::filesystem::create_directories(pub);
  ::chmod(pub.c_str(), 0777);
  platform::testing::write_text(pub / "a.bin", std::string(200000, 'x'));
  // Renaming and deleting need anon_other_write_enable, and the 022 umask keeps read permission
  // for others on files the server creates.
  auto ftp = testing::start_vsftpd({.anon_root = root->path(),
                                    .options = {"write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES",
                                                "anon_other_write_enable=YES", "anon_umask=022"}});
  ASSERT_TRUE(ftp) << ftp.error();
  TempDir dir;
  const std::string account =
      dir.write("a.json", fmt::format(R"({{"host":"127.0.0.2","port":{},"connect_timeout_secs":5}})", ftp->port())).string();
  EXPECT_EQ(cli({"pwd", account}).output, "{\"dir\":\"/\"}\n");
  EXPECT_EQ(cli({"cd", account, "pub"}).output, "{\"dir\":\"/pub\"}\n");
  // pub is again relative to the login folder, because the earlier cd ended with its own process.
  // Only the start is compared, as the modification time varies.
  const auto listed = cli({"ls", account, "pub"});
  EXPECT_TRUE(listed.output.starts_with("{\"name\":\"a.bin\",\"kind\":\"File\",\"size\":200000,")) << listed.output;
  EXPECT_EQ(cli({"stat", account, "pub/nothing"}).output,
            "{\"error\":\"NotFound\",\"text\":\"pub/nothing was not found on the server\"}\n");
  // At 64 KiB a read, 200000 bytes take at least four reads, so there are several progress lines
  // before the final one.
  const auto got = cli({"get", account, "pub/a.bin", (dir / "got").string(), "--progress"});
  // A line per read, at most 64 KiB each.
  EXPECT_TRUE(got.output.starts_with("{\"progress\":[") &&
              got.output.ends_with("{\"progress\":[200000,200000]}\n{\"bytes\":200000}\n"))
      << got.output;
  EXPECT_EQ(read_text(dir / "got"), std::string(200000, 'x'));
  // A cancelled download must leave no partial file at the destination.
  const auto cancelled = cli({"get", account, "pub/a.bin", (dir / "none").string(), "--cancel-after", "1"});
  EXPECT_EQ(cancelled.output, "{\"error\":\"Cancelled\",\"text\":\"Cancelled\"}\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
  // These steps build on each other: the upload is moved into the new folder, then removed so that
  // rmdir finds the folder empty.
  EXPECT_EQ(cli({"put", account, (dir / "got").string(), "pub/put.bin"}).output, "{\"bytes\":200000}\n");
  EXPECT_EQ(cli({"mkdir", account, "pub/d"}).output, "{\"ok\":true}\n");
  EXPECT_EQ(cli({"mv", account, "pub/put.bin", "pub/d/put.bin"}).output, "{\"ok\":true}\n");
  EXPECT_EQ(cli({"rm", account, "pub/d/put.bin"}).output, "{\"ok\":true}\n");
  EXPECT_EQ(cli({"rmdir", account, "pub/d"}).output, "{\"ok\":true}\n");
  // The claimed size of 1 doesn't match the 200000 bytes on the server, so the save is refused.
  // The next one omits --seen and overwrites the file.
  const auto saved = cli({"save", account, dir.write("new", "new").string(), "/pub/a.bin", "--seen", "1,"});
  EXPECT_EQ(saved.output, "{\"error\":\"ChangedOnServer\",\"text\":\"/pub/a.bin changed on the server since it was opened\"}\n");
  const auto resaved = cli({"save", account, (dir / "new").string(), "/pub/a.bin"});
  EXPECT_TRUE(resaved.output.starts_with("{\"size\":3,\"modified\":")) << resaved.output;
  EXPECT_EQ(read_text(pub / "a.bin"), "new");
  EXPECT_EQ(cli({"get", account}).status, 2);
  // The connection is refused before any SFTP exchange, and the error has the same form as for the
  // other protocols.
  EXPECT_EQ(cli({"ls", dir.write("s.json", R"({"host":"127.0.0.1","port":1,"protocol":{"kind":"sftp"}})").string(), "/"}).output,
            "{\"error\":\"Connect\",\"text\":\"Could not connect: 127.0.0.1:1: Connection refused\"}\n");
}

}  // namespace
}  // namespace penwright::remote
