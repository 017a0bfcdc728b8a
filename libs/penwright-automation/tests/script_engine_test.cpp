/*
 * Runs scripts through the engine and checks how they end, what they ask of the host and how
 * failures read as text. Most tests go through the helper run, which starts a script thread joined
 * to the test by two channels: requests and the final Finished message come out of one, answers go
 * in through the other. The thread running the test plays the host, so a script that asks for
 * something waits until its reply function returns. The last test runs one probe script under Node
 * and under QuickJS and compares the two lists of calls.
 */
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "penwright-automation/script_engine.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "script/exception.hpp"
#include "penwright_script_tests_paths.hpp"

namespace penwright::automation {
namespace {

using namespace std::chrono_literals;
using Replier = std::function<BridgeReply(const BridgeRequest&)>;

// A default-constructed json is null, so each request succeeds with a null result.
BridgeReply answer_null(const BridgeRequest&) { return nlohmann::json(); }

// What a script left behind: how it ended and its requests in the order they arrived. Success
// always reads "ok", so a script's completion value is not compared: "1 + 1" and "({}).x" look
// alike.
struct Run {
  ScriptOutcome outcome;
  std::vector<BridgeRequest> requests;
  std::string text() const { return outcome ? "ok" : format_script_error(outcome.error()); }
};

// Runs a script on its own thread and answers its requests here, as the UI thread would.
// Short enough for runaway cases, long enough for context and prelude on a loaded machine.
constexpr ScriptLimits kRunaway{8u << 20, 200ms};

// Serves the script until it finishes. The reply function runs on the calling thread, so a slow
// one makes the script wait. The defaults give 8 MiB and 5 s; a test about limits or stopping
// passes its own.
Run run(std::string source, const Replier& reply = answer_null, ScriptLimits limits = {8u << 20, 5s},
        std::string name = "job.js", StopFlag stop = std::make_shared<std::atomic<bool>>(false)) {
  auto [req_tx, req_rx] = platform::make_channel<ScriptMessage>();
  auto [rep_tx, rep_rx] = platform::make_channel<BridgeAnswer>();
  // The script side takes over the sending end for requests and the receiving end for answers;
  // this side keeps the other two.
  auto thread = ScriptThread::start(std::move(source), std::move(name), limits, std::move(req_tx),
                                    std::move(rep_rx), stop);
  EXPECT_TRUE(thread.has_value());
  Run r;
  while (auto m = req_rx.receive()) {
    // The alternatives must be told apart before the std::get below, which throws on a Finished
    // message.
    if (auto* f = std::get_if<script_message::Finished>(&*m)) {
      r.outcome = std::move(f->outcome);
      return r;
    }
    auto& q = std::get<script_message::Request>(*m).request;
    // Recorded before it is answered, so a refused request is listed too.
    r.requests.push_back(q);
    rep_tx.send(BridgeAnswer(reply(q)));
  }
  ADD_FAILURE() << "no Finished message";
  return r;
}

TEST(ScriptEngine, OutcomeTexts) {
  struct Case { const char* source; const char* text; };
  const Case cases[] = {
      {"1 + 1", "ok"},
      {"({}).x", "ok"},
      {"throw 'boom'", "job.js: uncaught boom"},
      {"throw 42", "job.js: uncaught number (42)"},
      {"throw true", "job.js: uncaught boolean (true)"},
      {"throw null", "job.js: uncaught object"},
      {"throw undefined", "job.js: uncaught undefined"},
      {"\n\nfunction f() {\n  throw new TypeError('bad');\n}\nf();", "job.js:4: TypeError: bad"},
      {"\nthrow new Error('plain')", "job.js:2: plain"},
      {"let x = ;", "job.js:1: SyntaxError: unexpected token in expression: ';'"},
      // A function on one line has no line of its own: the caller's line is reported.
      {"function f() { f(); }\nf();", "job.js:2: InternalError: stack overflow"},
  };
  // A successful case would hide a changed completion value, but the failing ones pin the whole
  // text, line number included.
  for (const auto& c : cases) EXPECT_EQ(run(c.source).text(), c.text) << c.source;
  const char* runaway[] = {
      "for (;;) {}",
      "try { for (;;) {} } catch (e) {}",
      // The regex engine itself answers the interrupt, and the error cannot be caught.
      "try { /(a+)+$/.test('a'.repeat(40) + 'b'); } catch (e) {}",
      "'a'.repeat(40).replace(/(a+)+$b/, '')",
  };
  // The limit is 200 ms and the message counts whole seconds, hence "0 s". The catch blocks show
  // that a script cannot swallow its own interruption.
  for (const char* source : runaway)
    EXPECT_EQ(run(source, answer_null, kRunaway).text(), "the script ran longer than 0 s and was stopped") << source;
  // The memory limit must strike before a generous time limit.
  // Whether the engine could still make the error object (and so a located error) depends on where
  // the limit struck.
  EXPECT_THAT(run("var a = []; for (;;) a.push('x'.repeat(1000) + a.length);", answer_null, {8u << 20, 20s}).text(),
              ::testing::MatchesRegex("job\\.js(:1)?: InternalError: out of memory"));
}

TEST(ScriptEngine, NulIsRefusedBeforeEvaluation) {
  // The explicit length keeps the NUL, where a plain C string would end: "editor.save();" fills
  // bytes 0 to 13 and the NUL is byte 14. The empty request list proves that the valid text before
  // it did not run.
  auto r = run(std::string("editor.save();\0", 15));
  EXPECT_EQ(r.text(), "script engine: String contained internal null bytes: at byte 14");
  EXPECT_TRUE(r.requests.empty());
}

TEST(ScriptEngine, RegexStopsNearTheLimit) {
  // A steady clock, so that a change of the system time cannot upset the measurement. The 3 s
  // bound is far above the 200 ms limit to allow for a loaded machine.
  const auto t0 = std::chrono::steady_clock::now();
  auto r = run("/(a+)+$/.test('a'.repeat(30) + 'b')", answer_null, kRunaway);
  EXPECT_EQ(r.text(), "the script ran longer than 0 s and was stopped");
  // Unstopped, this match takes minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
}

TEST(ScriptEngine, StopWinsAndEndsLoops) {
  // The flag is set before the start, so even a script as short as "1" must report the stop
  // instead of success.
  auto stop = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(run("1", answer_null, kRunaway, "a.js", stop).text(), "the script was stopped");
  auto later = std::make_shared<std::atomic<bool>>(false);
  // Declared after the flag it captures by reference, so it is destroyed, and thereby joined,
  // while the flag still exists. The 30 s limit below leaves the stop at 50 ms as the only likely
  // end of the loop.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    later->store(true);
  });
  EXPECT_EQ(run("for (;;) {}", answer_null, {8u << 20, 30s}, "a.js", later).text(), "the script was stopped");
}

