// The automation command table and the operations behind it, on a window whose settings folder is
// a temporary folder: the records each command opens, the stored switches, storing and unloading
// macros, template insertion, UUIDs and the answers of the automation file picks.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <cstdlib>
#include <fstream>
#include <set>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/macro_commands.hpp"
#include "automation_ui/commands/macro_file_picks.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/store.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/macro_text.hpp"
#include "every_step_kind.hpp"
#include "automation_ui/windows/tests/window_test_support.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using automation::Macro;
using automation::testing::every_step_kind;
using commands::DispatchResult;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;
using testing::tool_named;
using Window = testing::SettingsWindow;

// A source that does not parse fails the test but does not stop it: the macro then has no steps,
// and later checks still run on it. The default source is a single step.
Macro macro(std::string name, std::string_view source = "copy") {
  auto steps = automation::parse_macro(source);
  EXPECT_TRUE(steps.has_value()) << source;
  return Macro{std::move(name), steps.value_or(automation::MacroSteps{}), std::nullopt, automation::OnFindFailure::stop};
}

// The error of a failed insertion, empty on success.
std::string failure(const std::expected<void, std::string>& result) { return result ? std::string() : result.error(); }

// Keeps the list order, since the tests check where a macro lands as well as whether it is there.
std::vector<std::string> names(const std::vector<Macro>& macros) {
  std::vector<std::string> out;
  for (const Macro& m : macros) out.push_back(m.name);
  return out;
}

// The automation files are loaded lazily, by the first command that belongs to this handler. An
// unknown id must be turned away before that load, so files_loaded has to be checked before the
// UUID command runs.
TEST(MacroCommands, OtherIdsAreNotMineAndLoadNothing) {
  commands::testing::TestWindow w;
  EXPECT_EQ(handle_macro_command(w.app, w.ui, brisa::keymap::make_command_call("help.about")), DispatchResult::NotMine);
  EXPECT_FALSE(w.app.automation->files_loaded);
  // Ids are compared with their case, so this is not tools.macro.record.
  EXPECT_EQ(handle_macro_command(w.app, w.ui, brisa::keymap::make_command_call("Tools.Macro.Record")),
            DispatchResult::NotMine);
  EXPECT_EQ(handle_macro_command(w.app, w.ui, brisa::keymap::make_command_call("tools.uuid-generator")),
            DispatchResult::Done);
  EXPECT_TRUE(w.app.automation->files_loaded);
}

TEST(MacroCommands, EachSwitchFlipsAndIsStoredAtOnce) {
  using automation::Stored;
  // Pointers to members let one loop read the same switch both in memory and in the stored file.
  const std::pair<const char*, bool Stored::*> cases[] = {
      {"tools.macro.show-post-macro-record-options", &Stored::show_post_record},
      {"tools.macro.warn-on-exit-if-macro-not-saved", &Stored::warn_unsaved},
      {"tools.scripting.script-list", &Stored::script_list},
      {"view.toolbars-windows.script-list", &Stored::script_list},
      {"view.toolbars-windows.macro-list", &Stored::macro_list},
      {"view.toolbars-windows.template-list", &Stored::template_list},
      {"view.toolbars-windows.toolbars.macros", &Stored::tb_macros},
      {"view.toolbars-windows.toolbars.scripting", &Stored::tb_scripting},
      {"view.toolbars-windows.toolbars.tools", &Stored::tb_tools},
      {"view.toolbars-windows.toolbars.user-tools", &Stored::tb_user_tools},
  };
  for (const auto& [id, field] : cases) {
    // A new window for each case, so no switch carries over from the case before. The starting
    // value is read and not assumed, because some switches start on and others off.
    Window f;
    const bool before = f.a().stored.*field;
    EXPECT_EQ(f.w.run(id), DispatchResult::Done) << id;
    EXPECT_EQ(f.a().stored.*field, !before) << id;
    // Stops here if the file was not written or cannot be read, since the next line dereferences
    // the result.
    ASSERT_TRUE(f.stored_file()) << id;
    EXPECT_EQ((*f.stored_file()).*field, !before) << id;
    // The second run must bring the old value back, which tells a flip from a command that merely
    // sets the switch.
    EXPECT_EQ(f.w.run(id), DispatchResult::Done) << id;
    EXPECT_EQ((*f.stored_file()).*field, before) << id;
  }
  // The two script-list commands share one switch.
  Window f;
  // The switch starts off, so two flips through the two ids go on and off again. With a switch for
  // each id it would end up on.
  f.w.run("tools.scripting.script-list");
  f.w.run("view.toolbars-windows.script-list");
  EXPECT_FALSE(f.a().stored.script_list);
}

