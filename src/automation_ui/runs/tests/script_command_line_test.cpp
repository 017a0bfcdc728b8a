// "-s [e,]FILE" through the pump: only a script that finishes cleanly closes the window; a script
// that throws, or a file that cannot be read, leaves it open with the report.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <platform/testing/support.hpp>

#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "commands/dispatcher_state.hpp"
#include "dispatch_test_app.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;

// Frames until no script runs.
void pump_until_idle(TestWindow& w) {
  // The loop polls before it tests, because the script named in pending_script_run does not exist
  // until a poll has started it. The deadline turns a script that never ends into a failed check
  // instead of a hung test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    poll_automation(w.app, w.ui);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (w.app.automation->script_run && std::chrono::steady_clock::now() < deadline);
  EXPECT_FALSE(w.app.automation->script_run);
}

TEST(ScriptCommandLine, OnlyACleanFinishClosesTheWindow) {
  platform::testing::TempDir dir;
  platform::testing::write_text(dir / "ok.js", "editor.activeDocument.write('done');");
  // A thrown number is no Error object and has no message, so the report names its type and value:
  // "uncaught number (42)".
  platform::testing::write_text(dir / "throws.js", "editor.activeDocument.write('half');\nthrow 42;");
  struct Case {
    std::string text;
    bool closes;
    bool shows_panel;
    std::string status;
  };
  // Both "e," and "E," ask for the window to close, but only the run that finishes gets it. The
  // last case runs the same good script without the prefix and must leave the window open.
  const std::vector<Case> cases{
      {"e," + (dir / "ok.js").string(), true, false, "Script finished: " + (dir / "ok.js").string()},
      {"E," + (dir / "throws.js").string(), false, true, (dir / "throws.js").string() + ": uncaught number (42)"},
      {"e," + (dir / "missing.js").string(), false, true, "Could not read " + (dir / "missing.js").string()},
      {(dir / "ok.js").string(), false, false, "Script finished: " + (dir / "ok.js").string()},
  };
  for (const Case& c : cases) {
    // A new window for each case keeps the close request and the visible panel of one case out of
    // the next.
    TestWindow w;
    w.open_text("");
    w.app.pending_script_run = c.text;
    pump_until_idle(w);
    EXPECT_FALSE(w.app.pending_script_run);
    EXPECT_EQ(w.app.dispatch->close_requested, c.closes) << c.text;
    // The wish to exit is cleared after failures too; left set, it could close the window after
    // some later script.
    EXPECT_EQ(w.app.automation->exit_after_run, ExitAfterRun::None) << c.text;
    // Only the start is compared, as a message may go on with more detail, such as why a file
    // could not be read.
    EXPECT_TRUE(w.status_text().starts_with(c.status)) << w.status_text();
    EXPECT_EQ(w.app.output_panel->visible, c.shows_panel) << c.text;
  }
}

TEST(ScriptCommandLine, StopEndsTheScriptAndShowsItInTheStatusBar) {
  TestWindow w;
  w.open_text("");
  platform::testing::TempDir dir;
  platform::testing::write_text(dir / "loop.js", "for (;;) {}");
  w.app.pending_script_run = "e," + (dir / "loop.js").string();
  // One poll is enough to start the script, and since it loops forever it is still running for the
  // checks below.
  poll_automation(w.app, w.ui);
  ASSERT_TRUE(w.app.automation->script_run);
  EXPECT_EQ(automation_status_label(*w.app.automation), (std::vector<StatusLabelPart>{{"Script loop.js", false}}));
  stop_automation_runs(w.app);
  pump_until_idle(w);
  EXPECT_EQ(w.status_text(), "Script stopped");
  // The prefix "e," asked for a close, but a stopped script is not a clean finish.
  EXPECT_FALSE(w.app.dispatch->close_requested);
  EXPECT_TRUE(automation_status_label(*w.app.automation).empty());
}

}  // namespace
}  // namespace penwright::automation_ui
