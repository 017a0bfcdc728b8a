// Process jobs, run_git and the command-line splitter on real programs: line splitting, stream
// order, closing texts, input and environment, a stop that ends the whole group, bounded capture,
// no terminal for the child, and git in a scratch repository.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "workspace/command_line_split.hpp"
#include "workspace/git_run.hpp"
#include "workspace/process_job.hpp"

namespace penwright::workspace {
namespace {

using namespace std::chrono_literals;
using platform::testing::TempDir;
using Kind = ProcessEvent::Kind;

// These three build the expected events, so that a test's list reads as the job's transcript in
// the order of delivery.
ProcessEvent out(std::string text) { return {Kind::OutputLine, std::move(text)}; }
ProcessEvent err(std::string text) { return {Kind::ErrorLine, std::move(text)}; }
ProcessEvent finished(std::string text) { return {Kind::Finished, std::move(text)}; }

// Every event up to the receiver's end, and how many repaints were asked for by then.
struct JobRun {
  std::vector<ProcessEvent> events;
  int repaints = 0;
};

// receive() gives nothing once the job has closed its channel, which ends the loop. Only then is
// the counter read, so that a repaint asked for along the way is included.
JobRun collect(ProcessJob& job, const std::shared_ptr<std::atomic<int>>& repaints) {
  JobRun run;
  while (auto event = job.events.receive()) run.events.push_back(std::move(*event));
  run.repaints = repaints->load();
  return run;
}

JobRun run_job(std::string program, std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
               EnvironmentEntries env = {}, std::filesystem::path folder = std::filesystem::current_path()) {
  // The callback holds its own reference to the counter, so the count stays valid for as long as
  // the job keeps the callback.
  auto repaints = std::make_shared<std::atomic<int>>(0);
  ProcessJob job = spawn_process_job(std::move(program), std::move(args), std::move(folder), [repaints] { ++*repaints; },
                                     std::move(input), std::move(env));
  return collect(job, repaints);
}

// Going through sh lets a test use pipes, redirections and exit codes in one line.
JobRun sh(std::string line) { return run_job("sh", {"-c", std::move(line)}); }

TEST(ProcessJob, LinesStreamOrderAndClosingTexts) {
  struct Case {
    std::string line;
    std::vector<ProcessEvent> events;
  };
  // A line loses "\n" or "\r\n", so "a\r\nb\n\nc" gives a, b, an empty line and c, the last
  // without needing a newline. A lone "\r" at the end stays. Standard error comes after all of
  // standard output, whatever order the program wrote them in. A death by signal is 128 plus its
  // number, so kill -9 gives 137. The byte 0xFF is not UTF-8 and becomes U+FFFD, written EF BF BD.
  const Case cases[] = {
      {"printf 'a\\r\\nb\\n\\nc'", {out("a"), out("b"), out(""), out("c"), finished("Finished (exit status 0)")}},
      {"printf 'x\\n'", {out("x"), finished("Finished (exit status 0)")}},
      {"printf 'x\\r'", {out("x\r"), finished("Finished (exit status 0)")}},
      {"printf ''", {finished("Finished (exit status 0)")}},
      {"echo e1 >&2; echo o1; echo e2 >&2; echo o2; exit 1",
       {out("o1"), out("o2"), err("e1"), err("e2"), finished("Exit status 1")}},
      {"exit 255", {finished("Exit status 255")}},
      {"kill -9 $$", {finished("Exit status 137")}},
      {"printf '\\377ok\\n'", {out("\xEF\xBF\xBDok"), finished("Finished (exit status 0)")}},
  };
  for (const Case& c : cases) {
    const JobRun run = sh(c.line);
    EXPECT_EQ(run.events, c.events) << c.line;
    // One repaint for each run, whether it gave one event or five.
    EXPECT_EQ(run.repaints, 1) << c.line;
  }
}

TEST(ProcessJob, StartFailuresGiveTwoMessages) {
  // The error line carries the reason and the closing event still arrives, so a reader waiting for
  // Finished is not left hanging.
  EXPECT_EQ(run_job("no-such-program-here", {"x"}).events,
            (std::vector{err("Could not start no-such-program-here: No such file or directory"), finished("Not started")}));
  // Here the message names the folder as well, since the same system error would otherwise seem to
  // be about the program.
  EXPECT_EQ(run_job("true", {}, std::nullopt, {}, "/no/such/folder").events,
            (std::vector{err("Could not start true: /no/such/folder: No such file or directory"), finished("Not started")}));
}

TEST(ProcessJob, InputEnvironmentAndFolder) {
  TempDir dir;
  // The input has no final newline, so cat leaves the cursor after "last" and the output of pwd
  // joins that line. Only EXTRA is passed in; the values 0 and false of the two git variables are
  // expected without the test setting them.
  const JobRun run = run_job("sh", {"-c", "cat; pwd; echo \"$GIT_TERMINAL_PROMPT $GIT_EDITOR $EXTRA\""}, "fed\nlast",
                             {{"EXTRA", "a b"}}, dir.path());
  EXPECT_EQ(run.events, (std::vector{out("fed"), out("last" + std::filesystem::canonical(dir.path()).string()),
                                     out("0 false a b"), finished("Finished (exit status 0)")}));
  // Without input the program reads /dev/null.
  EXPECT_EQ(sh("readlink /proc/self/fd/0").events, (std::vector{out("/dev/null"), finished("Finished (exit status 0)")}));
}

// The processes of `group` (their /proc stat's fifth field).
int group_size(int group) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = platform::testing::read_text(entry.path() / "stat");
    // The second field of stat is the program's name in parentheses and may itself hold blanks or
    // a ')'. Counting from the last ')' keeps the fields after it in place.
    const std::size_t paren = stat.rfind(')');
    // Entries of /proc that are not processes give no such text and are passed over.
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 2));
    std::string state;
    int parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    // A zombie has already ended and only waits to be reaped, so it does not count as running.
    count += pgrp == group && state != "Z";
  }
  return count;
}