TEST(MacroCommands, WindowCommandsPutAFreshRecordInPlace) {
  Window f;
  f.w.open_text("0x1F rest");
  // The selection 0 to 4 is "0x1F", which the number converter must take over below.
  editor::set_selection(f.w.view(), 0, 4);
  AutomationState& a = f.a();
  // Macro 1 and Macro 3 are taken, so the proposed name for a new recording is the lowest free
  // one, Macro 2.
  a.macros = {macro("Macro 1"), macro("Macro 3"), macro("Last")};
  // Names no loaded macro, so the dialogs that start from the last macro must fall back to the
  // first one, Macro 1.
  a.stored.last_macro = "deleted since";
  a.stored.load_hook = "Macro 3";
  a.stored.tools.tools = {tool_named("t")};
  // Slot 4 is the one filled here, and the template window must open with it selected.
  a.templates[4] = automation::Template{"four", {}, "x"};

  // An old record with each field set, to show that the command replaces the whole record and
  // leaves no binding or flag behind.
  a.record_dialog = RecordMacroDialog{"old", "Ctrl+1", true};
  EXPECT_EQ(f.w.run("tools.macro.record"), DispatchResult::Done);
  EXPECT_EQ(a.record_dialog, (RecordMacroDialog{"Macro 2", "", false}));
  f.w.run("tools.macro.play-any-multiple-times");
  EXPECT_EQ(a.play_dialog, (PlayMacroDialog{"Macro 1", 1, false}));
  f.w.run("tools.macro.edit-macro");
  ASSERT_TRUE(a.edit_dialog);
  EXPECT_EQ(a.edit_dialog->target, "Macro 1");
  EXPECT_EQ(a.edit_dialog->text, automation::format_macro(a.macros[0].steps));
  f.w.run("tools.macro.set-macro-for-file-load-save");
  // The load hook names a macro that is still loaded and is shown; no save hook is set, so that
  // side is empty.
  EXPECT_EQ(a.hooks_window, (HookDialog{"Macro 3", std::nullopt}));
  f.w.run("tools.macro.delete-macro-modify-properties");
  EXPECT_EQ(a.properties_window, (MacroPropertiesDialog{"Macro 1", "", std::nullopt, 0, false}));
  f.w.run("tools.macro.set-auto-load");
  EXPECT_TRUE(a.auto_load_prompt);
  f.w.run("tools.scripting.scripts");
  EXPECT_EQ(a.scripts_window, ScriptsDialog{});
  f.w.run("tools.tool-configuration");
  // The window gets its own copy of the stored tools to work on.
  EXPECT_EQ(a.tool_config_window, (ToolConfigurationDialog{0, a.stored.tools.tools, false, std::nullopt}));
  // No project is open: the project's tools are disabled and the open window stays.
  EXPECT_EQ(f.w.run("tools.project-tool-configuration"), DispatchResult::Refused);
  EXPECT_EQ(a.tool_config_window, (ToolConfigurationDialog{0, a.stored.tools.tools, false, std::nullopt}));
  f.w.run("edit.insert-template.modify-templates");
  ASSERT_TRUE(a.templates_window);
  EXPECT_EQ(a.templates_window->selected, 4u);
  EXPECT_EQ(a.templates_window->slots, a.templates);
  f.w.run("tools.number-converter");
  EXPECT_EQ(a.number_converter, (NumberConverterDialog{"0x1F", 10}));
  // The index is the text "4" and not a number, so it does not pick slot 4: the choice window
  // opens and the document keeps its text, without the "x" of that template.
  f.w.run("edit.insert-template.named-templates", R"({"index": "4"})");
  EXPECT_EQ(a.insert_template_window, InsertTemplateDialog{});
  EXPECT_EQ(f.w.text(), "0x1F rest");

  // Two UUID windows in a row show different UUIDs.
  f.w.run("tools.uuid-generator");
  // Copied out because the next run replaces the window's record.
  const std::string first = a.uuid_window->uuid;
  f.w.run("tools.uuid-generator");
  EXPECT_NE(a.uuid_window->uuid, first);
}

