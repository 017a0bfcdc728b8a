// Tools run as real child processes: input fed or /dev/null, both pipes read at once, output decoded
// piece by piece and whole like Python, stops that reach the whole group, and the output limit.
#include <gtest/gtest.h>
#include <signal.h>

#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include <chrono>
#include <thread>

#include "penwright-automation/tool_runner.hpp"
#include "python_oracle.hpp"

namespace penwright::automation {
namespace {

using namespace std::chrono_literals;

struct Finished {
  std::expected<ToolOutcome, ToolError> result;
  std::vector<std::pair<bool, std::string>> pieces;
  int group = 0;
  std::string streamed(bool to_stderr) const {
    std::string out;
    for (const auto& [err, text] : pieces)
      if (err == to_stderr) out += text;
    return out;
  }
};

// Runs `launch`; with `stop_after` the stop flag is set from another thread after that long.
Finished run(const ToolLaunch& launch, std::optional<std::string> input = std::nullopt,
        std::optional<std::chrono::milliseconds> stop_after = std::nullopt, ToolRunHooks hooks = {}) {
  Finished r;
  std::atomic<bool> cancel = false;
  std::jthread stopper;
  if (stop_after)
    stopper = std::jthread([&cancel, stop_after] {
      std::this_thread::sleep_for(*stop_after);
      cancel = true;
    });
  hooks.on_started = [&r](int group) { r.group = group; };
  r.result = run_tool(launch, input, cancel,
                      [&r](bool to_stderr, std::string_view text) { r.pieces.emplace_back(to_stderr, text); }, hooks);
  return r;
}

ToolLaunch sh(std::string line) { return {"/bin/sh", {"-c", std::move(line)}, std::nullopt}; }
ToolLaunch python(std::string code) { return {"/usr/bin/python3", {"-c", std::move(code)}, std::nullopt}; }

TEST(ToolRunner, InputExitCodesAndStartFailures) {
  const Finished fed = run({"cat", {}, std::nullopt}, "line one\nline two");
  ASSERT_TRUE(fed.result);
  EXPECT_EQ(fed.result->stdout_text, "line one\nline two");
  EXPECT_EQ(fed.streamed(false), "line one\nline two");
  EXPECT_EQ(fed.result->exit_code, 0);
  EXPECT_GT(fed.group, 0);

  const Finished empty = run(sh("cat; echo end $?"), "");
  EXPECT_EQ(empty.result->stdout_text, "end 0\n");
  const Finished none = run(sh("readlink /proc/self/fd/0"));
  EXPECT_EQ(none.result->stdout_text, "/dev/null\n");

  const Finished three = run(sh("exit 3"));
  ASSERT_TRUE(three.result);
  EXPECT_EQ(three.result->exit_code, 3);
  EXPECT_EQ(three.result->stdout_text + three.result->stderr_text, "");
  EXPECT_FALSE(three.result->killed);
  EXPECT_TRUE(three.pieces.empty());

  const Finished missing = run({"no-such-tool-anywhere", {"x"}, std::nullopt});
  EXPECT_EQ(format_tool_error(missing.result.error()),
            "could not start the tool: no-such-tool-anywhere: No such file or directory");
  const Finished no_folder = run({"true", {}, "/no/such/folder"});
  EXPECT_EQ(format_tool_error(no_folder.result.error()),
            "could not start the tool: /no/such/folder: No such file or directory");
  const Finished in_folder = run({"pwd", {}, "/usr/share"});
  EXPECT_EQ(in_folder.result->stdout_text, "/usr/share\n");
}

TEST(ToolRunner, BothPipesAtOnceAndInputIgnored) {
  // Megabytes on both pipes while reading megabytes of input: a runner that served one at a time
  // would deadlock here.
  const std::string input(6 << 20, 'i');
  const Finished both = run(python(R"(import sys
for i in range(64):
    sys.stderr.write("e" * 65536); sys.stdout.write("o" * 65536)
sys.stdout.write(str(len(sys.stdin.read()))))"),
                       input);
  ASSERT_TRUE(both.result);
  EXPECT_EQ(both.result->stdout_text, std::string(64 * 65536, 'o') + std::to_string(input.size()));
  EXPECT_EQ(both.result->stderr_text, std::string(64 * 65536, 'e'));
  EXPECT_EQ(both.streamed(true), both.result->stderr_text);

  // A tool that never reads its input ends the writing quietly (no SIGPIPE for us).
  const Finished ignoring = run(sh("exec 0<&-; echo done"), input);
  ASSERT_TRUE(ignoring.result);
  EXPECT_EQ(ignoring.result->stdout_text, "done\n");
  EXPECT_EQ(run({"true", {}, std::nullopt}, input).result->exit_code, 0);
}

TEST(ToolRunner, DecodesPiecesAndWholeLikePython) {
  const Finished split = run(python(R"(import sys, time
o = sys.stdout.buffer
o.write(b"a\xc3"); o.flush(); time.sleep(0.1); o.write(b"\xa9b\xe2\x82"); o.flush())"));
  ASSERT_TRUE(split.result);
  EXPECT_EQ(split.result->stdout_text, "aéb\uFFFD");
  ASSERT_GE(split.pieces.size(), 2u);
  for (std::size_t i = 0; i + 1 < split.pieces.size(); ++i)
    EXPECT_EQ(split.pieces[i].second.find("\uFFFD"), std::string::npos) << split.pieces[i].second;
  EXPECT_EQ(split.streamed(false), "aéb\uFFFD");
  EXPECT_EQ(split.pieces.back().second, "\uFFFD");

  // Ill-formed sequences of every kind, replaced as Python's decoder does.
  const std::string bytes_script = R"(import sys, random
r = random.Random(49)
parts = [b"\x80", b"\xbf", b"\xc0\xaf", b"\xc2", b"\xe0\x80", b"\xe0\xa0", b"\xed\xa0\x80", b"\xef\xbf\xbd",
         b"\xf0\x90\x80", b"\xf4\x90\x80\x80", b"\xf5", b"\xff", b"a", b"\xc3\xa9", b"\xf0\x9f\x98\x80", b"\n"]
data = b"".join(r.choice(parts) for _ in range(5000))
)";
  const Finished mixed = run(python(bytes_script + "sys.stdout.buffer.write(data)"));
  const auto expected = brisa::json::testing::run_python(
      bytes_script + "print(data.decode('utf-8', 'replace').encode().hex())", {});
  ASSERT_TRUE(mixed.result);
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(brisa::json::testing::hex(mixed.result->stdout_text), expected[0]);
  EXPECT_EQ(mixed.streamed(false), mixed.result->stdout_text);
}

TEST(ToolRunner, StopEndsTheWholeGroup) {
  struct Case {
    const char* line;
    int signal;
  };
  const Case cases[] = {{"yes", SIGTERM},
                        {"sleep 1000 & sleep 1000", SIGTERM},
                        // Ignored SIGTERM is inherited by the whole group: SIGKILL a second later.
                        {"trap '' TERM; sleep 1000 & sleep 1000", SIGKILL},
                        // The leader ends at SIGTERM; a member deaf to it, holding no pipe, still gets SIGKILL.
                        {"(trap '' TERM; exec sleep 1000 >/dev/null 2>&1) & wait", SIGTERM}};
  for (const Case& c : cases) {
    const Finished stopped = run(sh(c.line), std::nullopt, 100ms);
    ASSERT_TRUE(stopped.result) << c.line;
    EXPECT_TRUE(stopped.result->killed) << c.line;
    EXPECT_EQ(stopped.result->signal, c.signal) << c.line;
    EXPECT_EQ(stopped.result->exit_code, std::nullopt) << c.line;
    // A killed member closes its pipes before it has quite ended, so give the group a moment to go.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (platform::process_group_alive(stopped.group) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(platform::process_group_alive(stopped.group)) << c.line;
  }
}

TEST(ToolRunner, StoppedRunDoesNotWaitForPipesHeldOutsideTheGroup) {
  // The stop comes once the outsider's id was printed, so that it surely holds the pipes.
  std::atomic<bool> cancel = false;
  const auto escaped = run_tool(sh("setsid sleep 1000 & echo $!; wait"), std::nullopt, cancel,
                                [&](bool, std::string_view text) { cancel = text.ends_with('\n'); });
  ASSERT_TRUE(escaped);
  const int outsider = std::stoi(escaped->stdout_text);
  EXPECT_EQ(::kill(outsider, SIGKILL), 0);
  EXPECT_TRUE(escaped->killed);
}

TEST(ToolRunner, OutputBeyondTheLimitIsDropped) {
  ToolRunHooks small;
  small.output_limit = 10;
  const Finished cut = run(sh("printf '123456789\\303\\251tail'; printf 'short' >&2"), std::nullopt, std::nullopt, small);
  ASSERT_TRUE(cut.result);
  EXPECT_EQ(cut.result->stdout_text, "123456789");
  EXPECT_TRUE(cut.result->stdout_cut);
  EXPECT_EQ(cut.result->stderr_text, "short");
  EXPECT_FALSE(cut.result->stderr_cut);

  // A cut after the capture has grown past its first read, inside a two-byte character.
  ToolRunHooks mid;
  mid.output_limit = 300001;
  const Finished grown = run(python("import sys; sys.stdout.write('é' * 500000)"), std::nullopt, std::nullopt, mid);
  ASSERT_TRUE(grown.result);
  EXPECT_EQ(grown.result->stdout_text.size(), 300000u);
  EXPECT_TRUE(grown.result->stdout_text.starts_with("éé") && grown.result->stdout_text.ends_with("éé"));
  EXPECT_TRUE(grown.result->stdout_cut);
  EXPECT_EQ(grown.streamed(false), grown.result->stdout_text);

  std::size_t streamed = 0;
  std::atomic<bool> cancel = false;
  const auto flood = run_tool(sh("head -c 104857600 /dev/zero | tr '\\0' x"), std::nullopt, cancel,
                              [&](bool, std::string_view text) { streamed += text.size(); });
  ASSERT_TRUE(flood);
  EXPECT_EQ(flood->stdout_text.size(), kToolOutputLimit);
  EXPECT_EQ(streamed, kToolOutputLimit);
  EXPECT_TRUE(flood->stdout_cut);
  EXPECT_EQ(flood->exit_code, 0);
}

// A tool that would write for ever ends once its output passes the limit, when the caller asks.
TEST(ToolRunner, OutputPastTheLimitCanStopTheRun) {
  ToolRunHooks hooks;
  hooks.output_limit = 1000;
  hooks.stop_past_output_limit = true;
  const Finished endless = run(sh("yes"), std::nullopt, std::nullopt, hooks);
  ASSERT_TRUE(endless.result);
  EXPECT_TRUE(endless.result->stdout_cut);
  EXPECT_TRUE(endless.result->killed);
  const Finished within = run(sh("printf 12345"), std::nullopt, std::nullopt, hooks);
  ASSERT_TRUE(within.result);
  EXPECT_FALSE(within.result->killed);
  EXPECT_EQ(within.result->stdout_text, "12345");
}

TEST(ToolRunner, HeldOutputPausesReadingButNotTheStop) {
  std::atomic<bool> held = true;
  ToolRunHooks hooks;
  hooks.hold_output = [&] { return held.load(); };
  std::size_t pieces_while_held = 0;
  std::atomic<bool> cancel = false;
  std::jthread release([&] {
    std::this_thread::sleep_for(200ms);
    held = false;
  });
  const auto result = run_tool(sh("head -c 3000000 /dev/zero"), std::nullopt, cancel,
                               [&](bool, std::string_view) { pieces_while_held += held ? 1 : 0; }, hooks);
  ASSERT_TRUE(result);
  EXPECT_EQ(pieces_while_held, 0u);
  EXPECT_EQ(result->stdout_text.size(), 3000000u);

  held = true;
  const Finished stopped = run(sh("yes"), std::nullopt, 100ms, hooks);
  ASSERT_TRUE(stopped.result);
  EXPECT_TRUE(stopped.result->killed);
  EXPECT_TRUE(stopped.pieces.empty());
}

// Run by the next test under `script`: a tool started by a terminal-started editor that reads the
// terminal fails at once.
TEST(ToolRunnerInTerminal, TerminalReaderEndsAtOnce) {
  if (!platform::testing::has_controlling_terminal()) GTEST_SKIP() << "needs a controlling terminal";
  // A reader stopped on the terminal is killed after 5 s and prints nothing.
  const Finished r = run(sh("timeout -s KILL 5 sh -c 'read x </dev/tty; echo $?'"));
  ASSERT_TRUE(r.result);
  EXPECT_NE(r.result->stdout_text, "") << "the tool stopped on the terminal";
  EXPECT_NE(r.result->stdout_text, "0\n");
}

TEST(ToolRunner, TerminalReaderEndsAtOnceWhenStartedFromATerminal) {
  const auto run = platform::testing::run_self_under_terminal("ToolRunnerInTerminal.*");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace penwright::automation
