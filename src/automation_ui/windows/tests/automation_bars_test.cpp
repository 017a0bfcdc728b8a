// The automation toolbar and lists panel in whole headless frames.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <platform/testing/support.hpp>

#include "app/document_entry.hpp"
#include "automation_frames.hpp"
#include "automation_ui/windows/automation_bars.hpp"
#include "automation_ui/templates/template_scope.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/script_run.hpp"
#include "editor/tab.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

using namespace testing;

// Draws the whole application frame by frame without a display and checks the toolbar and the
// lists panel from three sides: the panel ids a frame reports, the recorded controls and ImGui's
// own window geometry. The tests change the state through `a` and draw a frame before they look,
// because a control's record describes the last frame drawn and not the state as it is now. Where
// a macro or script has to get somewhere first, a loop draws frames with short sleeps until the
// state shows it, with a limit on the tries so that a stuck run fails the test and does not hang
// it.
bool has_panel(const app::WindowFrame& w, std::string_view id) { return std::ranges::find(w.panels, id) != w.panels.end(); }

TEST_F(AutomationFrames, SwitchedOffBarsTakeNoSpace) {
  frame();
  EXPECT_FALSE(has_panel(window, "automation-toolbar"));
  EXPECT_FALSE(has_panel(window, "automation-lists"));
  // Copied before the toolbar shows: ImGui updates the same window object in place, so a kept
  // pointer would give the new position. The last check needs the old one, to see the centre move
  // down by exactly the toolbar's height.
  const float central_top = ImGui::FindWindowByName("###central")->Pos.y;
  a.stored.tb_tools = true;
  a.stored.macro_list = true;
  frame();
  EXPECT_TRUE(has_panel(window, "automation-toolbar"));
  EXPECT_TRUE(has_panel(window, "automation-lists"));
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###automation-toolbar")->Size.y, automation_toolbar_height);
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###automation-lists")->Size.x, lists_width_first);
  EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###central")->Pos.y, central_top + automation_toolbar_height);
}

