// What the automation windows' buttons do to the App: inserts and copies of the converter and the
// UUID Generator, the properties' Apply and Delete Macro, the tool, script and template saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/store.hpp"
#include "automation_ui/windows/window_effects.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "doc/history.hpp"
#include "editor/typing.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/tools.hpp"
#include "window_test_support.hpp"
#include "workspace/testing/open_project_for_test.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;

automation::Macro macro(std::string name, std::optional<std::string> binding = std::nullopt) {
  automation::Macro m;
  m.name = std::move(name);
  m.binding = std::move(binding);
  return m;
}

// Joins the names in list order, so one comparison covers which macros are there, how many and in
// what order.
std::string names(const std::vector<automation::Macro>& macros) {
  std::string out;
  for (const auto& m : macros) out += (out.empty() ? "" : ",") + m.name;
  return out;
}

using Window = testing::SettingsWindow;

// The conditions are broken one at a time, and read_only is put back before the hex view is set,
// so each refusal has a single cause.
TEST(CanInsert, OnlyIntoAWritableDocumentShownAsText) {
  Window f;
  EXPECT_FALSE(can_insert(f.w.app));  // no tab
  f.w.open_text("abc");
  EXPECT_TRUE(can_insert(f.w.app));
  f.w.document().read_only = true;
  EXPECT_FALSE(can_insert(f.w.app));
  f.w.document().read_only = false;
  app::active_document_view(f.w.app)->entry.hex_view = hex::new_hex_view({'a', 'b', 'c'});
  EXPECT_FALSE(can_insert(f.w.app));
  // The converter's Insert into the hex view's document: the bytes a hex save writes stay as they were.
  apply_number_request(f.w.app, f.w.ui, {NumberRequestKind::InsertRow, "377"});
  // The request checks the view itself, so a caller that skips can_insert still cannot put "377"
  // into the text.
  EXPECT_EQ(f.w.text(), "abc");
}

TEST(NumberRequests, CopyGoesToTheSystemClipboardAndInsertIsNeverAnOverwrite) {
  Window f;
  f.w.open_text("abcd");
  f.w.app.clipboards->active = 3;  // a register is active: Copy still writes the system clipboard
  apply_number_request(f.w.app, f.w.ui, {NumberRequestKind::CopyRow, "377"});
  EXPECT_EQ(*f.w.system_clipboard, "377");
  // The app keeps its own copy of the system clipboard text, and it has to follow the real one.
  EXPECT_EQ(f.w.app.system_clipboard_text, "377");
  EXPECT_EQ(f.w.app.clipboards->registers[2], "");
  EXPECT_EQ(f.status(), "");

  editor::set_selection(f.w.view(), 1, 1);
  // Typing is the transaction kind used here so that the following insertion has a typing step it
  // could wrongly join. The text is now "axbcd" with the caret after the x.
  editor::insert_text_at_carets(f.w.document(), f.w.view(), "x", doc::TransactionKind::Typing);
  // With overwrite obeyed, "FF" would replace "bc" and leave "axFFd"; the expected "axFFbcd" shows
  // that the mode is ignored.
  f.w.view().overwrite = true;
  apply_number_request(f.w.app, f.w.ui, {NumberRequestKind::InsertRow, "FF"});
  EXPECT_EQ(f.w.text(), "axFFbcd");
  ASSERT_TRUE(doc::undo(f.w.document()));  // the insertion is its own step, not merged into the typing
  EXPECT_EQ(f.w.text(), "axbcd");
}

