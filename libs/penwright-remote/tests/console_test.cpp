// Console sessions against real servers: OpenSSH's sshd with its /bin/sh user and busybox telnetd,
// both on pseudo-terminals; sizes as stty sees them, every way a session ends, keepalives against a
// stopped server and the bound on untaken output.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include <penwright-remote/account_json.hpp>
#include <penwright-remote/console.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <penwright-remote/testing/telnetd.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_console_tests_paths.hpp"

namespace penwright::remote {

void PrintTo(const RemoteError& error, std::ostream* out) { *out << format_remote_error(error); }

namespace {

using namespace std::chrono_literals;
using platform::testing::read_text;
using platform::testing::TempDir;
using testing::LoopbackServer;

// Every event of a console: output joined, the others by name.
struct Events {
  std::string output;
  std::vector<std::string> names;
  std::optional<RemoteError> failure;
  std::string ended;
  bool closed = false;

  void take(const ConsoleEvent& event) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, ConsoleEvent::Output>) {
            output += e.bytes;
          } else if constexpr (std::is_same_v<E, ConsoleEvent::Failed>) {
            names.push_back("Failed");
            failure = e.error;
          } else if constexpr (std::is_same_v<E, ConsoleEvent::Started>) {
            names.push_back("Started");
          } else {
            names.push_back("Ended");
            ended = e.text;
          }
        },
        event.value);
  }

  // Takes events until `done` holds or the channel closes; false on running out of time.
  template <typename Done>
  bool until(ConsoleEvents& events, Done done, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (closed) return false;
      auto event = events.receive_for(deadline - std::chrono::steady_clock::now());
      if (!event) {
        if (event.error() == platform::ReceiveError::senders_gone) closed = true;
        if (event.error() == platform::ReceiveError::timeout) return false;
        continue;
      }
      take(*event);
    }
    return true;
  }
  // Searches from the end of the last match, never twice over the same bytes.
  bool output_holds(ConsoleEvents& events, const std::string& text, std::chrono::seconds limit = 30s) {
    return until(
        events,
        [&] {
          const std::size_t at = output.find(text, searched_);
          if (at != std::string::npos) {
            searched_ = at + text.size();
            return true;
          }
          if (output.size() >= text.size()) searched_ = std::max(searched_, output.size() - text.size() + 1);
          return false;
        },
        limit);
  }
  std::size_t searched_ = 0;
  bool all(ConsoleEvents& events, std::chrono::seconds limit = 60s) {
    return until(events, [] { return false; }, limit) || closed;
  }
};

std::size_t rss_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// The processes below the sshd of `server` (one per connection and its privilege monitor).
std::vector<int> connection_processes(const LoopbackServer& server) {
  std::map<int, int> parent;
  int listener = 0;
  const std::string config = (server.folder() / "sshd_config").string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto after = line.rfind(')');
    int ppid = 0;
    char state = 0;
    if (after == std::string::npos || std::sscanf(line.c_str() + after + 1, " %c %d", &state, &ppid) != 2) continue;
    parent[std::stoi(name)] = ppid;
    // Read through getline: a process that ends meanwhile fails the read, which an istreambuf_iterator throws.
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string command;
    std::getline(cmdline, command, '\x01');
    if (command.find(config) != std::string::npos) listener = std::stoi(name);
  }
  std::vector<int> below;
  for (const auto& [pid, ppid] : parent) {
    for (int up = ppid; up > 1 && parent.contains(up); up = parent[up])
      if (up == listener) {
        below.push_back(pid);
        break;
      }
    if (ppid == listener && listener != 0 && std::find(below.begin(), below.end(), pid) == below.end()) below.push_back(pid);
  }
  return below;
}

