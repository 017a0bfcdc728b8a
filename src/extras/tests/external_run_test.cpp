// Outside programs through the worker body: tidy and xmllint as their own command lines give them,
// the exit-code rules on small shell programs, a missing program, the output limit, and the thread
// that sends before it asks for a repaint.
#include "extras/external_run.hpp"

#include <gtest/gtest.h>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace penwright::extras {
namespace {

using platform::testing::TempDir;

ExternalResult run(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  auto [sender, receiver] = platform::make_channel<ExternalResult>();
  int repaints = 0;
  run_external_program(program, args, input, std::move(sender), [&] { ++repaints; });
  EXPECT_EQ(repaints, 1);
  auto got = receiver.try_receive();
  if (!got) ADD_FAILURE() << "no result was sent";
  return got ? std::move(*got) : std::unexpected(std::string("none"));
}

// The program's own output for `input` with the same arguments, through the shell.
std::string shell_output(const TempDir& dir, const std::string& command, const std::string& input) {
  dir.write("in", input);
  const std::string line = command + " < '" + (dir / "in").string() + "'";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(ExternalRun, TidyAndXmllintGiveWhatTheyGiveOnTheCommandLine) {
  TempDir dir;
  const std::string page = "<html><head><title>t</title></head><body><p>caf\xC3\xA9<br>x</body></html>\n";
  const std::string xml = "<?xml version=\"1.0\"?>\n<a><b x=\"1\"><c/></b>text</a>\n";
  const auto tidy = run("tidy", {"-quiet", "-indent", "--tidy-mark", "no", "-wrap", "0"}, page);
  ASSERT_TRUE(tidy) << tidy.error();
  EXPECT_EQ(*tidy, shell_output(dir, "tidy -quiet -indent --tidy-mark no -wrap 0 2>/dev/null", page));
  EXPECT_NE(tidy->find("<title>"), std::string::npos);
  const auto lint = run("xmllint", {"--format", "-"}, xml);
  ASSERT_TRUE(lint) << lint.error();
  EXPECT_EQ(*lint, shell_output(dir, "xmllint --format -", xml));

  const auto malformed = run("xmllint", {"--format", "-"}, "<a><b></a>\n");
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(malformed.error().starts_with("-:1: parser error")) << malformed.error();
  EXPECT_FALSE(malformed.error().ends_with("\n"));
}

TEST(ExternalRun, ExitCodesDecideBetweenOutputAndTrimmedErrors) {
  struct Case {
    std::string script;
    ExternalResult expected;
  } cases[] = {
      {"printf ''; exit 0", ""},
      {"printf '  out \\n'; echo warn >&2; exit 1", "  out \n"},
      {"printf ' \\n\\t'; printf '\\n  err line\\r\\n  ' >&2; exit 1", std::unexpected(std::string("err line"))},
      {"printf 'out'; echo err >&2; exit 2", std::unexpected(std::string("err"))},
      {"echo bye >&2; kill -9 $$", std::unexpected(std::string("bye"))},
      {"printf 'a\\377b'", "a\xEF\xBF\xBD" "b"},
      {"cat", std::string(1 << 20, 'x')},  // a megabyte in and out without a stall
  };
  for (const Case& c : cases) EXPECT_EQ(run("sh", {"-c", c.script}, std::string(1 << 20, 'x')), c.expected) << c.script;
}

TEST(ExternalRun, AMissingProgramAndOneThatWritesTooMuch) {
  TempDir empty;
  {
    platform::testing::EnvVar path("PATH", empty.path().c_str());
    EXPECT_EQ(run("tidy", {}, "x"), std::unexpected(std::string("tidy is not installed or could not start: No such file or directory")));
  }
  EXPECT_EQ(run("yes", {}, ""), std::unexpected(std::string("yes wrote more than 64 MiB; the text is unchanged")));
}

TEST(ExternalRun, TheWorkerSendsBeforeItAsksForARepaint) {
  // The receiver is taken from only inside the repaint request, which must find the result there.
  std::atomic<int> repaints{0};
  std::optional<ExternalResult> seen;
  std::optional<platform::Receiver<ExternalResult>> receiver;
  // A quick run may ask before the receiver is stored here.
  std::promise<void> stored;
  std::shared_future<void> receiver_stored = stored.get_future().share();
  receiver = spawn_external_run("sh", {"-c", "cat; printf !"}, "in", [&, receiver_stored] {
    receiver_stored.wait();
    seen = receiver->try_receive();
    ++repaints;
  });
  stored.set_value();
  for (int i = 0; i < 2000 && repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(seen, ExternalResult("in!"));

  // A run whose receiver is gone ends quietly.
  std::atomic<int> late{0};
  { auto dropped = spawn_external_run("sh", {"-c", "sleep 0.2"}, "", [&] { ++late; }); }
  for (int i = 0; i < 1000 && late == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(late, 1);
}

TEST(ExternalRun, OnlyAFirstLineHoldingADeclarationIsDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"<?xml version=\"1.0\"?>\n<b/>\n", "<b/>\n"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<b/>\r\n", "<b/>\r\n"},
      {"<?xml version=\"1.0\"?>", ""},
      {"<b/>\n<?xml version=\"1.0\"?>\n", "<b/>\n<?xml version=\"1.0\"?>\n"},
      {"<?xml-stylesheet href=\"a\"?>\n<b/>\n", "<?xml-stylesheet href=\"a\"?>\n<b/>\n"},
      {"", ""},
  };
  for (const auto& [output, expected] : cases) EXPECT_EQ(without_added_declaration(output), expected) << output;
}

}  // namespace
}  // namespace penwright::extras
