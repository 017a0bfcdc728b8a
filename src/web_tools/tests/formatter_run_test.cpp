/*
 * Tests the formatter table and runs real processes through both the blocking and the background
 * calls. Small shell scripts placed first on PATH stand for formatters that fail, complain, flood
 * or hang in a known way. Background runs are polled with a time limit, because the program's
 * start, the result and the end of the process group all happen on another thread. Some tests need
 * the real astyle, xmllint and tidy to be installed.
 */
#include "web_tools/formatter_run.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include <platform/process.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

namespace penwright::web_tools {
namespace {

using namespace std::chrono_literals;

// Fake programs put first on PATH for the test's lifetime.
class FakePrograms {
 public:
  FakePrograms() : path_("PATH", (dir_.path().string() + ":" + std::getenv("PATH")).c_str()) {}
  void add(std::string_view name, std::string_view script) {
    const auto file = dir_.write(name, "#!/bin/sh\n" + std::string(script) + "\n");
    chmod(file.c_str(), 0755);
  }

 private:
  // Must stay declared before path_, which puts this directory's path into PATH while it is being
  // constructed. It is also destroyed after path_.
  platform::testing::TempDir dir_;
  platform::testing::EnvVar path_;
};

// Tries up to 500 times with 10 ms between, about 5 seconds, and once more at the end. It returns
// on the first success without calling the condition again.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

ToolResult result_of(BackgroundRun& run) {
  std::optional<ToolResult> result;
  // The result is stored inside the condition because polling may take it out of the channel. On a
  // timeout the error value lets the test fail without reading an empty optional.
  EXPECT_TRUE(eventually([&] { return (result = run.try_receive()).has_value(); }));
  return result.value_or(std::unexpected("no result"));
}

TEST(FormatterTable, UserEntriesComeFirstEvenWhenEmpty) {
  EXPECT_EQ(default_formatters().size(), 14u);
  // The empty rust entry must come back as an empty string, not as the built-in rustfmt command.
  const FormatterTable user = {{"rust", ""}, {"go", "gofmt -s"}};
  EXPECT_EQ(formatter_command(user, "rust"), "");
  EXPECT_EQ(formatter_command(user, "go"), "gofmt -s");
  EXPECT_EQ(formatter_command(user, "c"), "astyle");
  EXPECT_EQ(formatter_command(user, "text"), std::nullopt);
  EXPECT_EQ(formatter_name("  xmllint --format -"), "xmllint");
  EXPECT_EQ(formatter_name(" \t"), "formatter");
  EXPECT_TRUE(drops_added_declaration("xmllint --format -", 5, "<a/>"));
  EXPECT_FALSE(drops_added_declaration("xmllint --format -", 5, "<?xml version=\"1.0\"?><a/>"));
  EXPECT_FALSE(drops_added_declaration("xmllint --format -", 0, "<a/>"));
  EXPECT_FALSE(drops_added_declaration("astyle", 5, "<a/>"));
}

TEST(FormatterRun, ReportsEachWayAProgramFails) {
  FakePrograms fakes;
  // The failing scripts read all their input first, so that writing the text to them cannot fail
  // on a closed pipe and hide the error being tested.
  fakes.add("exit3", "cat >/dev/null; exit 3");
  fakes.add("complain", "cat >/dev/null; echo '  bad input on line 2 ' >&2; exit 1");
  // Octal 351 is the single byte 0xE9, an é in Latin-1, which is not valid UTF-8 when a newline
  // follows it.
  fakes.add("latin1", "cat >/dev/null; printf 'caf\\351\\n'");
  // These three bytes are U+FFFD in valid UTF-8, so the output must be accepted: the check looks
  // at the bytes, not for replacement characters.
  fakes.add("replacement", "cat >/dev/null; printf '\\357\\277\\275\\n'");
  fakes.add("warns", "cat; echo 'a warning' >&2");
  const struct {
    std::string_view command;
    ToolResult expected;
  } cases[] = {
      {"cat", "<p>caf\u00e9</p>\n"},
      {"warns", "<p>caf\u00e9</p>\n"},
      {"exit3", std::unexpected("exit3 failed (exit status 3)")},
      {"complain", std::unexpected("bad input on line 2")},
      {"latin1", std::unexpected("latin1 wrote text that is not UTF-8")},
      {"replacement", "\uFFFD\n"},
      {"no-such-formatter -x", std::unexpected("no-such-formatter is not installed or could not start: No such file or directory")},
      {"cat 'open", std::unexpected("Unclosed quote")},
      {"  ", std::unexpected("No formatter is configured for this language")},
  };
  for (const auto& c : cases) {
    // A new control for each case, so no stop flag or group is carried over from the last one.
    RunControl control;
    EXPECT_EQ(run_formatter(c.command, "<p>caf\u00e9</p>\n", control), c.expected) << c.command;
  }
}

// The built-in command lines with the real programs (Debian's astyle and xmllint).
TEST(FormatterRun, RealProgramsFormatWithTheBuiltInCommands) {
  // The commands come from the table itself, so editing a built-in command line is covered by this
  // test.
  const FormatterTable defaults = default_formatters();
  const struct {
    std::string language, text, formatted;
  } cases[] = {
      {"c", "int main(){if(x){return 0;}}\n", "int main() {\n    if(x) {\n        return 0;\n    }\n}\n"},
      {"xml", "<a><b>x</b></a>", "<?xml version=\"1.0\"?>\n<a>\n  <b>x</b>\n</a>\n"},
  };
  for (const auto& c : cases) {
    RunControl control;
    EXPECT_EQ(run_formatter(defaults.at(c.language), c.text, control), c.formatted) << c.language;
  }
}

TEST(FormatterRun, AFloodStopsAtTheLimit) {
  RunControl control;
  // `yes` never stops writing, so only the output limit can end it, and the message must name the
  // limit rather than say the program was stopped.
  EXPECT_EQ(run_formatter("yes", "", control), std::unexpected("yes wrote more than 64 MiB; the text is unchanged"));
}

TEST(FormatterRun, DroppingARunEndsItsProcessGroup) {
  FakePrograms fakes;
  // The script has two child processes. Ending just the shell would leave them running, and the
  // group would still be alive.
  fakes.add("hang", "sleep 30 & sleep 30; wait");
  int group = 0;
  {
    BackgroundRun run = spawn_formatter("hang", "x", {});
    // Waits until the program runs; otherwise the run could be stopped before there was a group to
    // end.
    ASSERT_TRUE(eventually([&] { return (group = run.control().group.load()) > 0; }));
    // A newer request replaces the run.
    run = spawn_formatter("cat", "new", {});
    EXPECT_EQ(result_of(run), "new");
  }
  // Replacing a handle only sets the stop flag and returns, so the end of the group has to be
  // waited for.
  EXPECT_TRUE(eventually([&] { return !platform::process_group_alive(group); }));

  BackgroundRun at_exit = spawn_formatter("hang", "x", {});
  ASSERT_TRUE(eventually([&] { return (group = at_exit.control().group.load()) > 0; }));
  // This call blocks until the group is dealt with, so the next line can check it at once without
  // polling.
  at_exit.end_now(500ms);
  EXPECT_FALSE(platform::process_group_alive(group));
}

TEST(TidyRun, ReportsOrSaysTidyIsMissing) {
  RunControl control;
  const auto report = run_tidy("<p>a\n</span>", control);
  ASSERT_TRUE(report);
  EXPECT_NE(report->find("line 2 column 1 - Warning: discarding unexpected </span>"), std::string::npos) << *report;
  // Set only after the real tidy has run above; with this PATH the program cannot be found.
  platform::testing::EnvVar no_path("PATH", "/nonexistent");
  EXPECT_EQ(run_tidy("<p>", control), std::unexpected("tidy is not installed; showing the built-in checks only"));
}

}  // namespace
}  // namespace penwright::web_tools