TEST(ScriptEngine, BridgeWaitDoesNotCountAndErrorsPointAtTheCaller) {
  // Three reads at 250 ms make 750 ms of waiting against a limit of 300 ms; the script can only
  // end well if that wait is left out of its running time.
  auto slow = [](const BridgeRequest&) -> BridgeReply {
    std::this_thread::sleep_for(250ms);
    return nlohmann::json(1);
  };
  EXPECT_EQ(run("editor.clipboardIdx; editor.clipboardIdx; editor.clipboardIdx", slow, {8u << 20, 300ms}).text(),
            "ok");

  auto refuse = [](const BridgeRequest& q) -> BridgeReply {
    if (q.op == "app.save") return std::unexpected(q.op + ": refused");
    return nlohmann::json();
  };
  auto r = run("\n\n\n\neditor.save();", refuse, {8u << 20, 5s}, "a.js");
  EXPECT_EQ(r.text(), "a.js:5: app.save: refused");
  ASSERT_EQ(r.requests.size(), 1u);
  EXPECT_EQ(r.requests[0].op, "app.save");
  EXPECT_EQ(r.requests[0].args, nlohmann::json::array());

  // Inside the script the error's message is the host's text alone, without file or line. It shows
  // up as the argument of the second request.
  auto caught = run("try { editor.save(); } catch (e) { editor.outputWindow.write(e.message); }", refuse);
  EXPECT_EQ(caught.text(), "ok");
  ASSERT_EQ(caught.requests.size(), 2u);
  EXPECT_EQ(caught.requests[1].args, nlohmann::json::array({"app.save: refused"}));
}