// File dialogs are queued and not answered here, so the queue length tells whether a command went
// to its dialog or stopped at the prompt.
TEST(MacroCommands, FileCommandsQueueTheirDialogOrThePrompt) {
  Window f;
  AutomationState& a = f.a();
  // Unsaved changes but nothing loaded: the dialog directly.
  a.stored.macros_dirty = true;
  EXPECT_EQ(f.w.run("tools.macro.load"), DispatchResult::Done);
  EXPECT_EQ(f.w.app.dialog_queue->queued(), 1u);
  EXPECT_FALSE(a.unsaved_macros_prompt);
  // Unsaved changes: Unload All asks first.
  a.macros = {macro("m")};
  f.w.run("tools.macro.unload-all");
  EXPECT_EQ(a.unsaved_macros_prompt, UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeUnload});
  // The prompt's purpose is replaced by that of the later command, and no dialog is queued while
  // the prompt waits for its answer.
  f.w.run("tools.macro.load");
  EXPECT_EQ(a.unsaved_macros_prompt, UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeLoad});
  f.w.run("tools.macro.save-all");
  f.w.run("tools.macro.load-and-append-to-existing");
  // Saving and appending lose no macros, so they queue their dialogs in spite of the unsaved
  // changes: one from the first load plus these two makes three.
  EXPECT_EQ(f.w.app.dialog_queue->queued(), 3u);
  // Without unsaved changes Unload All unloads, keeps the hooks and rewrites the working copy.
  a.stored.macros_dirty = false;
  // Both names point at the macro about to go. The hook must survive, so that it works again once
  // a macro of that name is loaded, while last_macro is cleared.
  a.stored.save_hook = "m";
  a.stored.last_macro = "m";
  f.w.run("tools.macro.unload-all");
  EXPECT_TRUE(a.macros.empty());
  EXPECT_EQ(a.stored.last_macro, std::nullopt);
  EXPECT_EQ(a.stored.save_hook, "m");
  EXPECT_EQ(f.status(), "Unloaded all macros");
  // The working copy is not removed but rewritten as a valid collection with no macros in it.
  EXPECT_EQ(read_text(f.dir / "macros.json"), automation::write_macro_collection({}));
}

TEST(MacroCommands, QuickRecordStopRecordingAndPlayAgain) {
  Window f;
  const std::uint64_t id = f.w.open_text("");
  AutomationState& a = f.a();
  // Calls the handler directly, so the refusals below are its own answers.
  const auto run = [&](const char* command) {
    return handle_macro_command(f.w.app, f.w.ui, brisa::keymap::make_command_call(command));
  };
  // Disabled ids are refused without a word: nothing to stop, nothing to play again.
  const std::string before = f.status();
  EXPECT_EQ(run("tools.macro.stop-recording"), DispatchResult::Refused);
  EXPECT_EQ(run("tools.macro.play-again"), DispatchResult::Refused);
  EXPECT_EQ(f.status(), before);

  // With this switch off, stopping stores the macro at once; with it on, stopping opens the dialog
  // instead. Both ways are tried below.
  a.stored.show_post_record = false;
  EXPECT_EQ(run("tools.macro.quick-record"), DispatchResult::Done);
  ASSERT_TRUE(a.recording);
  EXPECT_EQ(a.recording->name, "Quick Macro");
  // The steps are put in by hand; they type "q", which the playback at the end looks for.
  a.recording->steps = automation::parse_macro("\"q\"").value();
  EXPECT_EQ(run("tools.macro.stop-recording"), DispatchResult::Done);
  EXPECT_FALSE(a.recording);
  EXPECT_EQ(names(a.macros), std::vector<std::string>{"Quick Macro"});

  // This second recording has no steps and stays in the dialog. It has the same name as the stored
  // macro, which must not be replaced before the dialog is answered.
  a.stored.show_post_record = true;
  EXPECT_EQ(run("tools.macro.quick-record"), DispatchResult::Done);
  EXPECT_EQ(run("tools.macro.stop-recording"), DispatchResult::Done);
  ASSERT_TRUE(a.recorded_dialog);
  EXPECT_EQ(a.recorded_dialog->name, "Quick Macro");
  EXPECT_EQ(names(a.macros), std::vector<std::string>{"Quick Macro"});

  EXPECT_EQ(run("tools.macro.play-again"), DispatchResult::Done);
  // The run moves on only as its worker's messages are served, once per loop turn. The limit makes
  // a stuck run fail the next check instead of hanging the test.
  for (int frame = 0; frame < 2000 && a.macro_run; ++frame) serve_worker_messages(f.w.app, f.w.ui);
  ASSERT_FALSE(a.macro_run);
  // The text is "q", so the stored macro was played and not the empty one waiting in the dialog.
  EXPECT_EQ(f.w.app.documents->at(id).document.text.to_string(), "q");
}

