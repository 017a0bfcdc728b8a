// The automation toolbar and lists panel in whole headless frames.
#include <algorithm>

#include "automation_frames.hpp"
#include "automation_ui/automation_bars.hpp"
#include "automation_ui/automation_lists.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

using namespace testing;

// Draws whole frames without a display and checks that the toolbar and lists panel follow the
// automation state. Each test changes stored settings or live state, calls frame(), and then looks
// up panels, ImGui windows or drawn nodes by label. A change to the state shows up in those
// lookups only after a frame has been drawn, so the frame() calls between the steps matter.
bool has_panel(const app::WindowFrame& w, std::string_view id) { return std::ranges::find(w.panels, id) != w.panels.end(); }

TEST_F(AutomationFrames, SwitchedOffBarsTakeNoSpace) {
  frame();
  EXPECT_FALSE(has_panel(window, "automation-toolbar"));
  EXPECT_FALSE(has_panel(window, "automation-lists"));
  // Measured while both bars are off, as the baseline for the shift checked at the end.
  const float central_top = ImGui::FindWindowByName("###central")->Pos.y;
  a.stored.tb_tools = true;
  a.stored.macro_list = true;
  frame();
  EXPECT_TRUE(has_panel(window, "automation-toolbar"));
  EXPECT_TRUE(has_panel(window, "automation-lists"));
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###automation-toolbar")->Size.y, automation_toolbar_height);
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###automation-lists")->Size.x, lists_width_first);
  // The central area moves down by exactly the toolbar's height; the lists panel takes width and
  // adds nothing to this offset.
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###central")->Pos.y, central_top + automation_toolbar_height);
}

TEST_F(AutomationFrames, UserToolsAndTheRecordButtonFollowTheState) {
  a.stored.tb_user_tools = true;
  frame();
  EXPECT_TRUE(shown("User Tools"));
  EXPECT_TRUE(shown("No tools configured"));
  // The three tools cover a missing name, a missing command and a project tool. The first gets its
  // button label from its position, "Tool 1".
  automation::ToolSpec unnamed, named_tool, project;
  unnamed.command = "a";
  named_tool.name = "Beta";
  project.name = "Proj";
  project.command = "make";
  project.args = "all";
  a.stored.tools.tools = {unnamed, named_tool};
  a.project_tools.tools = {project};
  frame();
  EXPECT_FALSE(shown("No tools configured"));
  // The text is the prefix, the command, a space and the arguments. Empty arguments leave the
  // trailing space after "a", and with the command empty too, two spaces follow the colon.
  EXPECT_EQ(node("button", "Tool 1").value, "Global tool 1: a ");
  EXPECT_EQ(node("button", "Beta").value, "Global tool 2:  ");
  // Project tools are numbered from 1 on their own, not after the two global ones.
  EXPECT_EQ(node("button", "Proj").value, "Project tool 1: make all");

  a.stored.tb_macros = true;
  frame();
  EXPECT_NE(find("button", "● Record"), nullptr);
  // Setting the recording directly, without a command, shows that the button depends on this state
  // alone.
  a.recording = Recording{"Rec", {}, std::nullopt, automation::OnFindFailure::stop};
  frame();
  EXPECT_EQ(find("button", "● Record"), nullptr);
  click_button("■ Stop");
  EXPECT_FALSE(a.recording);
}

TEST_F(AutomationFrames, ListsShowWhatAppliesAndPlayOnDoubleClick) {
  a.stored.script_list = a.stored.macro_list = a.stored.template_list = true;
  a.stored.scripts.scripts = {automation::ScriptEntry{"/s/fix.js", "", std::nullopt}};
  // The parsed text has two lines, which gives the "2 steps" expected below.
  a.macros = {automation::Macro{"Tidy", automation::parse_macro("\"x\"\nKey End").value(), std::nullopt, {}},
              automation::Macro{"Wrap", {}, "Ctrl+1", {}}};
  // The last macro is matched by name, and its row alone carries the "strong" tag.
  a.stored.last_macro = "Wrap";
  // Neither template fits at first: one needs a Python document, the other an open project. The
  // list then shows its message for having none.
  a.templates = {automation::Template{"Py", {automation::TemplateScopeKind::language, "PYTHON"}, "x"},
                 automation::Template{"Proj", {automation::TemplateScopeKind::project, ""}, "y"}};
  frame();
  EXPECT_EQ(node("list-item", "/s/fix.js").value, "/s/fix.js\nDouble-click to run");
  EXPECT_EQ(node("list-item", "Tidy").value, "2 steps\nDouble-click to play");
  EXPECT_TRUE(node("list-item", "Tidy").tags.empty());
  EXPECT_EQ(node("list-item", "Wrap").tags, std::vector<std::string>{"strong"});
  EXPECT_EQ(find("list-item", "0  Py"), nullptr);  // the document is plain text
  EXPECT_TRUE(shown("No templates for this document."));
  EXPECT_TRUE(template_applies(*a.templates[0], "python", false));
  EXPECT_FALSE(template_applies(*a.templates[1], "python", false));
  EXPECT_EQ(template_scope_label(a.templates[1]->scope), "Project only");

  app::new_untitled_document(app);
  // The new document's tab is the last one, so the language is set on the document the next frame
  // lists templates for.
  app.documents.at(app.tabs.back().document_id).document.language = "python";
  frame();
  // It applies without regard to case, but its label names only an exactly matching language.
  EXPECT_EQ(node("list-item", "0  Py").value, "Plain Text documents\nx\nDouble-click to insert");

  a.recording = Recording{"Rec", {}, std::nullopt, automation::OnFindFailure::stop};
  frame();
  EXPECT_NE(find("button", "Stop Recording"), nullptr);
  EXPECT_EQ(find("button", "Record…"), nullptr);
  a.recording.reset();
  // The last argument is the click count; two clicks play the macro.
  click("list-item", "Tidy", 2);
  EXPECT_TRUE(a.macro_run || app.status);  // started, or said why not
}

}  // namespace
}  // namespace penwright::automation_ui