TEST(ScriptEngine, ClosedHostAndFreshContexts) {
  auto [req_tx, req_rx] = platform::make_channel<ScriptMessage>();
  auto [rep_tx, rep_rx] = platform::make_channel<BridgeAnswer>();
  { auto gone = std::move(rep_tx); }
  // Called directly on the test's own thread. The answer sender is already destroyed, so waiting
  // for a reply ends at once with an error, while the request receiver is still alive.
  auto outcome = run_script_thread("\neditor.save()", "a.js", {8u << 20, 1s}, std::move(req_tx), std::move(rep_rx),
                                   std::make_shared<std::atomic<bool>>(false));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(format_script_error(outcome.error()), "a.js:2: the editor closed the script host");

  // The two runs belong together: the second throws if the global set by the first has survived.
  EXPECT_EQ(run("globalThis.leak = 1").text(), "ok");
  EXPECT_EQ(run("if (typeof leak !== 'undefined') throw 'leak'").text(), "ok");
  // Promise jobs never run.
  EXPECT_TRUE(run("Promise.resolve().then(function () { editor.save(); })").requests.empty());
}

TEST(ScriptEngine, StackLocation) {
  struct Case { const char* stack; StackLocation want; };
  const Case cases[] = {
      {"    at f (job.js:3:7)\n", {3, 7}},
      {"    at f (job.js:3)\n    at <eval> (job.js:9)\n", {3, std::nullopt}},
      {"    at f (<penwright-prelude>:8)\n    at <eval> (job.js:5)\n", {5, std::nullopt}},
      {"    at job.js:x (job.js:99999999999)\n    at job.js:12:\n", {12, std::nullopt}},
      {"    at <eval> (other.js:4)\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(location_in_stack(c.stack, "job.js"), c.want) << c.stack;
}

TEST(ScriptEngine, FormatScriptError) {
  EXPECT_EQ(format_script_error(script_error::TimeLimit{30s}), "the script ran longer than 30 s and was stopped");
  EXPECT_EQ(format_script_error(script_error::Uncaught{"job.js", "TypeError: x", 3, 7}), "job.js:3:7: TypeError: x");
  EXPECT_EQ(format_script_error(script_error::Engine{"the script already finished"}),
            "script engine: the script already finished");
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The prelude under Node and under QuickJS sends the same operations with the same arguments.
TEST(ScriptPrelude, SameCallsAsUnderNode) {
  const std::string dir = PENWRIGHT_SCRIPT_TESTDATA;
  std::string simple;
  // Builds a comma-separated list of the method names, which the Node driver receives as its last
  // argument.
  for (const auto& row : simple_operations()) simple += (simple.empty() ? "" : ",") + std::string(row.method);
  const std::string cmd = std::string(PENWRIGHT_NODE) + " " + dir + "/node_driver.js " + PENWRIGHT_PRELUDE_JS + " " +
                          dir + "/probe.js " + dir + "/replies.json " + simple;
  std::vector<nlohmann::json> node;
  {
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // Checked before parsing, so a driver that failed is not mistaken for one that made fewer
    // calls.
    ASSERT_EQ(pclose(p), 0);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) node.push_back(nlohmann::json::parse(line));
  }
  const auto replies = nlohmann::json::parse(read_file(dir + "/replies.json"));
  // Replays the canned replies from replies.json: an operation not listed there gets null, one
  // with "err" is refused, and otherwise "ok" must be present, as at() throws without it.
  auto reply = [&](const BridgeRequest& q) -> BridgeReply {
    if (!replies.contains(q.op)) return nlohmann::json();
    const auto& r = replies.at(q.op);
    if (r.contains("err")) return std::unexpected(r.at("err").get<std::string>());
    return r.at("ok");
  };
  auto r = run(read_file(dir + "/probe.js"), reply, {64u << 20, 5s}, "probe.js");
  std::vector<nlohmann::json> quickjs;
  for (const auto& q : r.requests) quickjs.push_back(nlohmann::json::array({q.op, q.args}));
  // An uncaught error becomes a last entry in the list, to be compared like a call. Any other kind
  // of failure, such as the time limit, makes std::get throw and so fails the test.
  if (!r.outcome) {
    auto& u = std::get<script_error::Uncaught>(r.outcome.error());
    quickjs.push_back(nlohmann::json::array({"uncaught", u.message}));
  }
  // Two empty lists would be equal; this makes sure the probe really exercised the prelude.
  ASSERT_GT(node.size(), 80u);
  EXPECT_EQ(quickjs, node);
}

}  // namespace
}  // namespace penwright::automation
