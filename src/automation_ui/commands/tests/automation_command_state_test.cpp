// The automation commands' state through the App's command context and command_state, and the
// status bar's automation items.
#include <gtest/gtest.h>

#include <map>

#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/command_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "commands/command_context.hpp"
#include "commands/status_bar.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "dispatch_test_app.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

using commands::testing::TestWindow;

// "e" enabled, "d" disabled; a trailing "+" or "-" is the check mark.
std::string shown(const commands::CommandState& s) {
  // A checked value of 2 means the command has no check mark, so an enabled command gives a bare
  // "e"; 1 gives "e+" and 0 gives "e-".
  return std::string(s.enabled ? "e" : "d") + (s.checked == 2 ? "" : s.checked == 1 ? "+" : "-");
}

// Builds a new context from the app on each call, so a test changes the app and calls again.
// adjust runs after the context is built and before the first id is looked up, for facts a test
// wants to set without touching the app.
std::map<std::string, std::string> states(const app::App& app,
                                          const std::function<void(commands::CommandContext&)>& adjust = {}) {
  // Declared ahead of the context and alive until the loop ends, because the context reaches its
  // document facts through a pointer.
  commands::DocumentFacts facts;
  commands::CommandContext context = commands::command_context(app, facts);
  if (adjust) adjust(context);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < automation_command_count; ++i) {
    const std::string id(automation_command_id(i));
    out[id] = shown(commands::command_state(context, id));
  }
  return out;
}

// Puts a run in place that no thread serves: the sender dies when this function returns and the
// run keeps just the receiving end. That is enough for code that asks whether a run exists and for
// the status bar, which shows the name "Tidy".
void install_workerless_run(app::App& app) {
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  app.automation->macro_run = MacroRun{std::move(receiver), "Tidy", 0, MacroRunKind::Normal, nullptr};
}

// Ids must match in full: the bare prefix "tools.macro" and an id with a trailing space both get
// the default state, like a command of another area.
TEST(AutomationCommandState, OtherIdsAreNotMine) {
  commands::CommandContext context;
  EXPECT_EQ(automation_command_state(context, "help.about"), AutomationCommandState{});
  EXPECT_EQ(automation_command_state(context, "tools.macro"), AutomationCommandState{});
  EXPECT_EQ(automation_command_state(context, "tools.macro.load "), AutomationCommandState{});
}