// Follows one dialog through its life: upper case is applied when the text is shown, Insert uses
// the UUID up, Copy keeps it, and a failed renewal leaves nothing to insert or copy until Generate
// succeeds.
TEST(UuidRequests, InsertCopyUpperCaseAndAFailedUuid) {
  Window f;
  f.w.open_text("\n");
  // Two carets, one on each side of the newline, so the insertion has to reach both.
  f.w.view().selections = {doc::Selection{0, 0}, doc::Selection{1, 1}};
  UuidDialog d{*new_uuid()};
  const std::string first = d.uuid;
  set_uuid_upper(f.w.app, true);
  EXPECT_TRUE(f.stored_on_disk().uuid_upper);
  std::string upper = first;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(uuid_shown_text(d, true), upper);
  EXPECT_EQ(d.uuid, first);  // the stored UUID stays lower case

  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::InsertUuid);
  // Both carets get the same UUID, not one each.
  EXPECT_EQ(f.w.text(), upper + "\n" + upper);
  // An insertion renews the dialog's UUID, so pressing Insert again does not put the same one into
  // the document twice.
  EXPECT_NE(d.uuid, first);
  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::CopyUuid);
  const std::string copied = *f.w.system_clipboard;
  // A copy does not renew it: the second copy has to equal the first and still match what the
  // dialog shows.
  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::CopyUuid);
  EXPECT_EQ(*f.w.system_clipboard, copied);
  EXPECT_EQ(copied, uuid_shown_text(d, true));
  EXPECT_EQ(f.status(), "Copied the UUID");

  // The result of making a UUID is passed in, so the failure can be played through without making
  // the generator fail.
  renew_uuid(f.w.app, d, std::unexpected(std::string("Could not make a UUID: no entropy")));
  EXPECT_EQ(d.uuid, "");
  EXPECT_EQ(f.status(), "Could not make a UUID: no entropy");
  // The text and a marker on the clipboard are set up first, so that a request acting on the empty
  // UUID would show as a change in one of them.
  const std::string before = f.w.text();
  *f.w.system_clipboard = "kept";
  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::InsertUuid);
  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::CopyUuid);
  EXPECT_EQ(f.w.text(), before);  // the previous UUID is not inserted again
  EXPECT_EQ(*f.w.system_clipboard, "kept");
  // Generate works from the failed state too. The length is 32 hex digits and 4 hyphens.
  apply_uuid_request(f.w.app, f.w.ui, d, UuidRequest::GenerateUuid);
  EXPECT_EQ(d.uuid.size(), 36u);
}

// The stored hooks and the last macro refer to macros by name, so a rename has to carry them along
// or they would point at nothing.
TEST(MacroProperties, ApplyRenamesWhatNamedTheMacroAndRefusesAClash) {
  Window f;
  AutomationState& a = f.a();
  a.macros = {macro("one"), macro("Two"), macro("three")};
  // Two of the three references name the macro about to be renamed; load_hook names another one
  // and must come through unchanged.
  a.stored.save_hook = "Two";
  a.stored.load_hook = "one";
  a.stored.last_macro = "Two";
  MacroPropertiesDialog d;
  load_macro_properties(a.macros, d, 1);

  d.name = "one";
  apply_macro_properties(f.w.app, d);
  EXPECT_EQ(d.error, "Another macro is named one");
  // A refused Apply changes nothing in the list, and the reason goes to the dialog's error field.
  EXPECT_EQ(names(a.macros), "one,Two,three");
  d.name = "ONE";  // names are compared exactly
  d.binding = "  Ctrl+Alt+2 ";
  d.continue_on_failure = true;
  apply_macro_properties(f.w.app, d);
  // A successful Apply also clears the error left by the refused one.
  EXPECT_EQ(d.error, std::nullopt);
  EXPECT_EQ(names(a.macros), "one,ONE,three");
  EXPECT_EQ(a.macros[1].binding, "Ctrl+Alt+2");
  EXPECT_EQ(a.macros[1].on_find_failure, automation::OnFindFailure::continue_macro);
  // Read back from disk, since the renamed references must be saved and not just changed in
  // memory.
  const automation::Stored disk = f.stored_on_disk();
  EXPECT_EQ(disk.save_hook, "ONE");
  EXPECT_EQ(disk.last_macro, "ONE");
  EXPECT_EQ(disk.load_hook, "one");
  EXPECT_TRUE(disk.macros_dirty);
  // The macros are saved in a file of their own, apart from the stored state that holds the hooks.
  EXPECT_EQ(names(*automation::read_macro_collection(read_text(f.dir / "macros.json"))), "one,ONE,three");

  d.name = "  ONE  ";  // its own name, trimmed, is no clash
  // A binding of blanks counts as no binding, so the field becomes nullopt and not an empty
  // string.
  d.binding = " ";
  apply_macro_properties(f.w.app, d);
  EXPECT_EQ(d.error, std::nullopt);
  EXPECT_EQ(a.macros[1].binding, std::nullopt);
}