TEST_F(AutomationFrames, TheWholeGripDragsTheListsPanelWider) {
  a.stored.macro_list = true;
  frames(2);
  // Four points across the grip, each half a pixel off a whole coordinate. Every pass reads the
  // width afresh, so the 20 pixels gained by one drag are the start of the next.
  for (const float dx : {0.5f, 1.5f, 2.5f, 3.5f}) {
    SCOPED_TRACE(dx);
    const ImGuiWindow* panel = ImGui::FindWindowByName("###automation-lists");
    const float width = panel->Size.x;
    const float x = panel->Pos.x + dx, y = panel->Pos.y + 200;
    // The pointer arrives in a frame of its own, so the grip can be under it before the button
    // goes down.
    frame({brisa::ui::PointerMoved{x, y}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame({brisa::ui::PointerMoved{x - 10, y}});
    frame({brisa::ui::PointerMoved{x - 20, y}});
    frame({brisa::ui::PointerButtonEvent{x - 20, y, brisa::ui::PointerButton::Primary, false, {}}});
    frames(2);
    // The grip is on the panel's left edge, so a drag of 20 pixels to the left makes the panel 20
    // wider.
    EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###automation-lists")->Size.x, width + 20);
  }
}

TEST_F(AutomationFrames, UserToolsAndTheRecordButtonFollowTheState) {
  a.stored.tb_user_tools = true;
  frame();
  EXPECT_TRUE(shown("User Tools"));
  EXPECT_TRUE(shown("No tools configured"));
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
  // A tool without a name is labelled by its place in the list. The value joins command and
  // arguments with a space even when one is empty: "a" and no arguments give "a ", and a tool with
  // neither leaves two spaces after the colon. Project tools count from 1 again.
  EXPECT_EQ(node("button", "Tool 1").value, "Global tool 1: a ");
  EXPECT_EQ(node("button", "Beta").value, "Global tool 2:  ");
  EXPECT_EQ(node("button", "Proj").value, "Project tool 1: make all");

  a.stored.tb_macros = true;
  frame();
  EXPECT_NE(find("button", "● Record"), nullptr);
  // Set directly, without the record window, to show that the button follows this field alone; a
  // click on Stop then clears it.
  a.recording = Recording{"Rec", {}, std::nullopt, automation::OnFindFailure::stop};
  frame();
  EXPECT_EQ(find("button", "● Record"), nullptr);
  click_button("■ Stop");
  EXPECT_FALSE(a.recording);
}

TEST_F(AutomationFrames, ListsShowWhatAppliesAndPlayOnDoubleClick) {
  a.stored.script_list = a.stored.macro_list = a.stored.template_list = true;
  a.stored.scripts.scripts = {automation::ScriptEntry{"/s/fix.js", "", std::nullopt}};
  // Two instructions, a text and a key, which is where the "2 steps" below comes from. End also
  // leaves the caret behind the inserted x, which the last check of this test relies on.
  a.macros = {automation::Macro{"Tidy", automation::parse_macro("\"x\"\nKey End").value(), std::nullopt, {}},
              automation::Macro{"Wrap", {}, "Ctrl+1", {}}};
  // The macro last used is the one drawn strong, so Wrap carries the tag and Tidy has none.
  a.stored.last_macro = "Wrap";
  a.templates = {automation::Template{"Py", {automation::TemplateScopeKind::language, "PYTHON"}, "x"},
                 automation::Template{"Proj", {automation::TemplateScopeKind::project, ""}, "y"}};
  frame();
  EXPECT_EQ(node("list-item", "/s/fix.js").value, "/s/fix.js\nDouble-click to run");
  EXPECT_EQ(node("list-item", "Tidy").value, "2 steps\nDouble-click to play");
  EXPECT_TRUE(node("list-item", "Tidy").tags.empty());
  EXPECT_EQ(node("list-item", "Wrap").tags, std::vector<std::string>{"strong"});
  EXPECT_EQ(find("list-item", "0  Py"), nullptr);  // the document is plain text
  EXPECT_TRUE(shown("No templates for this document."));
  // PYTHON matches python because case is ignored. The project template is refused with the same
  // arguments, as its scope does not depend on the language.
  EXPECT_TRUE(template_applies(*a.templates[0], "python", false));
  EXPECT_FALSE(template_applies(*a.templates[1], "python", false));
  EXPECT_EQ(template_scope_label(a.templates[1]->scope), "Project only");

  app::new_untitled_document(app);
  app.documents->at(app.tabs->back().document_id).document.language = "python";
  frame();
  // It applies without regard to case, but its label names only an exactly matching language.
  EXPECT_EQ(node("list-item", "0  Py").value, "Plain Text documents\nx\nDouble-click to insert");

  a.recording = Recording{"Rec", {}, std::nullopt, automation::OnFindFailure::stop};
  frame();
  EXPECT_NE(find("button", "Stop Recording"), nullptr);
  EXPECT_EQ(find("button", "Record…"), nullptr);
  a.recording.reset();
  click("list-item", "Tidy", 2);
  // The macro plays while frames are drawn, so the loop draws until the run is gone, for at most
  // 400 tries of 5 ms or more.
  for (int i = 0; i < 400 && a.macro_run; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  settle();
  type("z");  // a play from the list leaves the keyboard with the text it played into
  EXPECT_EQ(app::active_document(app)->document.text.to_string(), "xz");
}

TEST_F(AutomationFrames, AtItsNarrowestTheListsPanelCutsNoButtonOrNote) {
  a.stored.script_list = a.stored.macro_list = a.stored.template_list = true;
  a.macros = {automation::Macro{"Tidy", {}, std::nullopt, {}}};
  // The sender is held to the end of the test, so the channel stays open and empty and the panel
  // has a macro run to show beside the script.
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  a.macro_run = MacroRun{std::move(receiver), "Tidy", 0, MacroRunKind::Normal, stop};
  // A script that waits for its answer keeps running.
  platform::testing::TempDir dir;
  platform::testing::write_text(dir / "wait.js", "editor.getString('Name?', 1);\n");
  app.pending_script_run = (dir / "wait.js").string();
  for (int i = 0; i < 2000 && !a.pending_prompt; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(a.script_run && a.pending_prompt);
  // Writes the width the panel remembers under its id, which gets it to its least width without a
  // drag. The assertion on the size below makes sure that the margins are measured at that width.
  driver.ui().memory().get_or_insert<float>(brisa::ui::stable_id("automation-lists")) = lists_width_least;
  frames(2);
  const ImGuiWindow* panel = ImGui::FindWindowByName("###automation-lists");
  ASSERT_NE(panel, nullptr);
  ASSERT_FLOAT_EQ(panel->Size.x, lists_width_least);
  // The panel's buttons and notes; the running indicator and the prompt lie below them.
  int stops = 0;
  for (const AccessNode& n : driver.ui().access_nodes()) {
    // The test window is wider and higher than the panel, so nodes count only from the panel's
    // left edge rightwards and within its top 300 pixels.
    const bool in_panel = n.rect.x0 >= panel->Pos.x && n.rect.y1 <= panel->Pos.y + 300;
    if ((n.role != "button" && n.role != "label") || !in_panel) continue;
    SCOPED_TRACE(n.label);
    EXPECT_LE(n.rect.x1, panel->Pos.x + panel->Size.x - 6);
    stops += n.label == "Stop";
  }
  // One Stop for the macro and one for the script. The count also proves that the filter above let
  // the panel's buttons through; with no node matched, the loop would check nothing.
  EXPECT_EQ(stops, 2);
  // The script waits for an answer that does not come, so it has to be stopped, and frames are
  // drawn until its run is gone, before the temporary directory is removed.
  stop_automation_runs(app);
  for (int i = 0; i < 2000 && a.script_run; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A quick click (press and release in one frame of input) gets one more frame from the main loop, in
// which the button acts; the window it opens fits its content in that frame, unseen, so a frame that
// shows it must follow without more input.
TEST_F(AutomationFrames, AWindowOpenedByAQuickClickShowsWithoutMoreInput) {
  a.stored.tb_macros = a.stored.tb_user_tools = a.stored.macro_list = true;
  automation::ToolSpec asking;
  asking.name = "Marker";
  asking.command = "true";
  asking.prompt_before = true;
  a.stored.tools.tools = {asking};
  a.macros = {automation::Macro{"Greet", automation::parse_macro("\"hi \"").value(), std::nullopt, {}}};
  const struct {
    std::string_view button, window;
  } cases[] = {{"Marker", "###automation-tool-confirm"}, {"Play…", "Play Macro"}, {"Record…", "Record Macro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // All three are cleared, whichever the last case opened, so that no earlier window covers the
    // next button or passes for the one under test.
    a.tool_confirmation.reset();
    a.play_dialog.reset();
    a.record_dialog.reset();
    frame();
    const AccessNode& n = node("button", c.button);
    // Worked out before the next frame, since `n` refers into the record of the last one.
    const float x = (n.rect.x0 + n.rect.x1) / 2, y = (n.rect.y0 + n.rect.y1) / 2;
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}},
           PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    frame();  // the main loop's frame after input: the release reaches the button
    // Draws further frames only as long as the window asks for one at once. A window that opened
    // without asking would still be hidden here.
    settle();
    const ImGuiWindow* w = ImGui::FindWindowByName(std::string(c.window).c_str());
    ASSERT_NE(w, nullptr);
    // ImGui marks a window that is still measuring its content as hidden though it is active, so
    // both flags are needed to say that it can be seen.
    EXPECT_TRUE(w->Active && !w->Hidden);
  }
}

}  // namespace
}  // namespace penwright::automation_ui