// Waits until sshd's processes for every connection have ended, and with them their log lines.
bool connections_over(const LoopbackServer& server) {
  for (int i = 0; i < 6000; ++i) {
    if (connection_processes(server).empty()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class SshConsole : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    auto user = testing::ssh_test_user();
    ASSERT_TRUE(user) << user.error();
    ASSERT_TRUE(user->password) << "password logins need root";
    user_ = new testing::SshUser(*user);
    auto server = testing::start_sshd();
    ASSERT_TRUE(server) << server.error();
    sshd_ = new LoopbackServer(std::move(*server));
    dir_ = new TempDir;
    // The first console learns the key; the rest use the file it wrote.
    auto first = start_ssh_console(account(*sshd_), {.password = user_->password}, known(), 80, 24);
    Events events;
    ASSERT_TRUE(events.all(*first.events));
    ASSERT_EQ(events.names, std::vector<std::string>{"Failed"});
    const auto* unknown = events.failure->as<RemoteError::UnknownHostKey>();
    ASSERT_TRUE(unknown) << format_remote_error(*events.failure);
    auto trusted = start_ssh_console(account(*sshd_), {.password = user_->password, .accepted_fingerprint = unknown->fingerprint},
                                     known(), 80, 24);
    close_console(trusted);
    Events closing;
    ASSERT_TRUE(closing.all(*trusted.events));
    ASSERT_EQ(closing.names, (std::vector<std::string>{"Started", "Ended"}));
  }
  static void TearDownTestSuite() {
    delete sshd_;
    delete dir_;
    delete user_;
  }

  static Account account(const LoopbackServer& server) {
    Account a;
    a.protocol = Protocol::Sftp{};
    a.host = server.address();
    a.port = server.port();
    a.user = user_->name;
    a.auth = Auth::Password{};
    a.connect_timeout_secs = 5;
    return a;
  }
  static std::filesystem::path known() { return dir_->path() / "known_hosts"; }
  static ConsoleHandle console(const LoopbackServer& server, std::uint16_t columns = 80, std::uint16_t rows = 24,
                               SshConsoleSettings settings = {}) {
    return start_ssh_console(account(server), {.password = user_->password}, known(), columns, rows, settings);
  }
  // Known hosts for a second sshd: its key accepted on first use.
  static void trust(const LoopbackServer& server) {
    auto first = console(server);
    Events events;
    ASSERT_TRUE(events.all(*first.events));
    const auto* unknown = events.failure ? events.failure->as<RemoteError::UnknownHostKey>() : nullptr;
    ASSERT_TRUE(unknown);
    auto second = start_ssh_console(account(server), {.password = user_->password, .accepted_fingerprint = unknown->fingerprint},
                                    known(), 80, 24);
    close_console(second);
    Events closing;
    ASSERT_TRUE(closing.all(*second.events));
  }

  static inline testing::SshUser* user_ = nullptr;
  static inline LoopbackServer* sshd_ = nullptr;
  static inline TempDir* dir_ = nullptr;
};

TEST_F(SshConsole, ShellOnAPseudoTerminalAndItsEndings) {
  {
    auto handle = console(*sshd_);
    Events events;
    // A line typed before the shell runs may be flushed with the terminal's set-up.
    ASSERT_TRUE(events.output_holds(*handle.events, "$ "));
    send_console_input(handle, "stty size; echo \"T=$TERM\"\n");
    ASSERT_TRUE(events.output_holds(*handle.events, "24 80")) << events.output;
    ASSERT_TRUE(events.output_holds(*handle.events, "T=xterm-256color")) << events.output;
    resize_console(handle, 120, 40);
    send_console_input(handle, "stty size\n");
    ASSERT_TRUE(events.output_holds(*handle.events, "40 120")) << events.output;
    send_console_input(handle, "");
    send_console_input(handle, "exit 3\n");
    ASSERT_TRUE(events.all(*handle.events));
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Ended"}));
    // sshd sends the pty's end of data and the exit status in the order its child ends them.
    EXPECT_TRUE(events.ended == "the session ended" || events.ended == "the shell exited with status 3") << events.ended;
    // Input after the end goes nowhere.
    send_console_input(handle, "echo late\n");
    resize_console(handle, 10, 10);
  }

  const auto disconnects = [] {
    const std::string log = read_text(sshd_->folder() / "sshd.log");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find(":11: Bye Bye", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  // The shell's session may still be ending in sshd; its log line is not one of the two counted.
  ASSERT_TRUE(connections_over(*sshd_));
  const std::size_t before = disconnects();
  {
    // Closed before Started: the close waits in the channel.
    auto handle = console(*sshd_);
    close_console(handle);
    Events events;
    ASSERT_TRUE(events.all(*handle.events));
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Ended"}));
    EXPECT_EQ(events.ended, "closed");
  }
  {
    auto handle = console(*sshd_);
    auto receiver = std::move(*handle.events);
    Events events;
    ASSERT_TRUE(events.until(receiver, [&] { return !events.names.empty(); }));
    { ConsoleHandle dropped = std::move(handle); }
    ASSERT_TRUE(events.all(receiver));
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Ended"}));
    EXPECT_EQ(events.ended, "closed");
  }
  // sshd writes its log line as it handles the disconnect, before its processes end.
  ASSERT_TRUE(connections_over(*sshd_));
  EXPECT_EQ(disconnects(), before + 2) << read_text(sshd_->folder() / "sshd.log");

  // The driver: its steps and its event line.
  const auto account_file = dir_->path() / "account.json";
  platform::testing::write_text(account_file, *account_json_text(account(*sshd_)));
  const auto run = testing::run_program(
      PENWRIGHT_REMOTE_CLI,
      {"console", "ssh", account_file.string(), "--known-hosts", known().string(), "--cols", "90", "--rows", "20",
       "--output", (dir_->path() / "driver_output").string(), "wait:$ ", "send:stty size\\n", "wait:20 90", "resize:100:30", "send:stty size\\n", "wait:30 100", "drop"},
      {{"PW_PASSWORD", *user_->password}});
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->starts_with(R"({"events":[{"event":"Started"},{"event":"Ended","text":"closed"}],"hold_rss_growth":0})"))
      << *run;
  const std::string driven = read_text(dir_->path() / "driver_output");
  EXPECT_NE(driven.find("20 90\r\n"), std::string::npos) << driven;
  EXPECT_NE(driven.find("30 100\r\n"), std::string::npos) << driven;

  Account closed_port = account(*sshd_);
  closed_port.port = testing::free_port(testing::sshd_address);
  auto refused = start_ssh_console(closed_port, {}, known(), 80, 24);
  Events events;
  ASSERT_TRUE(events.all(*refused.events));
  EXPECT_EQ(events.names, std::vector<std::string>{"Failed"});
  EXPECT_TRUE(events.failure->is<RemoteError::Connect>()) << format_remote_error(*events.failure);
}

TEST_F(SshConsole, CatOfManyLinesArrivesByteForByte) {
  const auto file = dir_->path() / "lines.txt";
  std::string text;
  text.reserve(50'000'000);
  for (std::size_t i = 0; text.size() < 50'000'000; ++i) text += fmt::format("line {} of the console's text\n", i);
  platform::testing::write_text(file, text);
  ::chmod(dir_->path().c_str(), 0755);
  ::chmod(file.c_str(), 0644);

  auto handle = console(*sshd_);
  Events events;
  ASSERT_TRUE(events.output_holds(*handle.events, "$ "));
  send_console_input(handle, fmt::format("echo BEGIN''; cat {}; echo END''\n", file.string()));
  ASSERT_TRUE(events.output_holds(*handle.events, "END\r\n", 60s));
  const auto from = events.output.find("BEGIN\r\n") + 7;
  const std::string got = events.output.substr(from, events.output.find("END\r\n") - from);
  std::string expected;
  expected.reserve(text.size() + text.size() / 20);
  for (const char c : text) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_TRUE(got == expected) << got.size() << " bytes, expected " << expected.size();
}

// Input the server does not read yet waits in order: the channel's window fills, and what could not
// be written now is written later, none of it dropped.
TEST_F(SshConsole, InputBeyondTheChannelsWindowArrivesWhole) {
  auto handle = console(*sshd_);
  Events events;
  ASSERT_TRUE(events.output_holds(*handle.events, "$ "));
  send_console_input(handle, "stty raw -echo; echo RE''ADY; sleep 3; head -c 3000000 | wc -c\n");
  ASSERT_TRUE(events.output_holds(*handle.events, "READY"));
  std::string input;
  for (std::size_t i = 0; input.size() < 3'000'000; ++i) input += fmt::format("{:099}\n", i);
  input.resize(3'000'000);
  send_console_input(handle, input);
  EXPECT_TRUE(events.output_holds(*handle.events, "3000000", 60s)) << events.output.substr(events.output.size() > 200 ? events.output.size() - 200 : 0);
  close_console(handle);
}

// Input sent the moment output arrives, while the session's loop is still looking for more, goes
// out at once rather than after the next keepalive interval.
TEST_F(SshConsole, InputRightAfterOutputGoesOutAtOnce) {
  auto handle = console(*sshd_);
  Events events;
  ASSERT_TRUE(events.output_holds(*handle.events, "$ "));
  for (int i = 0; i < 300; ++i) {
    // The line may be echoed before the prompt: only the command's own output ends in R{i}.
    send_console_input(handle, fmt::format("echo R{}''\n", i));
    ASSERT_TRUE(events.output_holds(*handle.events, fmt::format("R{}\r\n", i), 10s)) << "round trip " << i;
  }
  close_console(handle);
}

TEST_F(SshConsole, LostConnectionsAndRefusedTerminals) {
  {
    auto no_tty = testing::start_sshd({.options = {"PermitTTY=no"}});
    ASSERT_TRUE(no_tty) << no_tty.error();
    trust(*no_tty);
    auto handle = console(*no_tty);
    Events events;
    ASSERT_TRUE(events.all(*handle.events));
    ASSERT_EQ(events.names, std::vector<std::string>{"Failed"});
    const auto* connect = events.failure->as<RemoteError::Connect>();
    ASSERT_TRUE(connect) << format_remote_error(*events.failure);
    EXPECT_TRUE(connect->message.starts_with("shell: ")) << connect->message;
  }
  auto server = testing::start_sshd();
  ASSERT_TRUE(server) << server.error();
  trust(*server);
  const auto lose = [&](int signal, SshConsoleSettings settings) {
    auto handle = console(*server, 80, 24, settings);
    Events events;
    EXPECT_TRUE(events.output_holds(*handle.events, "$ "));
    send_console_input(handle, "echo up''\n");
    EXPECT_TRUE(events.output_holds(*handle.events, "up\r\n"));
    for (const int pid : connection_processes(*server)) ::kill(pid, signal);
    EXPECT_TRUE(events.all(*handle.events));
    for (const int pid : connection_processes(*server)) ::kill(pid, SIGCONT);
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Failed"}));
    EXPECT_EQ(events.failure, RemoteError(RemoteError::ConnectionLost{"the server closed the connection"}));
  };
  lose(SIGKILL, {});
  const auto stopped_at = std::chrono::steady_clock::now();
  lose(SIGSTOP, {.keepalive_interval = 1s});
  EXPECT_GE(std::chrono::steady_clock::now() - stopped_at, 4s);
}

// A flood that nobody takes stops at the bound; the console still closes at once.
void expect_bounded(ConsoleHandle& handle, const std::string& prompt) {
  Events events;
  ASSERT_TRUE(events.output_holds(*handle.events, prompt));
  ASSERT_EQ(events.names, std::vector<std::string>{"Started"});
  send_console_input(handle, "yes\n");
  [[maybe_unused]] const std::size_t rss_before = rss_bytes();
  std::this_thread::sleep_for(10s);
  // At most one event past the pause: a read's bytes and what the event holds beside them.
  EXPECT_LE(handle.events->untaken_bytes(), console_output_pause + 65 * 1024);
  EXPECT_GE(handle.events->untaken_bytes(), console_output_resume);
#ifndef __SANITIZE_ADDRESS__
  // The sanitizer's quarantine holds freed memory, so only the plain build measures it.
  EXPECT_LE(rss_bytes(), rss_before + (std::size_t{16} << 20));
#endif
  close_console(handle);
  const auto closing = std::chrono::steady_clock::now();
  ASSERT_TRUE(events.all(*handle.events));
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
  EXPECT_EQ(events.names.back(), "Ended");
  EXPECT_EQ(events.ended, "closed");
}

TEST_F(SshConsole, UntakenOutputIsBounded) {
  auto handle = console(*sshd_);
  expect_bounded(handle, "$ ");

  // A session paused for credit ends when its receiver goes: sshd's processes for it end.
  auto flooding = console(*sshd_);
  Events events;
  ASSERT_TRUE(events.output_holds(*flooding.events, "$ "));
  send_console_input(flooding, "yes\n");
  for (int i = 0; i < 3000 && flooding.events->untaken_bytes() < console_output_pause; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(flooding.events->untaken_bytes(), console_output_pause);
  ASSERT_FALSE(connection_processes(*sshd_).empty());
  flooding.events.reset();
  EXPECT_TRUE(connections_over(*sshd_));
}

class TelnetConsole : public ::testing::Test {
protected:
  void SetUp() override {
    auto server = testing::start_telnetd();
    ASSERT_TRUE(server) << server.error();
    telnetd_.emplace(std::move(*server));
  }
  ConsoleHandle console() { return start_telnet_console(telnetd_->address(), telnetd_->port(), 80, 24, 5s); }
  std::optional<LoopbackServer> telnetd_;
  TempDir dir_;
};

TEST_F(TelnetConsole, NegotiatesSizesAndEnds) {
  {
    auto handle = console();
    EXPECT_FALSE(handle.encrypted);
    Events events;
    // telnetd sizes the pty by our answer to its first block, the prompt comes after.
    ASSERT_TRUE(events.output_holds(*handle.events, "# "));
    send_console_input(handle, "stty size\n");
    ASSERT_TRUE(events.output_holds(*handle.events, "24 80")) << fmt::format("{:?}", events.output);
    resize_console(handle, 120, 40);
    send_console_input(handle, "stty size\n");
    ASSERT_TRUE(events.output_holds(*handle.events, "40 120")) << events.output;
    send_console_input(handle, "stty raw -echo; od -An -tx1 -N3; stty sane\n");
    std::this_thread::sleep_for(200ms);
    send_console_input(handle, "a\xFF" "b");
    ASSERT_TRUE(events.output_holds(*handle.events, "61 ff 62")) << events.output;
    send_console_input(handle, "exit\n");
    ASSERT_TRUE(events.all(*handle.events));
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Ended"}));
    EXPECT_EQ(events.ended, "the server closed the connection");
  }
  {
    auto handle = console();
    Events events;
    send_console_input(handle, "echo up''\n");
    ASSERT_TRUE(events.output_holds(*handle.events, "up"));
    close_console(handle);
    ASSERT_TRUE(events.all(*handle.events));
    EXPECT_EQ(events.names, (std::vector<std::string>{"Started", "Ended"}));
    EXPECT_EQ(events.ended, "closed");
  }
  auto refused = start_telnet_console(testing::sshd_address, testing::free_port(testing::sshd_address), 80, 24, 5s);
  Events events;
  ASSERT_TRUE(events.all(*refused.events));
  EXPECT_EQ(events.names, std::vector<std::string>{"Failed"});
  EXPECT_TRUE(events.failure->is<RemoteError::Connect>());
}

TEST_F(TelnetConsole, DriverStepsAndEvents) {
  const auto out = dir_.path() / "output";
  const auto run = testing::run_program(
      PENWRIGHT_REMOTE_CLI, {"console", "telnet", telnetd_->address(), std::to_string(telnetd_->port()), "--cols", "100",
                             "--rows", "30", "--output", out.string(), "wait:# ", "send:stty size\\n", "wait:30 100",
                             "resize:120:40", "send:stty size; echo \\x41''\\x42\\n", "wait:AB", "hold:50", "close", "drop"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->starts_with(R"({"events":[{"event":"Started"},{"event":"Ended","text":"closed"}],"hold_rss_growth":)"))
      << *run;
  const std::string output = read_text(out);
  EXPECT_NE(output.find("40 120"), std::string::npos) << output;
}

TEST_F(TelnetConsole, UntakenOutputIsBounded) {
  auto handle = console();
  expect_bounded(handle, "# ");
}

}  // namespace
}  // namespace penwright::remote
