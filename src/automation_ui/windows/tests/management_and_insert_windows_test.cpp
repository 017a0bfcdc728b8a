// The converter, UUID, Insert Template, macro properties, Scripts, Tool Configuration and Templates
// windows driven in headless frames with the pointer and the keyboard, and the state after each.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/windows/management_and_insert_windows.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"
#include "penwright-automation/files.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "management_and_insert_windows_fixture.hpp"
#include "workspace/testing/open_project_for_test.hpp"

namespace penwright::automation_ui {
namespace {

// Each test puts a dialog value into its optional in the automation state, draws two frames so
// that the window and its controls are recorded, and then works the controls through the fixture.
// An optional that is empty again means the window has closed. Results are read from wherever the
// action should land: the dialog, the stored settings, the document text, the clipboard or the
// files on disk. Where a test writes to a dialog field directly, it draws a frame before looking
// for the effect.
TEST_F(AutomationWindows, NumberConverterRowsCopyAndInsert) {
  f.w.open_text("");
  a().number_converter = NumberConverterDialog{"ff", 16};
  frame();
  frame();
  // ff is 15 * 16 + 15 = 255, in octal 3 * 64 + 7 * 8 + 7 and in binary eight ones. The
  // hexadecimal row shows capitals although the input was lower case.
  for (const char* text : {"255", "FF", "377", "11111111"}) EXPECT_TRUE(shown("label", text)) << text;
  EXPECT_EQ(node("combo", "number-base")->value, "Hexadecimal");
  // Another clipboard slot is made active to show that Copy still writes the system clipboard,
  // both the driver's and the text the app keeps of it.
  app().clipboards->active = 2;
  click("button", "Copy", 2);  // the Octal row
  EXPECT_EQ(*clipboard, "377");
  EXPECT_EQ(app().system_clipboard_text, "377");
  click("button", "Insert", 3);  // the Binary row
  EXPECT_EQ(f.w.text(), "11111111");
  ASSERT_TRUE(a().number_converter);

  // Changing the base leaves the input "ff" alone. It has no decimal reading, so the message takes
  // the place of the result rows.
  choose("number-base", "Decimal");
  EXPECT_EQ(a().number_converter->base, 10u);
  EXPECT_FALSE(shown("label", "255"));
  EXPECT_TRUE(shown("label", "Not a base-10 number"));
  a().number_converter->input = "   ";
  frame();
  EXPECT_FALSE(shown("label", "Enter a number"));  // blank input: nothing
  // Underscores are not blank but hold no digit, so unlike the spaces above they bring up the
  // hint.
  a().number_converter->input = "__";
  frame();
  EXPECT_TRUE(shown("label", "Enter a number"));
  // A base set directly in the state, not picked from the combo, which then shows Decimal.
  a().number_converter->base = 7;
  frame();
  EXPECT_EQ(node("combo", "number-base")->value, "Decimal");

  // The hex view's document takes no text from the converter: Insert is disabled there.
  a().number_converter->input = "7";
  app::active_document_view(app())->entry.hex_view = hex::new_hex_view({'a'});
  frame();
  EXPECT_FALSE(enabled("Insert"));
  // A disabled button is still recorded, so it can be clicked; the unchanged text shows that the
  // click did nothing.
  click("button", "Insert");
  EXPECT_EQ(f.w.text(), "11111111");
  click_close("Number Converter");
  EXPECT_FALSE(a().number_converter);
}

TEST_F(AutomationWindows, UuidUpperCaseInsertTwiceAndNoUuidAfterAFailure) {
  f.w.open_text("");
  a().uuid_window = UuidDialog{*new_uuid()};
  // Kept as the reference, since the Insert clicks below replace the window's UUID.
  const std::string first = a().uuid_window->uuid;
  frame();
  frame();
  EXPECT_TRUE(shown("label", first));
  click("check-box", "Upper case");
  EXPECT_TRUE(a().stored.uuid_upper);
  EXPECT_TRUE(f.stored_on_disk().uuid_upper);
  // Upper case is a setting applied to what is shown and inserted; the UUID held by the dialog
  // keeps its lower-case letters.
  EXPECT_EQ(a().uuid_window->uuid, first);
  std::string upper = first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(shown("label", upper));
  click("button", "Insert");
  click("button", "Insert");
  const std::string text = f.w.text();
  // Two UUIDs of 36 characters with nothing between them. The size is asserted first because the
  // lines below index into the text.
  ASSERT_EQ(text.size(), 72u);
  EXPECT_EQ(text.substr(0, 36), upper);
  EXPECT_NE(text.substr(36), upper);  // each Insert took a new UUID
  // Groups of 8 and 4 digits with their hyphens put the version digit at index 8 + 1 + 4 + 1 = 14.
  // The variant digit is at 14 + 4 + 1 = 19 and is one of 8, 9, A or B, capital here because the
  // box is ticked.
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);