TEST(AutomationCommandState, Table) {
  // Each scenario lists the ids whose state differs from the idle window with a writable document
  // and two loaded macros.
  TestWindow w;
  w.app.automation->macros = {testing::named("a"), testing::named("b")};
  // Despite its name this reads the window anew at each call, so after a change below it returns
  // the changed states. The fixed reference is base, taken once the document is open.
  const auto idle = [&] { return states(w.app); };
  w.open_text("text");
  const auto base = idle();
  EXPECT_EQ(base.at("tools.macro.stop-recording"), "d");
  EXPECT_EQ(base.at("tools.shell.run-script-selection"), "d");  // a caret, nothing selected
  EXPECT_EQ(base.at("tools.project-tool-configuration"), "d");
  EXPECT_EQ(base.at("tools.macro.show-post-macro-record-options"), "e+");
  EXPECT_EQ(base.at("tools.macro.warn-on-exit-if-macro-not-saved"), "e+");
  EXPECT_EQ(base.at("view.toolbars-windows.toolbars.macros"), "e-");
  // Looks at the first letter alone, so a check mark does not matter here; the three ids left out
  // are the ones expected to be disabled above.
  for (const auto& [id, state] : base) {
    if (id != "tools.macro.stop-recording" && id != "tools.shell.run-script-selection" &&
        id != "tools.project-tool-configuration") {
      EXPECT_EQ(state[0], 'e') << id;
    }
  }

  // Keeps the new state of each id that differs from base. Because the whole result is compared, a
  // scenario fails on an unexpected change as well as on a missing one. Each scenario must
  // therefore undo its change before the next one starts.
  const auto diff = [&](const std::map<std::string, std::string>& now) {
    std::map<std::string, std::string> changed;
    for (const auto& [id, state] : now)
      if (base.at(id) != state) changed[id] = state;
    return changed;
  };

  // A second window without a document. One loaded macro is enough to keep the save, unload and
  // properties commands enabled, so the differences come from the absent document.
  TestWindow empty;
  empty.app.automation->macros = {testing::named("a")};
  EXPECT_EQ(diff(states(empty.app)), (std::map<std::string, std::string>{
                                         {"tools.macro.play-again", "d"},
                                         {"tools.macro.play-any-multiple-times", "d"},
                                         {"tools.shell.run-script", "d"},
                                         {"tools.run-active-script", "d"},
                                         {"edit.insert-template.named-templates", "d"},
                                     }));

  // A recording blocks whatever would replace the macro list, start another recording or play.
  // Saving, editing and deleting macros stay enabled, and stop-recording is the one id that
  // becomes enabled.
  w.app.automation->recording = testing::recording("r");
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{
                              {"tools.macro.load", "d"},
                              {"tools.macro.load-and-append-to-existing", "d"},
                              {"tools.macro.quick-record", "d"},
                              {"tools.macro.record", "d"},
                              {"tools.macro.unload-all", "d"},
                              {"tools.macro.play-again", "d"},
                              {"tools.macro.play-any-multiple-times", "d"},
                              {"tools.macro.stop-recording", "e"},
                          }));
  w.app.automation->recording.reset();

  // A run blocks more than a recording does: save-all, edit-macro and the properties command go
  // too. stop-recording is absent from the list because it stays disabled, as in base.
  install_workerless_run(w.app);
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{
                              {"tools.macro.load", "d"},
                              {"tools.macro.load-and-append-to-existing", "d"},
                              {"tools.macro.quick-record", "d"},
                              {"tools.macro.record", "d"},
                              {"tools.macro.unload-all", "d"},
                              {"tools.macro.play-again", "d"},
                              {"tools.macro.play-any-multiple-times", "d"},
                              {"tools.macro.save-all", "d"},
                              {"tools.macro.edit-macro", "d"},
                              {"tools.macro.delete-macro-modify-properties", "d"},
                          }));
  w.app.automation->macro_run.reset();

  // With no macros, load, record and edit-macro stay enabled, since none of them needs a macro
  // that already exists.
  w.app.automation->macros.clear();
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{
                              {"tools.macro.save-all", "d"},
                              {"tools.macro.unload-all", "d"},
                              {"tools.macro.delete-macro-modify-properties", "d"},
                              {"tools.macro.play-again", "d"},
                              {"tools.macro.play-any-multiple-times", "d"},
                          }));
  w.app.automation->macros = {testing::named("a"), testing::named("b")};

  // The script poll blocks run-active-script alone; tools.shell.run-script stays enabled.
  w.app.automation->in_script_poll = true;
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{{"tools.run-active-script", "d"}}));
  w.app.automation->in_script_poll = false;

  w.document().read_only = true;
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{{"edit.insert-template.named-templates", "d"}}));
  w.document().read_only = false;
  // Hex facts are set on the context and not on the document, so there is nothing to restore
  // afterwards. Template insertion is refused for them just as for a read-only document.
  EXPECT_EQ(diff(states(w.app, [](commands::CommandContext& c) {
              const_cast<commands::DocumentFacts*>(c.active_document)->hex = commands::HexFacts{};
            })),
            (std::map<std::string, std::string>{{"edit.insert-template.named-templates", "d"}}));

  // The range 0 to 2 covers "te" of "text". The later 1 to 1 is an empty selection again, which
  // brings the command back to its base state.
  w.view().selections = {doc::Selection{0, 2}};
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{{"tools.shell.run-script-selection", "e"}}));
  w.view().selections = {doc::Selection{1, 1}};

  // Turns each switch away from its base value. Nine fields change ten ids, because script_list
  // drives both script-list commands; the "e" stays, as a switch changes the mark and not the
  // enabled state.
  automation::Stored& s = w.app.automation->stored;
  s.show_post_record = s.warn_unsaved = false;
  s.script_list = s.macro_list = s.template_list = true;
  s.tb_macros = s.tb_scripting = s.tb_tools = s.tb_user_tools = true;
  EXPECT_EQ(diff(idle()), (std::map<std::string, std::string>{
                              {"tools.macro.show-post-macro-record-options", "e-"},
                              {"tools.macro.warn-on-exit-if-macro-not-saved", "e-"},
                              {"tools.scripting.script-list", "e+"},
                              {"view.toolbars-windows.script-list", "e+"},
                              {"view.toolbars-windows.macro-list", "e+"},
                              {"view.toolbars-windows.template-list", "e+"},
                              {"view.toolbars-windows.toolbars.macros", "e+"},
                              {"view.toolbars-windows.toolbars.scripting", "e+"},
                              {"view.toolbars-windows.toolbars.tools", "e+"},
                              {"view.toolbars-windows.toolbars.user-tools", "e+"},
                          }));
}

TEST(AutomationStatusBar, RecordingIsAWarningAndPlayingPlainText) {
  TestWindow w;
  const auto last = [&] { return commands::status_bar_items(w.app); };
  // The automation items are looked for after this many others, so the test does not depend on
  // what the status bar shows for the window itself.
  const std::size_t plain = last().size();
  // The source "\"a\"" parses to one step, which is where the 1 in "(1 steps)" comes from.
  // Recording and run are set directly, since the command states do not let a macro be played
  // during a recording.
  w.app.automation->recording = testing::recording("Rec", automation::parse_macro("\"a\"").value());
  install_workerless_run(w.app);
  const auto items = last();
  ASSERT_EQ(items.size(), plain + 2);
  // The recording comes before the run when both are present.
  EXPECT_EQ(items[plain], (commands::StatusItem{"\u25cf Recording Rec (1 steps)", commands::ItemColour::Warning}));
  EXPECT_EQ(items[plain + 1], (commands::StatusItem{"Playing Tidy", commands::ItemColour::Text}));
}

}  // namespace
}  // namespace penwright::automation_ui
