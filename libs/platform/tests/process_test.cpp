// Children on the common helper: pipes both ways, working folder, exit status or signal, signals to
// the whole group, the state a child starts in, and reaping for the callers that never wait.
#include <platform/process.hpp>
#include <platform/spawn.hpp>
#include <platform/testing/support.hpp>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::read_text;

// Everything the child writes to `fd` until it closes it.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EAGAIN) return out;
    else (void)poll(&p, 1, -1);
  }
}

// A process awaiting reaping still has its /proc entry; a reaped one has none.
bool proc_entry_gone(int pid) { return !fs::exists(fs::path("/proc") / std::to_string(pid)); }

TEST(Child, PipesWorkingFolderAndExitStatus) {
  TempDir dir;
  auto child = start_child(ChildSpec{"sh",
                                     {"-c", "pwd; cat; echo oops >&2; exit 7"},
                                     dir.path(),
                                     ChildStream::pipe,
                                     ChildStream::pipe,
                                     ChildStream::pipe,
                                     {}});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(getpgid(child->pid()), child->pid());
  ASSERT_EQ(write(child->input_fd(), "fed\n", 4), 4);
  child->close_input();
  EXPECT_EQ(drain(child->output_fd()), fs::canonical(dir.path()).string() + "\nfed\n");
  EXPECT_EQ(drain(child->error_fd()), "oops\n");
  const auto end = child->wait();
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, (ChildEnd{7, std::nullopt}));
  EXPECT_FALSE(child->try_reap());
}

TEST(Child, MissingProgramOrFolderFails) {
  const auto missing = start_child(ChildSpec{"no-such-program-here", {}, {}, {}, {}, {}, {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  const auto no_folder = start_child(ChildSpec{"true", {}, fs::path("/no/such/folder"), {}, {}, {}, {}});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), ENOENT);
}

TEST(Child, GroupSignalReachesGrandchildren) {
  auto child = start_child(ChildSpec{"sh", {"-c", "sleep 1000 & sleep 1000 & wait"}, {}, {}, ChildStream::pipe, {}, {}});
  ASSERT_TRUE(child);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(process_group_alive(child->pid()));
  EXPECT_TRUE(child->signal_group(SIGTERM));
  // The output pipe closes only once every process holding it has ended.
  EXPECT_EQ(drain(child->output_fd()), "");
  const auto end = child->wait();
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, (ChildEnd{std::nullopt, SIGTERM}));
  for (int i = 0; i < 200 && process_group_alive(child->pid()); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(process_group_alive(child->pid()));
}

TEST(Child, EndingGroupsKillsWhatIgnoresTerm) {
  auto stubborn = start_child(ChildSpec{"sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 0.01; done"}, {}, {},
                                        ChildStream::pipe, {}, {}});
  auto plain = start_child(ChildSpec{"sleep", {"1000"}, {}, {}, {}, {}, {}});
  ASSERT_TRUE(stubborn && plain);
  char c;
  pollfd p{stubborn->output_fd(), POLLIN, 0};
  (void)poll(&p, 1, 5000);
  ASSERT_EQ(read(stubborn->output_fd(), &c, 1), 1);
  const int groups[] = {stubborn->pid(), plain->pid()};
  const auto start = std::chrono::steady_clock::now();
  end_process_groups(groups, 200ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(plain->wait()->signal, SIGTERM);
  EXPECT_EQ(stubborn->wait()->signal, SIGKILL);
}

TEST(Child, StartsWithDefaultPipeSignalAndEmptyMask) {
  // This thread blocks and ignores SIGPIPE, as the editor does; the child must not inherit either.
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const auto old_handler = signal(SIGPIPE, SIG_IGN);
  // exec, not a fork: a shell that forks blocks every signal for a moment, and a read of its status
  // can fall in that moment.
  const auto status = run_capture("/bin/sh", {"-c", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status"});
  signal(SIGPIPE, old_handler);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->exit_status, 0);
  std::istringstream lines(status->output);
  int seen = 0;
  for (std::string line; std::getline(lines, line); ++seen) {
    const auto mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << line;
  }
  EXPECT_EQ(seen, 2);
}

TEST(Child, RunCaptureReportsOutputAndSignal) {
  const auto big = run_capture("sh", {"-c", "head -c 3000000 /dev/zero; echo; exit 4"});
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->output.size(), 3000001u);
  EXPECT_EQ(big->exit_status, 4);
  const auto killed = run_capture("/bin/sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exit_status);
  const auto missing = run_capture("/no/such/program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot start /no/such/program: No such file or directory");
}

TEST(Child, DetachedChildIsReaped) {
  TempDir dir;
  const fs::path out = dir / "pid";
  ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", "echo $$ > \"$0\"", out.string()}, {}));
  for (int i = 0; i < 200 && read_text(out).empty(); ++i) std::this_thread::sleep_for(10ms);
  const int pid = std::stoi(read_text(out));
  for (int i = 0; i < 400 && !proc_entry_gone(pid); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(proc_entry_gone(pid)) << "the detached child was left a zombie";
}

// Run by the next test under `script`: the editor started from a terminal. A child that reads the
// terminal must fail at once, not stop for good on SIGTTIN.
TEST(ChildInTerminal, TerminalReaderEndsAtOnce) {
  if (!testing::has_controlling_terminal()) GTEST_SKIP() << "needs a controlling terminal";
  auto child = start_child(ChildSpec{"sh", {"-c", "read x </dev/tty; echo $?"}, {}, {}, ChildStream::pipe, {}, {}});
  ASSERT_TRUE(child);
  EXPECT_EQ(getsid(child->pid()), child->pid());
  EXPECT_EQ(getpgid(child->pid()), child->pid());
  std::optional<ChildEnd> end;
  for (int i = 0; i < 1000 && !end; ++i) {
    end = child->try_reap().value_or(std::nullopt);
    if (!end) std::this_thread::sleep_for(5ms);
  }
  if (!end) (void)child->signal_group(SIGKILL);
  ASSERT_TRUE(end) << "the child still runs (stopped on the terminal?)";
  EXPECT_EQ(end->exit_status, 0);
  EXPECT_NE(drain(child->output_fd()), "0\n");
}

TEST(Child, NoControllingTerminalEvenWhenStartedFromOne) {
  const auto run = testing::run_self_under_terminal("ChildInTerminal.*");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace platform