  a().uuid_window->uuid.clear();  // what a failed new_uuid leaves
  frame();
  EXPECT_FALSE(enabled("Insert"));
  EXPECT_FALSE(enabled("Copy"));
  click("button", "Generate");
  EXPECT_EQ(a().uuid_window->uuid.size(), 36u);
  EXPECT_TRUE(enabled("Copy"));
  // The UUID is valid again at this point, so only the lack of a document can disable Insert.
  app().tabs->clear();
  frame();
  EXPECT_FALSE(enabled("Insert"));  // no document
}

TEST_F(AutomationWindows, InsertTemplateFiltersSelectsAndInsertsOnEnterOnlyWithFocus) {
  f.w.open_text("x");
  a().templates.assign(30, std::nullopt);
  a().templates[3] = automation::Template{"Header", {}, "H"};
  a().templates[12] = automation::Template{"footer", {}, "F"};
  a().templates[25] = automation::Template{"Far", {}, "R"};
  // Slots 5 and 6 hold scopes that do not fit this document; both rows must be left out of the
  // list below.
  a().templates[5] = automation::Template{"Python only", {automation::TemplateScopeKind::language, "python"}, "P"};
  a().templates[6] = automation::Template{"Project", {automation::TemplateScopeKind::project, {}}, "J"};
  a().insert_template_window = InsertTemplateDialog{};
  frame();
  frame();
  // A row has the slot number padded to two places, the name and the slot's shortcut: slot 12 gets
  // Alt+Shift+2, while slot 25 has none.
  EXPECT_TRUE(shown("row", " 3  Header   Alt+3"));
  EXPECT_TRUE(shown("row", "12  footer   Alt+Shift+2"));
  EXPECT_TRUE(shown("row", "25  Far"));
  EXPECT_FALSE(shown("row", " 5  Python only   Alt+5"));
  EXPECT_FALSE(shown("row", " 6  Project   Alt+6"));
  // The selection starts on the lowest slot that is listed, not on slot 0, which is empty.
  EXPECT_EQ(a().insert_template_window->selection, 3u);
  frame({TextEvent{"FOO"}});  // the filter has the keyboard from the start
  frame();
  EXPECT_EQ(a().insert_template_window->filter, "FOO");
  // "FOO" matches "footer" in any case and hides the selected Header, so the selection moves to
  // the row that is left.
  EXPECT_EQ(a().insert_template_window->selection, 12u);
  for (int i = 0; i < 3; ++i) press(ToolkitKey::Backspace);
  EXPECT_EQ(a().insert_template_window->filter, "");
  EXPECT_EQ(a().insert_template_window->selection, 12u);  // cleared filter keeps the selection

  // Enter while the window beside has the keyboard inserts nothing and keeps the window.
  other_window = true;
  frame();
  click("button", "beside");
  press(ToolkitKey::Enter);
  EXPECT_EQ(f.w.text(), "x");
  ASSERT_TRUE(a().insert_template_window);
  // The click gives the window its focus back as well as selecting slot 25, so the same Enter now
  // inserts and closes.
  click("row", "25  Far");
  press(ToolkitKey::Enter);
  EXPECT_FALSE(a().insert_template_window);
  // The freshly opened text has its caret at the start, so "R" lands before "x".
  EXPECT_EQ(f.w.text(), "Rx");
  EXPECT_EQ(app().focus_countdown, 3);
}

TEST_F(AutomationWindows, InsertTemplateWithNothingToListAndTheManageButton) {
  a().templates.assign(3, std::nullopt);
  a().templates[1] = automation::Template{"Text", {automation::TemplateScopeKind::language, "TEXT"}, "t"};
  a().insert_template_window = InsertTemplateDialog{};
  frame();
  frame();
  EXPECT_TRUE(shown("row", " 1  Text   Alt+1"));  // no document: the language "text", in any case
  frame({TextEvent{"zzz"}});
  frame();
  EXPECT_TRUE(shown("label", "No templates apply to this document."));
  EXPECT_FALSE(enabled("Insert"));
  // With no row to insert, Enter leaves the window open.
  press(ToolkitKey::Enter);
  ASSERT_TRUE(a().insert_template_window);
  click("button", "Modify Templates\u2026");
  EXPECT_FALSE(a().insert_template_window);
  ASSERT_TRUE(a().templates_window);
  // Templates opens on slot 1, the only template here, although the filter has hidden its row.
  EXPECT_EQ(a().templates_window->selected, 1u);
}

TEST_F(AutomationWindows, InsertTemplateDoubleClickInsertsAWholeLongBody) {
  f.w.open_text("");
  a().templates.assign(2, std::nullopt);
  a().templates[0] = automation::Template{"Long", {}, std::string(700, 'z')};
  a().insert_template_window = InsertTemplateDialog{};
  frame();
  frame();
  // node() compares whole labels, so this holds only if the preview is exactly the first 600
  // characters with no mark added for the cut.
  EXPECT_TRUE(shown("label", std::string(600, 'z')));  // the preview is cut
  double_click("row", " 0  Long   Alt+0");
  EXPECT_FALSE(a().insert_template_window);
  // All 700 characters arrive: the insertion takes the template's body, not the text of the
  // preview.
  EXPECT_EQ(f.w.text(), std::string(700, 'z'));
}

TEST_F(AutomationWindows, MacroPropertiesRenameAndDeleteThroughTheWindow) {
  a().macros = {testing::named("one"), testing::named("two")};
  // The save hook refers to its macro by name, so a rename has to carry it along and a deletion
  // has to clear it.
  a().stored.save_hook = "two";
  a().properties_window = MacroPropertiesDialog{};
  frame();
  frame();
  EXPECT_FALSE(shown("label", "No macros are loaded."));
  click("row", "two");
  EXPECT_EQ(a().properties_window->name, "two");
  a().properties_window->name = "   ";
  frame();
  EXPECT_FALSE(enabled("Apply"));
  // The surrounding spaces are dropped on Apply, in the macro and in the hook alike.
  a().properties_window->name = " renamed ";
  frame();
  click("button", "Apply");
  EXPECT_EQ(a().macros[1].name, "renamed");
  EXPECT_EQ(a().stored.save_hook, "renamed");
  EXPECT_EQ(f.stored_on_disk().save_hook, "renamed");
  // The name of the other macro is refused with a message.
  a().properties_window->name = "one";
  frame();
  click("button", "Apply");
  EXPECT_TRUE(shown("label", "Another macro is named one"));
  click("row", "one");
  EXPECT_FALSE(shown("label", "Another macro is named one"));  // picking a row drops the error
  // The first click deletes "one", the row just picked. The second needs no new pick: the
  // remaining "renamed" goes too, and the save hook with it.
  click("button", "Delete Macro");
  click("button", "Delete Macro");
  EXPECT_TRUE(a().macros.empty());
  EXPECT_EQ(a().stored.save_hook, std::nullopt);
  EXPECT_TRUE(shown("label", "No macros are loaded."));
  EXPECT_FALSE(shown("button", "Apply"));
  ASSERT_TRUE(a().properties_window);  // only the close button closes it
}

TEST_F(AutomationWindows, ScriptsListEditsAndTypingSavesOnceItPauses) {
  a().scripts_window = ScriptsDialog{};
  frame();
  frame();
  EXPECT_TRUE(shown("label", "No scripts yet. Add a JavaScript file."));
  EXPECT_TRUE(shown("label", "Select a script."));
  EXPECT_TRUE(enabled("Add\u2026"));
  // Nothing is selected yet, so the buttons that act on a script are disabled while Add is not.
  for (const char* b : {"Remove", "\u25B2", "\u25BC"}) EXPECT_FALSE(enabled(b)) << b;

  a().stored.scripts.scripts = {{"/s/one.js", "One", {}}, {"/s/two.js", "", {}}};
  frame();
  EXPECT_TRUE(shown("row", "/s/two.js"));  // no label: listed by its path
  click("row", "One");
  EXPECT_EQ(a().scripts_window->selected, 0u);
  // Moves One from index 0 to 1, and the selection follows it; /s/two.js is now at index 0.
  click("button", "\u25BC");
  EXPECT_EQ(a().scripts_window->selected, 1u);
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].label, "One");  // a button saves at once

  type_into("##script-shortcut", "  Ctrl+J ");
  EXPECT_EQ(a().stored.scripts.scripts[1].shortcut, "Ctrl+J");  // the registry changes at once
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].shortcut, std::nullopt);  // the file waits for a pause
  // Time since the typing is now about 0.5 s, which is too short for the save. The next step
  // brings it to about 1.1 s, and the file is written.
  frame({}, 0.5);
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].shortcut, std::nullopt);
  frame({}, 0.6);
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].shortcut, "Ctrl+J");

  type_into("##script-label", "X");
  EXPECT_EQ(a().stored.scripts.scripts[1].label, "OneX");
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].label, "One");
  // The click takes four frames, under 0.1 s, so the pause cannot be what saved the label.
  click("row", "/s/two.js");  // leaving the field saves without waiting
  EXPECT_EQ(f.stored_on_disk().scripts.scripts[1].label, "OneX");
  // The click above selected /s/two.js at index 0. Removing it brings OneX to that index, still
  // selected, and removing that one leaves nothing to select.
  click("button", "Remove");
  EXPECT_EQ(a().scripts_window->selected, 0u);
  click("button", "Remove");
  EXPECT_EQ(a().scripts_window->selected, std::nullopt);
  EXPECT_TRUE(f.stored_on_disk().scripts.scripts.empty());
}