TEST(ProcessJob, StopEndsTheWholeGroup) {
  auto repaints = std::make_shared<std::atomic<int>>(0);
  ProcessJob job = spawn_process_job("sh", {"-c", "echo started; sleep 1000 & sleep 1000"}, std::filesystem::current_path(),
                                     [repaints] { ++*repaints; });
  int group = 0;
  // The group is 0 until the program has been started; this waits about two seconds at least
  // before giving up.
  for (int i = 0; i < 1000 && (group = job.handle.group()) == 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_GT(group, 0);
  // The shell and both sleeps.
  for (int i = 0; i < 2000 && group_size(group) < 3; ++i) std::this_thread::sleep_for(1ms);
  // Stopping before all three run would not show that the children end along with the shell.
  ASSERT_EQ(group_size(group), 3);
  job.handle.stop();
  const JobRun run = collect(job, repaints);
  // A stop closes with its own text and not with the exit status of a killed program.
  EXPECT_EQ(run.events, (std::vector{out("started"), finished("Stopped")}));
  // This must hold as soon as the events end, while kill() below may still find the group because
  // zombies belong to it until they are reaped.
  EXPECT_FALSE(platform::process_group_alive(group));
  // What the stop orphaned is reaped by init, here in a second or so.
  for (int i = 0; i < 5000 && ::kill(-group, 0) == 0; ++i) std::this_thread::sleep_for(1ms);
  // Signal 0 sends nothing and only asks whether the group exists; ESRCH says that it does not.
  EXPECT_EQ(::kill(-group, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // The handle forgets the number, which the system may give to another group later.
  EXPECT_EQ(job.handle.group(), 0);
}

TEST(ProcessJob, EachStreamKeepsItsFirst64MiBInWholeLines) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "200 MB through the sanitizers costs tens of seconds; the small cases cover memory";
#endif
  // With its newline each line is 1000 bytes, so 200000000 bytes are 200000 lines, about three
  // times the limit.
  const std::string line(999, 'y');
  const JobRun run = sh("yes " + line + " | head -c 200000000");
  // At least one kept line, the notice and the closing event; the indexing from the end below
  // relies on this.
  ASSERT_GE(run.events.size(), 3u);
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 2 < run.events.size(); ++i) {
    ASSERT_EQ(run.events[i], out(line)) << i;
    kept += line.size() + 1;
  }
  // 64 MiB is 67108864 bytes, which holds 67108 whole lines, or 67108000 bytes. The 864 bytes left
  // over are less than a line, so the two bounds together say that no line was cut and none that
  // fitted was dropped.
  EXPECT_LE(kept, process_output_limit);
  EXPECT_GT(kept, process_output_limit - 1000);
  EXPECT_EQ(run.events[run.events.size() - 2], err("output beyond 64 MiB was not kept"));
  // The program runs to its own end because output past the limit is still read. If the pipe were
  // closed at the limit, head would die of SIGPIPE and the status would not be 0.
  EXPECT_EQ(run.events.back(), finished("Finished (exit status 0)"));
}

// Run by the next test under `script`: a job of an editor started from a terminal that reads the
// terminal fails at once.
TEST(ProcessJobInTerminal, TerminalReaderEndsAtOnce) {
  if (!platform::testing::has_controlling_terminal()) GTEST_SKIP() << "needs a controlling terminal";
  // The timeout only bounds a failure: a reader stopped on the terminal would otherwise never end.
  // When it strikes, the echo does not run and the count of events below is wrong.
  const JobRun run = sh("timeout -s KILL 5 sh -c 'read x </dev/tty; echo $?'");
  ASSERT_EQ(run.events.size(), 3u) << "the job stopped on the terminal";
  // The first event is the status of read, which must not be success; the second is the shell's
  // complaint.
  EXPECT_NE(run.events[0], out("0"));
  EXPECT_EQ(run.events[1].kind, Kind::ErrorLine);
}

TEST(ProcessJob, TerminalReaderEndsAtOnceWhenStartedFromATerminal) {
  const auto run = platform::testing::run_self_under_terminal("ProcessJobInTerminal.*");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // Exit status 0 is not enough, since a skipped test or a filter that matches nothing also gives
  // it.
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

// A scratch repository with one commit.
struct Repository {
  TempDir dir;
  Repository() {
    // The branch name is given and the author is passed with -c, so the result does not depend on
    // the git settings of the machine.
    git({"init", "-q", "-b", "main"});
    platform::testing::write_text(dir / "a.txt", "one\n");
    git({"add", "a.txt"});
    git({"-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-q", "-m", "first"});
  }
  // ASSERT_TRUE returns from the function it stands in, which a constructor does not allow; hence
  // this void helper. A failed step is reported but does not stop the steps after it.
  void git(const std::vector<std::string>& args) const { ASSERT_TRUE(run_git(dir.path(), args)) << args[0]; }
};

TEST(RunGit, OutputErrorsAndNoWaitingForAPerson) {
  Repository repo;
  EXPECT_EQ(run_git(repo.dir.path(), {"log", "--format=%s"}), "first\n");
  EXPECT_EQ(run_git(repo.dir.path(), {"status", "--porcelain=v1"}), "");
  const auto bad = run_git(repo.dir.path(), {"rev-parse", "no-such-ref"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("fatal: ambiguous argument 'no-such-ref'")) << bad.error();
  // The error text has its trailing blanks cut, while the output above keeps its newline. The
  // alias below ends in the bytes of U+2003, so blanks outside ASCII are cut too.
  EXPECT_FALSE(bad.error().ends_with('\n'));
  // An alias that fails with only blanks on standard error gives an empty error text.
  EXPECT_EQ(run_git(repo.dir.path(), {"-c", "alias.blank=!printf '  \\n\\t\\342\\200\\203' >&2; exit 1", "blank"}),
            std::unexpected(std::string()));
  // A commit without a message gets git's own error at once, not an editor.
  platform::testing::write_text(repo.dir / "a.txt", "two\n");
  // The file was changed first, so there is something to commit and git gets as far as wanting a
  // message.
  const auto commit = run_git(repo.dir.path(), {"-c", "user.name=T", "-c", "user.email=t@example.org", "commit", "-a"});
  ASSERT_FALSE(commit);
  EXPECT_NE(commit.error().find("editor"), std::string::npos) << commit.error();
  // No credential prompt: a remote that asks for one fails.
  EXPECT_FALSE(run_git(repo.dir.path(), {"ls-remote", "/no/such/repository"}));
}

TEST(SplitCommandLine, WordsQuotesAndBackslashes) {
  using Args = std::vector<std::string>;
  const std::pair<std::string_view, Args> cases[] = {
      {"commit -m \"two words\"", {"commit", "-m", "two words"}},
      {"''", {""}},
      {"a\\ b", {"a b"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"'a\\b'", {"a\\b"}},
      {"a\"b c\"d", {"ab cd"}},
      {"", {}},
      {" \t\xE3\x80\x80\xC2\xA0 ", {}},
      {"a\xE2\x80\xA8" "b\xC2\x85" "c", {"a", "b", "c"}},
      {"x\\", {"x"}},
      {"\\", {""}},
      {"\"\\\\\" '\\'", {"\\", "\\"}},
      {"log  --format='%h %s'", {"log", "--format=%h %s"}},
      {"\xC3\xA9t\xC3\xA9 \xFF", {"\xC3\xA9t\xC3\xA9", "\xFF"}},
  };
  for (const auto& [line, args] : cases) EXPECT_EQ(split_command_line(line), args) << line;
  // In the last of these the backslash takes the second quote as text, so the first one stays
  // open.
  for (std::string_view open : {"\"abc", "'abc", "a \"b\\\""})
    EXPECT_EQ(split_command_line(open), std::unexpected(std::string("Unclosed quote"))) << open;
}

}  // namespace
}  // namespace penwright::workspace