// Deletes from the end until the list is empty, to cover the move to a neighbour, the emptied
// dialog and the request with nothing selected.
TEST(MacroProperties, DeleteClearsWhatNamedItAndRefillsTheDialog) {
  Window f;
  AutomationState& a = f.a();
  a.macros = {macro("a"), macro("b", "Ctrl+1")};
  a.stored.save_hook = "b";
  a.stored.last_macro = "b";
  MacroPropertiesDialog d;
  load_macro_properties(a.macros, d, 1);
  delete_selected_macro(f.w.app, d);
  EXPECT_EQ(names(a.macros), "a");
  EXPECT_EQ(f.status(), "Deleted macro b");
  EXPECT_EQ(d.selected, 0u);  // the last one was deleted: the one before it
  EXPECT_EQ(d.name, "a");
  // A reference to the deleted macro is cleared, not moved to the macro selected next.
  EXPECT_EQ(f.stored_on_disk().save_hook, std::nullopt);
  EXPECT_EQ(f.stored_on_disk().last_macro, std::nullopt);
  d.continue_on_failure = true;
  delete_selected_macro(f.w.app, d);
  // With no macro left to load, the name and binding fields become empty.
  EXPECT_EQ(d, (MacroPropertiesDialog{"", "", std::nullopt, 0, true}));
  // The deletion's message is removed first, so the empty status below proves that neither call
  // reported anything.
  f.w.app.status.reset();
  delete_selected_macro(f.w.app, d);  // nothing left: nothing happens
  apply_macro_properties(f.w.app, d);
  EXPECT_EQ(f.status(), "");
}

TEST(ToolSave, GlobalToolsGoToTheStore) {
  Window f;
  ToolConfigurationDialog d;
  d.tools = {testing::tool_named("Make")};
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(f.status(), "Tools saved");
  EXPECT_EQ(f.stored_on_disk().tools.tools, d.tools);
}

// The dialog remembers in project_file which project its list came from. Save compares that with
// the project open now and refuses on a mismatch, so one project's tools cannot land in another's
// file.
TEST(ToolSave, ProjectToolsGoOnlyToTheProjectOpenAtTheStart) {
  Window f;
  AutomationState& a = f.a();
  const fs::path p = f.dir / "p.pwproject", q = f.dir / "q.pwproject";
  ToolConfigurationDialog d;
  d.project = true;
  d.tools = {testing::tool_named("Lint")};

  // No project at opening and at Save: kept in memory only.
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(f.status(), "Tools saved");
  // Without a project there is no file to write, yet the save still counts as done because the
  // list reaches project_tools.
  EXPECT_EQ(a.project_tools.tools, d.tools);

  workspace::testing::open_project_for_test(f.w.app, p);
  d.project_file = p;
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(f.status(), "Tools saved");
  // The tools file sits beside the project file, and its name is the whole project name with
  // ".tools.json" added.
  EXPECT_EQ(automation::read_tool_list(read_text(f.dir / "p.pwproject.tools.json"))->tools, d.tools);

  // Another project is open now: its tools file is not overwritten and the window stays.
  platform::testing::write_text(f.dir / "q.pwproject.tools.json", "{\"tools\": []}");
  workspace::testing::open_project_for_test(f.w.app, q);
  // Loads q's empty list into project_tools, as after a real switch, while the dialog still holds
  // p's tools.
  reload_project_tools(f.w.app, open_project_file(f.w.app));
  d.tools.push_back(testing::tool_named("Second"));
  // False means that the window stays open, so the edited list is not lost with it.
  EXPECT_FALSE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(f.status(), fmt::format("The project {} is no longer open; its tools were not saved", p.string()));
  EXPECT_EQ(read_text(f.dir / "q.pwproject.tools.json"), "{\"tools\": []}");
  // The refusal protects the list in memory as well, which now belongs to q.
  EXPECT_TRUE(a.project_tools.tools.empty());
  workspace::testing::open_project_for_test(f.w.app, std::nullopt);
  EXPECT_FALSE(save_tool_configuration(f.w.app, d));  // closed meanwhile: refused too

  // Opened without a project, saved while one is open: that project's file is left alone.
  d.project_file.reset();
  workspace::testing::open_project_for_test(f.w.app, q);
  // The comparison works in both directions: no project at opening and one at Save is a mismatch
  // too.
  EXPECT_FALSE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(read_text(f.dir / "q.pwproject.tools.json"), "{\"tools\": []}");
}

