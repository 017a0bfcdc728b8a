/*
 * Checks the CUPS print system against a running cupsd and the command-line clients of CUPS, then
 * its error texts against loopback sockets that never answer. The fixture brings up one server
 * with two file queues at first use and gives each test a new client object for it. Expected
 * values come from lpstat and ipptool asking the same server, so few of them are written down
 * here. The failure tests at the end need no cupsd: a refused port, a missing socket path and a
 * mute listener stand for the ways a server can be out of reach.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>
#include <sstream>

#include <platform/print_system.hpp>
#include <platform/testing/cups_server.hpp>
#include <platform/testing/env_var.hpp>

namespace {

using platform::testing::CupsServer;

// One cupsd for the whole binary: it takes a moment to start.
CupsServer* server() {
  // The initialiser runs once even when the start fails: the null is kept, and later tests stop at
  // the null check in SetUp instead of trying another start.
  static std::unique_ptr<CupsServer> s = [] {
    auto started = CupsServer::start();
    if (!started) ADD_FAILURE() << started.error();
    return started ? std::move(*started) : nullptr;
  }();
  return s.get();
}

class PrintSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked before server() is first called, so a machine that cannot run cupsd skips these tests
    // instead of failing them.
    if (const auto why = CupsServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NE(server(), nullptr);
    // Static, so the queues are added once for all tests of the fixture; a failed step is
    // remembered and fails each later test too. The default is the queue added second, which also
    // sorts second, so an answer that merely took the first queue would be noticed.
    static const bool queues = [] {
      const auto out = server()->folder() / "out";
      return server()->add_file_queue("pwt_file", out / "file.pdf").has_value() &&
             server()->add_file_queue("pwt_other", out / "other.pdf").has_value() &&
             server()->run_client("lpadmin", {"-d", "pwt_other"}).has_value();
    }();
    ASSERT_TRUE(queues);
    cups = platform::make_cups_print_system(server()->server());
  }
  std::unique_ptr<platform::PrintSystem> cups;
};

// Columns count from 0, and a line with too few words adds nothing: column 3 of "system default
// destination: pwt_other" gives "pwt_other".
std::vector<std::string> words_of(const std::string& text, std::size_t column) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string word;
    for (std::size_t i = 0; i <= column && fields >> word; ++i)
      if (i == column) out.push_back(word);
  }
  return out;
}

TEST_F(PrintSystemTest, PrintersAndDefaultAreLpstats) {
  const auto printers = cups->printers();
  ASSERT_TRUE(printers) << printers.error();
  std::vector<std::string> names;
  for (const auto& p : *printers) {
    names.push_back(p.name);
    EXPECT_EQ(p.server, server()->server());
  }
  // Both lists are sorted because the order of the queues is not part of the check.
  std::ranges::sort(names);
  auto lpstat = words_of(*server()->run_client("lpstat", {"-e"}), 0);
  std::ranges::sort(lpstat);
  EXPECT_EQ(names, lpstat);

  // The server's default, as lpstat reads it when no variable names one.
  const platform::testing::EnvVar lpdest("LPDEST", nullptr), printer("PRINTER", nullptr);
  const auto chosen = cups->default_printer();
  // An error ends the test here; an answer without a default becomes an empty string below and
  // fails the comparison.
  ASSERT_TRUE(chosen) << chosen.error();
  // "system default destination: NAME"
  EXPECT_EQ(chosen->value_or(""), words_of(*server()->run_client("lpstat", {"-d"}), 3).at(0));
}

TEST_F(PrintSystemTest, AttributesSizeEveryMediumAsIpptoolListsThem) {
  const auto attributes = cups->attributes("pwt_file");
  ASSERT_TRUE(attributes) << attributes.error();
  const auto ipptool = server()->run_client(
      "ipptool", {"-t", "-v", "ipp://" + server()->server() + "/printers/pwt_file", "get-printer-attributes.test"});
  ASSERT_TRUE(ipptool) << ipptool.error();
  const auto at = ipptool->find("media-supported (");
  ASSERT_NE(at, std::string::npos);
  // The value runs from behind the "= " to the end of the line, as keywords parted by commas.
  const auto from = ipptool->find("= ", at) + 2;
  std::istringstream listed(ipptool->substr(from, ipptool->find('\n', from) - from));
  std::vector<std::string> expected, ours;
  // The custom_min and custom_max entries bound the custom sizes and are no media of their own.
  // What is left is compared unsorted, so the server's order must be kept too.
  for (std::string word; std::getline(listed, word, ',');)
    if (!word.starts_with("custom_m")) expected.push_back(word);
  for (const auto& m : attributes->media) ours.push_back(m.keyword);
  EXPECT_EQ(ours, expected);
  const auto a4 = std::ranges::find(attributes->media, std::string("iso_a4_210x297mm"), &platform::MediaRecord::keyword);
  ASSERT_NE(a4, attributes->media.end());
  // Micrometres: 210 mm × 1000 = 210000.
  EXPECT_EQ(a4->width_um, 210000U);
  EXPECT_EQ(a4->height_um, 297000U);
  EXPECT_FALSE(attributes->media_margins.empty());
  EXPECT_TRUE(attributes->copies_max.has_value());
  EXPECT_FALSE(attributes->print_color_mode.supported.empty());
}

TEST_F(PrintSystemTest, FailuresNameTheServerOrTheQueue) {
  const auto missing = cups->attributes("pwt_none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the printer is not available: pwt_none (reopen Print to refresh the list)");

}

// A loopback port that takes connections (the kernel completes them) and never says a word; with
// `hang_up` each connection is accepted and closed at once.
class MuteServer {
 public:
  explicit MuteServer(bool hang_up) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // writes back. These are EXPECTs because a constructor cannot hold gtest's ASSERT macros.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    address_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    if (hang_up)
      closer_ = std::jthread([fd = fd_](std::stop_token stop) {
        // The poll wakes every 20 ms to look at the stop request; a plain blocking accept would
        // keep the destructor waiting for one more client.
        for (pollfd p{fd, POLLIN, 0}; !stop.stop_requested();)
          if (::poll(&p, 1, 20) > 0) ::close(::accept(fd, nullptr, nullptr));
      });
  }
  ~MuteServer() {
    // Assigning an empty jthread asks the old one to stop and joins it. This has to come before
    // the close, or the thread could poll a descriptor number already closed or in use elsewhere.
    closer_ = {};
    ::close(fd_);
  }
  const std::string& address() const { return address_; }

 private:
  int fd_ = -1;
  std::string address_;
  std::jthread closer_;
};

// Each way of not reaching the server is told by its own text, not by a stale system error.
TEST(PrintServerFailures, EachCauseHasItsText) {
  const MuteServer silent(false), hanging_up(true);
  const struct {
    std::string server, error;
  } causes[] = {
      {"127.0.0.1:1", "the print server at 127.0.0.1:1 cannot be reached: Connection refused"},
      {"/nonexistent/cups.sock", "the print server at /nonexistent/cups.sock cannot be reached: No such file or directory"},
      {hanging_up.address(), "the print server at " + hanging_up.address() + " closed the connection"},
      {silent.address(), "the print server at " + silent.address() + " does not answer"},
  };
  // No stop token is passed, so the silent case lasts until the client gives up by itself.
  for (const auto& c : causes) {
    const auto listed = platform::make_cups_print_system(c.server)->printers();
    ASSERT_FALSE(listed) << c.server;
    EXPECT_EQ(listed.error(), c.error);
  }
}

TEST(PrintServerFailures, AStopEndsAWaitForASilentServer) {
  const MuteServer silent(false);
  std::stop_source stop;
  // Asks for the stop while printers() is blocked on the main thread. Declared after `stop`, it is
  // joined before `stop` is destroyed.
  std::jthread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  const auto begin = std::chrono::steady_clock::now();
  const auto listed = platform::make_cups_print_system(silent.address())->printers(stop.get_token());
  EXPECT_FALSE(listed);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));  // the silence limit is 30 s
}

}  // namespace