// The choice of First or Last counts only when last_macro names no loaded macro: "gone" gives A or
// C, while B is returned although Last was asked for.
TEST(MacroOps, DefaultNameFallsBackWhenTheLastMacroIsGone) {
  AutomationState a;
  EXPECT_EQ(default_macro_name(a, MacroChoice::First), std::nullopt);
  EXPECT_EQ(new_macro_name(a.macros), "Macro 1");
  a.macros = {macro("A"), macro("B"), macro("C")};
  a.stored.last_macro = "gone";
  EXPECT_EQ(default_macro_name(a, MacroChoice::First), "A");
  EXPECT_EQ(default_macro_name(a, MacroChoice::Last), "C");
  a.stored.last_macro = "B";
  EXPECT_EQ(default_macro_name(a, MacroChoice::Last), "B");
  // A target that is not in the list opens the dialog for a new macro and is not an error.
  EXPECT_EQ(edit_dialog_for(a.macros, "gone").name, "New Macro");
}

TEST(MacroOps, StoreMacroReplacesInPlaceAndRenamesTheHooks) {
  Window f;
  AutomationState& a = f.a();
  a.macros = {macro("A"), macro("X"), macro("B"), macro("Y")};
  a.stored.load_hook = "B";
  a.stored.save_hook = "Y";
  // The last argument names the macro being replaced. A takes the place of B and the older A is
  // dropped, so A, X, B, Y becomes X, A, Y. The load hook that named B follows to A.
  store_macro(f.w.app, macro("A", "copy\npaste\n"), "B");
  EXPECT_EQ(names(a.macros), (std::vector<std::string>{"X", "A", "Y"}));
  // Two steps show that the remaining A is the new one; the older A had a single step.
  EXPECT_EQ(a.macros[1].steps.size(), 2u);
  EXPECT_EQ(a.stored.load_hook, "A");
  EXPECT_EQ(a.stored.save_hook, "Y");
  EXPECT_EQ(a.stored.last_macro, "A");
  // The macros stay marked as changed although the working copy is written at once. Saving them to
  // a file of the user's choice is what clears the mark.
  EXPECT_TRUE(a.stored.macros_dirty);
  EXPECT_EQ(f.status(), "Macro A saved (2 steps)");
  EXPECT_EQ(read_text(f.dir / "macros.json"), automation::write_macro_collection(a.macros));
  // A new name goes to the end; its own name replaces its namesake in place.
  store_macro(f.w.app, macro("Z"));
  store_macro(f.w.app, macro("X", "paste"));
  EXPECT_EQ(names(a.macros), (std::vector<std::string>{"X", "A", "Y", "Z"}));
  EXPECT_EQ(a.macros[0].steps, macro("X", "paste").steps);
}