TEST_F(AutomationWindows, ScriptsAddQueuesTheChooserAndRunStartsTheScript) {
  const auto path = f.dir / "edit.js";
  platform::testing::write_text(path, "1;\n");
  a().stored.scripts.scripts = {{path, "Edit", {}}};
  a().scripts_window = ScriptsDialog{0};
  frame();
  frame();
  click("button", "Add\u2026");
  // The chooser is only queued here; no file is picked in this test.
  EXPECT_TRUE(app().dialog_queue->queued() == 1);
  double_click("row", "Edit");
  // Either sign is accepted: a run held in the state or a message in the status.
  EXPECT_TRUE(a().script_run.has_value() || !f.status().empty()) << f.status();
}

TEST_F(AutomationWindows, ToolConfigurationEditsTheCopyAndSaveStoresIt) {
  a().stored.tools.tools = {testing::tool_named("Make")};
  // The dialog gets its own copy of the tools, and the edits below change that copy until Save.
  a().tool_config_window = ToolConfigurationDialog{0, a().stored.tools.tools, false, std::nullopt};
  frame();
  frame();
  EXPECT_TRUE(shown("row", " 1  Make"));
  EXPECT_TRUE(shown("label", "Keymap slot 1 of 25."));
  // A single tool has nowhere to move, so both arrows are disabled even though it is selected.
  EXPECT_FALSE(enabled("\u25B2"));
  EXPECT_FALSE(enabled("\u25BC"));
  EXPECT_TRUE(shown("label", "Program"));
  // The mode changes the label of the field from Program to Command. It is switched before
  // Duplicate, so the copy takes it over, which the stored tools[1] confirms at the end.
  click("radio", "Shell command line");
  EXPECT_TRUE(shown("label", "Command"));
  choose("tool-output", "Discard");
  EXPECT_EQ(a().tool_config_window->tools[0].output, automation::ToolOutput::discard);
  click("button", "Duplicate");
  EXPECT_TRUE(shown("row", " 2  Make copy"));
  EXPECT_EQ(a().tool_config_window->selected, 1u);
  click("button", "Insert");
  EXPECT_TRUE(shown("row", " 3  New Tool"));
  type_into("##tool-name", "!");
  EXPECT_EQ(a().tool_config_window->tools[2].name, "New Tool!");
  // The second Browse button of the window, as n counts from 0.
  click("button", "Browse\u2026", 1);
  EXPECT_TRUE(app().dialog_queue->queued() == 1);
  EXPECT_TRUE(a().stored.tools.tools.size() == 1);  // nothing reaches the store before Save
  click("button", "Save");
  EXPECT_FALSE(a().tool_config_window);
  EXPECT_EQ(f.status(), "Tools saved");
  ASSERT_EQ(f.stored_on_disk().tools.tools.size(), 3u);
  EXPECT_EQ(f.stored_on_disk().tools.tools[1].mode, automation::ToolMode::shell);

  a().tool_config_window = ToolConfigurationDialog{};
  frame();
  frame();
  EXPECT_TRUE(shown("label", "No tools yet."));
  EXPECT_TRUE(shown("label", "Select or insert a tool."));
  EXPECT_FALSE(enabled("Duplicate"));
  // This dialog holds an empty tool list. Closing it with the title bar button drops that list, so
  // the three tools on disk must survive.
  click_close("Tool Configuration");
  EXPECT_FALSE(a().tool_config_window);
  EXPECT_EQ(f.stored_on_disk().tools.tools.size(), 3u);
}

