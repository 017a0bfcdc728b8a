// FTP against a hostile server: listings without end are refused within bounded memory, and a
// silent data connection is reported without waiting out every reply.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include <penwright-remote/ftp.hpp>
#include <penwright-remote/testing/servers.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_tests_paths.hpp"

namespace penwright::remote {
namespace {

using testing::LoopbackServer;

LoopbackServer hostile(const std::string& mode) {
  auto server = testing::start_hostile_ftpd(mode);
  EXPECT_TRUE(server) << server.error();
  return std::move(*server);
}

Account account_of(const LoopbackServer& server) {
  Account a;
  a.host = server.address();
  a.port = server.port();
  a.user = "u";
  a.connect_timeout_secs = 5;
  return a;
}

std::string commands(const LoopbackServer& server) {
  return platform::testing::read_text(server.folder() / "commands.log");
}

const RemoteError too_long = RemoteError::Listing{"the server's listing is too long"};

TEST(FtpHostile, ListingsWithoutEndAreRefusedAndTheSessionGoesOn) {
  // One endless line, long lines past the byte bound, and short lines past the count bound.
  for (const char* mode : {"endless", "lines", "many"}) {
    SCOPED_TRACE(mode);
    const auto server = hostile(mode);
    auto session = ftp_connect(account_of(server), Credentials{"p", std::nullopt, std::nullopt}, {});
    ASSERT_TRUE(session) << format_remote_error(session.error());
    EXPECT_EQ((*session)->list_dir(""), std::unexpected(too_long));
    const auto again = (*session)->list_dir("");
    ASSERT_TRUE(again) << format_remote_error(again.error());
    ASSERT_EQ(again->size(), 1u);
    EXPECT_EQ((*again)[0].name, "ordinary.txt");
    EXPECT_NE(commands(server).find("ABOR\nEPSV\nLIST\n"), std::string::npos) << commands(server);
  }
}

TEST(FtpHostile, AnEndlessLineTakesLittleMemory) {
  const auto server = hostile("endless");
  platform::testing::TempDir dir;
  const auto account = dir.write(
      "a.json", fmt::format(R"({{"host":"{}","port":{}}})", server.address(), server.port()));
  auto run = platform::run_capture(PENWRIGHT_REMOTE_CLI, {"ls", account.string(), "", "--peak-rss"});
  ASSERT_TRUE(run) << run.error();
  const std::string& out = run->output;
  EXPECT_NE(out.find(R"({"error":"Listing","text":"Could not list the folder: the server's listing is too long"})"),
            std::string::npos)
      << out;
  const std::size_t at = out.find("\"peak_rss_growth\":");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(std::stoll(out.substr(at + 18)), 64ll << 20);
}

TEST(FtpHostile, ASilentDataConnectionIsReportedSoon) {
  const auto server = hostile("stall");
  auto session = ftp_connect(account_of(server), Credentials{"p", std::nullopt, std::nullopt}, {});
  ASSERT_TRUE(session) << format_remote_error(session.error());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ((*session)->list_dir(""), std::unexpected(RemoteError::Listing{"timed out"}));
  (*session)->close();
  // The data wait is 30 s; ABOR's and QUIT's replies, never sent, were awaited 30 s each before.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  EXPECT_NE(commands(server).find("ABOR\nQUIT\n"), std::string::npos) << commands(server);
}

}  // namespace
}  // namespace penwright::remote