TEST(MacroOps, InsertTemplateIntoTheActivePanesPrimarySelection) {
  Window f;
  AutomationState& a = f.a();
  f.w.open_text("aa bb cc");
  // The first template has no caret mark, so the caret goes after its text. In the second, "^"
  // marks the caret's place and is not inserted.
  a.templates[1] = automation::Template{"t", {}, "one\ntwo"};
  a.templates[2] = automation::Template{"c", {}, "one\n^two"};
  // Three carets: only the primary selection is replaced.
  editor::set_selections(f.w.view(), {{0, 0}, {3, 5}, {6, 6}});
  // Selection 1 covers 3 to 5, which is "bb".
  f.w.view().primary = 1;
  ASSERT_TRUE(insert_template(f.w.app, 1));
  EXPECT_EQ(f.w.text(), "aa one\ntwo cc");
  // The inserted text is 7 bytes long and starts at 3, so the caret ends at 10. The two other
  // carets are gone.
  EXPECT_EQ(f.w.view().selections, (std::vector<doc::Selection>{{10, 10}}));

  // A CRLF document gets CR LF between the lines and the caret after it.
  f.w.open_text("");
  f.w.document().line_ending = doc::LineEnding::Crlf;
  ASSERT_TRUE(insert_template(f.w.app, 2));
  EXPECT_EQ(f.w.text(), "one\r\ntwo");
  // "one" and the two line-end bytes put the caret at 5; counting a single line-end byte would
  // give 4, between CR and LF.
  EXPECT_EQ(f.w.view().selections, (std::vector<doc::Selection>{{5, 5}}));

  // A slot that was not filled and a number as high as 999 give the same message, and neither
  // touches the text.
  EXPECT_EQ(failure(insert_template(f.w.app, 3)), "Template 3 is empty");
  EXPECT_EQ(failure(insert_template(f.w.app, 999)), "Template 999 is empty");
  f.w.document().read_only = true;
  EXPECT_EQ(failure(insert_template(f.w.app, 1)), "The document is read-only");
  EXPECT_EQ(f.w.text(), "one\r\ntwo");
  // Comes last, since the window has no document to work on afterwards.
  f.w.app.tabs->clear();
  EXPECT_EQ(failure(insert_template(f.w.app, 1)), "No document is open");
}

// The index 7 is a proper number, so no choice window opens. The failed insertion refuses the
// command and its text goes to the status bar as a problem.
TEST(MacroOps, NamedTemplateCommandShowsItsFailure) {
  Window f;
  f.w.open_text("x");
  EXPECT_EQ(f.w.run("edit.insert-template.named-templates", R"({"index": 7})"), DispatchResult::Refused);
  EXPECT_EQ(f.status(), "Template 7 is empty");
  EXPECT_EQ(f.w.app.status->kind, app::StatusKind::Problem);
  EXPECT_FALSE(f.a().insert_template_window);
}