// The damaged text may be all the user has left of the old tools, so it has to be moved aside
// before new tools are written to that path.
TEST(ToolSave, ADamagedProjectToolsFileIsKeptUntilNewToolsMoveItAside) {
  Window f;
  const fs::path project = f.dir / "p.pwproject", tools = f.dir / "p.pwproject.tools.json";
  platform::testing::write_text(tools, "{not json");
  workspace::testing::open_project_for_test(f.w.app, project);
  reload_project_tools(f.w.app, open_project_file(f.w.app));
  // A file that cannot be read counts as an empty list in memory; the text on disk stays untouched
  // at this point.
  EXPECT_TRUE(f.a().project_tools.tools.empty());
  ToolConfigurationDialog d{.selected = 0, .tools = {testing::tool_named("T")}, .project = true, .project_file = project};
  // A failed rename writes nothing.
  fs::create_directory(f.dir / "p.pwproject.tools.json.damaged");
  // A directory already stands at the target name, and a file cannot be renamed over it. The file
  // inside keeps the directory from being removed as an empty one.
  platform::testing::write_text(f.dir / "p.pwproject.tools.json.damaged" / "x", "");
  // True although nothing was written: the result concerns the window, and the failure is reported
  // through the status.
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_TRUE(f.status().starts_with("Could not save ")) << f.status();
  EXPECT_EQ(read_text(tools), "{not json");
  fs::remove_all(f.dir / "p.pwproject.tools.json.damaged");
  // After the failed attempt the file still counts as damaged, so the second Save tries the move
  // again instead of overwriting it.
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_EQ(f.status(), fmt::format("{} could not be read; it was kept as {}.damaged", tools.string(), tools.string()));
  EXPECT_EQ(read_text(f.dir / "p.pwproject.tools.json.damaged"), "{not json");
  EXPECT_EQ(automation::read_tool_list(read_text(tools))->tools, d.tools);
}

TEST(ToolSave, AFailedProjectWriteSaysSoAndKeepsTheList) {
  Window f;
  // The folder "missing" is not created, so the write of the tools file fails.
  const fs::path project = f.dir / "missing" / "p.pwproject";
  workspace::testing::open_project_for_test(f.w.app, project);
  ToolConfigurationDialog d{.selected = 0, .tools = {testing::tool_named("T")}, .project = true,
                            .project_file = project};
  EXPECT_TRUE(save_tool_configuration(f.w.app, d));
  EXPECT_TRUE(f.status().starts_with("Could not save the project tools: ")) << f.status();
  // The new list stays in memory after the failed write, so the tools are not lost.
  EXPECT_EQ(f.a().project_tools.tools, d.tools);
}

TEST(TemplateSave, WritesTheSlotsAndPythonReadsThem) {
  Window f;
  TemplatesDialog d;
  // The first two slots stay empty on purpose: a slot is known by its position, so empty ones have
  // to be written as well or the third would move to the front.
  d.slots.resize(3);
  // The quotes in the name and the newline in the body both need escaping in JSON.
  d.slots[2] = automation::Template{"Sig \"q\"", {automation::TemplateScopeKind::language, "python"}, "-- \n^me"};
  save_templates(f.w.app, d);
  EXPECT_EQ(f.status(), "Templates saved");
  EXPECT_EQ(f.a().templates, d.slots);
  // Python's json module serves as an independent reader, so a file that only our own reader
  // accepts would be caught. Empty slots arrive as None.
  const std::string check =
      "import json, sys\n"
      "doc = json.load(open(sys.argv[1]))\n"
      "slots = doc['slots']\n"
      "assert len(slots) == 3 and slots[0] is None and slots[1] is None, slots\n"
      "assert slots[2]['name'] == 'Sig \"q\"' and slots[2]['body'] == '-- \\n^me', slots\n";
  platform::testing::write_text(f.dir / "check.py", check);
  const std::string command = "python3 '" + (f.dir / "check.py").string() + "' '" + (f.dir / "templates.json").string() + "'";
  // A failed assert ends Python with a nonzero exit code, which is all this check needs to see.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace penwright::automation_ui