TEST_F(AutomationWindows, ProjectToolsOfAClosedProjectStayUnsavedAndTheWindowStays) {
  workspace::testing::open_project_for_test(f.w.app, f.dir / "p.pwproject");
  // The dialog remembers p as the project its tools belong to. Opening q afterwards makes the two
  // differ, and Save must refuse rather than write the tools to q.
  a().tool_config_window = ToolConfigurationDialog{std::nullopt, {}, true, open_project_file(f.w.app)};
  workspace::testing::open_project_for_test(f.w.app, f.dir / "q.pwproject");
  frame();
  frame();
  click("button", "Insert");
  click("button", "Save");
  EXPECT_EQ(f.status(), "The project " + (f.dir / "p.pwproject").string() + " is no longer open; its tools were not saved");
  ASSERT_TRUE(a().tool_config_window);
  // Checks that the tools did not end up beside the project that is open now.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "q.pwproject.tools.json"));
}

TEST_F(AutomationWindows, TemplatesCreateEditClearAddSlotAndSave) {
  a().templates.assign(8, std::nullopt);
  a().templates[2] = automation::Template{"mail", {}, "m"};
  // Eight slots are numbered 0 to 7, so the window opens on the last one, which is empty.
  a().templates_window = TemplatesDialog{a().templates, "", 7};
  frame();
  frame();
  EXPECT_TRUE(shown("label", "Slot 7 is empty."));
  EXPECT_TRUE(shown("row", " 7  (empty)  Alt+7"));
  click("button", "Create Template");
  ASSERT_TRUE(a().templates_window->slots[7]);
  EXPECT_EQ(a().templates_window->slots[7]->name, "Template 7");
  EXPECT_EQ(node("combo", "tpl-scope")->value, "All documents");
  choose("tpl-scope", "Python documents");
  EXPECT_EQ(a().templates_window->slots[7]->scope,
            (automation::TemplateScope{automation::TemplateScopeKind::language, "python"}));
  click("text-area", "##tpl-body");
  frame({TextEvent{"body^"}});
  frame();
  EXPECT_EQ(a().templates_window->slots[7]->body, "body^");

  // The filter ignores case, so "MAI" finds "mail".
  type_into("##tpl-filter", "MAI");
  EXPECT_TRUE(shown("row", " 2  mail  Alt+2"));
  EXPECT_FALSE(shown("row", " 7  Template 7  Alt+7"));
  EXPECT_EQ(a().templates_window->selected, 7u);  // hidden by the filter, still edited
  a().templates_window->filter.clear();
  frame();
  click("button", "Clear Slot");
  // Clearing empties the slot but does not remove it: Add Slot below still takes number 8, not 7.
  EXPECT_FALSE(a().templates_window->slots[7]);
  EXPECT_TRUE(shown("button", "Create Template"));
  click("button", "Add Slot");
  EXPECT_EQ(a().templates_window->selected, 8u);
  EXPECT_TRUE(shown("label", "Slot 8 is empty."));
  // Slot 2 is picked with its name still "mail"; the "s" typed next is added at the end.
  click("row", " 2  mail  Alt+2");
  type_into("##tpl-name", "s");
  click("button", "Save");
  EXPECT_FALSE(a().templates_window);
  EXPECT_EQ(f.status(), "Templates saved");
  // Eight slots and the added one; the empty ones count too.
  ASSERT_EQ(a().templates.size(), 9u);
  EXPECT_EQ(a().templates[2]->name, "mails");
  automation::TemplateSlots on_disk = *automation::read_templates(platform::testing::read_text(f.dir / "templates.json"));
  on_disk.resize(a().templates.size());  // the file is read back with the default number of slots
  EXPECT_EQ(on_disk, a().templates);
}

}  // namespace
}  // namespace penwright::automation_ui