TEST(MacroOps, UuidsAreDistinctVersionFourTextsThatPythonAccepts) {
  TempDir dir;
  std::set<std::string> seen;
  {
    // The stream lives in its own block, so the file is flushed and closed before Python reads it.
    std::ofstream out(dir / "uuids.txt");
    for (int i = 0; i < 10000; ++i) {
      auto uuid = new_uuid();
      ASSERT_TRUE(uuid);
      ASSERT_EQ(uuid->size(), 36u);
      // The version digit follows 8 digits, a hyphen, 4 digits and another hyphen, which puts it
      // at index 14.
      EXPECT_EQ((*uuid)[14], '4');
      // The set drops duplicates, so its size equals the number of rounds only if all the UUIDs
      // differ.
      seen.insert(*uuid);
      out << *uuid << '\n';
    }
  }
  EXPECT_EQ(seen.size(), 10000u);
  // Python's UUID constructor also takes other spellings, such as capitals or braces. Comparing
  // str(u) with the line demands the lower-case form with hyphens.
  const std::string check =
      "import sys, uuid\n"
      "for line in open(sys.argv[1]):\n"
      "    t = line.strip(); u = uuid.UUID(t)\n"
      "    assert u.version == 4 and u.variant == uuid.RFC_4122 and str(u) == t, t\n";
  write_text(dir / "check.py", check);
  const std::string command = "python3 " + (dir / "check.py").string() + " " + (dir / "uuids.txt").string();
  // A failed assertion ends Python with a nonzero status. So does a missing python3, which makes
  // it a requirement of this test.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(MacroFilePicks, LoadAppendSaveAndAutoLoad) {
  Window f;
  AutomationState& a = f.a();
  write_text(f.dir / "three.json", automation::write_macro_collection({macro("A"), macro("B"), macro("C")}));
  write_text(f.dir / "two.json", automation::write_macro_collection({macro("A"), macro("B")}));
  write_text(f.dir / "bad.json", "not json");
  write_text(f.dir / "empty.json", "");
  a.stored.macros_dirty = true;
  // Two files are picked but a load takes the first: three macros arrive and none from two.json.
  // The load also clears the mark for unsaved changes and makes three.json the current macro file.
  apply_macro_file_pick(f.w.app, FilePickKind::LoadMacros, {f.dir / "three.json", f.dir / "two.json"});
  EXPECT_EQ(names(a.macros), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(f.status(), "Loaded 3 macros from " + (f.dir / "three.json").string());
  EXPECT_FALSE(a.stored.macros_dirty);
  EXPECT_EQ(a.stored.macro_file, f.dir / "three.json");
  EXPECT_EQ(read_text(f.dir / "macros.json"), read_text(f.dir / "three.json"));

  // A file that does not parse must leave the loaded macros as they were.
  apply_macro_file_pick(f.w.app, FilePickKind::LoadMacros, {f.dir / "bad.json"});
  EXPECT_TRUE(f.status().starts_with("Could not load " + (f.dir / "bad.json").string() + ": ")) << f.status();
  EXPECT_EQ(a.macros.size(), 3u);

  // Leaves A and B, so both macros of two.json collide and get a number; the loaded ones keep
  // their names.
  a.macros.pop_back();
  apply_macro_file_pick(f.w.app, FilePickKind::AppendMacros, {f.dir / "two.json"});
  EXPECT_EQ(names(a.macros), (std::vector<std::string>{"A", "B", "A (2)", "B (2)"}));
  EXPECT_EQ(f.status(), "Added 2 macros; renamed A → A (2), B → B (2)");
  // Appending makes the list differ from the current macro file, so the macros count as changed
  // and three.json stays the current file.
  EXPECT_TRUE(a.stored.macros_dirty);
  EXPECT_EQ(a.stored.macro_file, f.dir / "three.json");

  apply_macro_file_pick(f.w.app, FilePickKind::SaveAllMacros, {f.dir / "saved.json"});
  EXPECT_EQ(f.status(), "Saved 4 macros to " + (f.dir / "saved.json").string());
  // If the file cannot be read, the comparison is with an empty list and fails.
  EXPECT_EQ(read_macro_collection_file(f.dir / "saved.json").value_or(std::vector<Macro>{}), a.macros);
  EXPECT_EQ(a.stored.macro_file, f.dir / "saved.json");
  EXPECT_FALSE(a.stored.macros_dirty);
  // The folder does not exist, so the write fails, and the current macro file must not move to a
  // path that was never written.
  apply_macro_file_pick(f.w.app, FilePickKind::SaveAllMacros, {f.dir / "no such folder" / "x.json"});
  EXPECT_TRUE(f.status().starts_with("Could not save ")) << f.status();
  EXPECT_EQ(a.stored.macro_file, f.dir / "saved.json");

  // An empty file does not pass as a collection without macros, and the startup setting stays
  // unset.
  apply_macro_file_pick(f.w.app, FilePickKind::AutoLoadMacros, {f.dir / "empty.json"});
  EXPECT_TRUE(f.status().starts_with((f.dir / "empty.json").string() + " is not a macro collection: ")) << f.status();
  EXPECT_EQ(a.stored.auto_load, std::nullopt);
  apply_macro_file_pick(f.w.app, FilePickKind::AutoLoadMacros, {f.dir / "two.json"});
  EXPECT_EQ(f.status(), (f.dir / "two.json").string() + " loads at startup");
  EXPECT_EQ(f.stored_file()->auto_load, f.dir / "two.json");
  // Choosing the startup file checks it and stores its path but loads nothing now, so the four
  // macros stay.
  EXPECT_EQ(a.macros.size(), 4u);

  // A cancelled dialog changes nothing.
  const automation::Stored before = a.stored;
  apply_macro_file_pick(f.w.app, FilePickKind::LoadMacros, {});
  EXPECT_EQ(a.stored, before);
}

TEST(MacroFilePicks, SaveAllThenLoadKeepsEveryStepKindInTheFileLayout) {
  Window f;
  AutomationState& a = f.a();
  Macro bound = macro("bound ✓", every_step_kind);
  // The binding and the continue setting are given to the first macro alone. The second then shows
  // that a missing binding leaves its key out of the file.
  bound.binding = "Ctrl+Alt+1";
  bound.on_find_failure = automation::OnFindFailure::continue_macro;
  a.macros = {bound, macro("plain", every_step_kind)};
  // Guards against a source that did not parse: macro() would return no steps, and two empty lists
  // would compare equal further down.
  ASSERT_GT(a.macros[0].steps.size(), 30u);
  apply_macro_file_pick(f.w.app, FilePickKind::SaveAllMacros, {f.dir / "all.json"});
  write_text(f.dir / "source.txt", automation::format_macro(a.macros[0].steps));
  const std::string check =
      "import json, sys\n"
      "doc = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: p)\n"
      "source = open(sys.argv[2], encoding='utf-8').read()\n"
      "assert doc[:2] == [('format', 'penwright-macros'), ('version', 1)] and doc[2][0] == 'macros', doc[:2]\n"
      "assert doc[2][1] == [[('name', 'bound \\u2713'), ('binding', 'Ctrl+Alt+1'), ('on_find_failure', 'continue'),\n"
      "                     ('source', source)],\n"
      "                    [('name', 'plain'), ('on_find_failure', 'stop'), ('source', source)]], doc[2][1]\n";
  write_text(f.dir / "check.py", check);
  const std::string command = fmt::format("python3 '{}' '{}' '{}'", (f.dir / "check.py").string(),
                                          (f.dir / "all.json").string(), (f.dir / "source.txt").string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  // Taken before the list is cleared, as the loaded macros must equal these in each field.
  const std::vector<Macro> written = a.macros;
  a.macros.clear();
  apply_macro_file_pick(f.w.app, FilePickKind::LoadMacros, {f.dir / "all.json"});
  EXPECT_EQ(a.macros, written);
}

TEST(MacroFilePicks, ScriptsAreRegisteredOnceWithTheirLabels) {
  // The label is the file name without its last extension: "a.b.js" keeps "a.b". The dot that
  // begins ".profile" starts no extension, and ".." stays whole.
  const std::pair<const char*, const char*> labels[] = {
      {"/s/tidy.js", "tidy"}, {"/s/a.b.js", "a.b"}, {"/s/.profile", ".profile"}, {"/s/..", ".."}, {"/s/plain", "plain"}};
  for (const auto& [path, label] : labels) {
    Window f;
    apply_macro_file_pick(f.w.app, FilePickKind::AddScript, {path});
    ASSERT_EQ(f.a().stored.scripts.scripts.size(), 1u) << path;
    EXPECT_EQ(f.a().stored.scripts.scripts[0].label, label) << path;
  }
  Window f;
  apply_macro_file_pick(f.w.app, FilePickKind::AddScript, {"/s/one.js"});
  apply_macro_file_pick(f.w.app, FilePickKind::AddScript, {"/s/two.js"});
  // The second script is selected, so adding one.js again must do two things: add no duplicate and
  // move the selection to its entry at 0.
  f.a().scripts_window = ScriptsDialog{1};
  apply_macro_file_pick(f.w.app, FilePickKind::AddScript, {"/s/one.js"});
  EXPECT_EQ(f.a().stored.scripts.scripts.size(), 2u);
  EXPECT_EQ(f.a().scripts_window->selected, 0u);
  EXPECT_EQ(f.stored_file()->scripts, f.a().stored.scripts);
}

TEST(MacroFilePicks, ToolPathsGoToTheToolSelectedWhenTheAnswerArrives) {
  Window f;
  AutomationState& a = f.a();
  apply_macro_file_pick(f.w.app, FilePickKind::ToolProgram, {"/bin/dropped"});  // no window: dropped
  // Two blank tools with the second selected, so a path that went to the first would show.
  a.tool_config_window = ToolConfigurationDialog{1, {automation::ToolSpec{}, automation::ToolSpec{}}, false, std::nullopt};
  apply_macro_file_pick(f.w.app, FilePickKind::ToolProgram, {"/bin/prog"});
  apply_macro_file_pick(f.w.app, FilePickKind::ToolWorkingFolder, {"/work"});
  EXPECT_EQ(a.tool_config_window->tools[1].command, "/bin/prog");
  EXPECT_EQ(a.tool_config_window->tools[1].working_dir, "/work");
  EXPECT_EQ(a.tool_config_window->tools[0], automation::ToolSpec{});
  // Past the end of the two tools, as can happen when the list shrinks while a file dialog is
  // open. The answer is dropped.
  a.tool_config_window->selected = 5;
  apply_macro_file_pick(f.w.app, FilePickKind::ToolProgram, {"/bin/other"});
  EXPECT_EQ(a.tool_config_window->tools[1].command, "/bin/prog");
  // The answers change the window's own copy of the tools; the stored ones stay untouched.
  EXPECT_TRUE(a.stored.tools.tools.empty());
}

}  // namespace
}  // namespace penwright::automation_ui
