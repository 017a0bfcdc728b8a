// The whole frame headless: panel order, key dispatch conditions, the focus countdown, the status bar.
#include <gtest/gtest.h>

#include <functional>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/document.hpp"
#include "editor/typing.hpp"
#include "editor/view_state.hpp"
#include "automation_ui/automation_state.hpp"
#include "find/find_state.hpp"
#include "find/find_in_files.hpp"
#include "hex/hex_view.hpp"
#include "textops/textop_state.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "commands/text_field_menu.hpp"
#include "editor/tab.hpp"
#include "remote_ui/remote_state.hpp"
#include "settings/store.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::app {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;

class FrameTest : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1120, 760};
  App app;
  WindowFrame window;

  FrameTest() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    new_untitled_document(app);
  }
  void frame(std::vector<Event> events = {}, double seconds = 1.0 / 60) {
    window = WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { update_app(app, ui, window); }, {}, seconds);
  }
  // A key pressed and released, and the frames for what it does to land: a Tab into another window
  // lands a frame later. The text typed with it comes with the press.
  void stroke(ToolkitKey k, brisa::ui::Modifiers m = {}, const char* typed = nullptr) {
    std::vector<Event> press{KeyEvent{k, k, true, false, m}};
    if (typed != nullptr) press.push_back(brisa::ui::TextEvent{typed});
    frame(std::move(press));
    frame({KeyEvent{k, k, false, false, m}});
    frame();
    frame();
  }
  std::string document_text() const { return app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(); }
  // The find bar opened by its command and `text` typed into its field.
  void type_into_the_find_field(const char* text) {
    for (int i = 0; i < 4; ++i) frame();
    run_frame_command(app, driver.ui(), "search.find");
    for (int i = 0; i < 4; ++i) frame();
    frame({brisa::ui::TextEvent{text}});
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(app.find_bar->find_text, text);
  }
  static std::vector<Event> ctrl(ToolkitKey key) {
    const brisa::ui::Modifiers m{.ctrl = true, .command = true};
    return {KeyEvent{key, key, true, false, m}, KeyEvent{key, key, false, false, m}};
  }
};

TEST_F(FrameTest, ATallBottomPanelLeavesTheSidePanelsRoom) {
  app.remote->panel_open = true;
  app.remote->console_open = true;
  app.remote->console_height = 5000;
  frame();
  frame();
  const ImGuiWindow* console = ImGui::FindWindowByName("###remote-console");
  const ImGuiWindow* browser = ImGui::FindWindowByName("###remote-browser");
  ASSERT_TRUE(console && browser);
  EXPECT_GE(browser->Size.y, 160) << "its header and buttons stay in view";
  EXPECT_GT(console->Size.y, 300) << "still as tall as the window allows";
}

TEST_F(FrameTest, PanelsInTheirFixedOrder) {
  frame();
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "toolbar", "statusbar", "tabs", "central"}));
  // Each bar keeps exactly its height, so none covers the top row of the editor below it.
  const std::pair<const char*, float> heights[] = {
      {"###menubar", 26}, {"###toolbar", 38}, {"###tabs", 28}, {"###statusbar", 24}};
  for (const auto& [name, height] : heights) {
    const ImGuiWindow* bar = ImGui::FindWindowByName(name);
    ASSERT_NE(bar, nullptr) << name;
    EXPECT_EQ(bar->Size.y, height) << name;
  }
  app.settings->prefs.appearance.show_toolbar = false;
  app.settings->prefs.appearance.show_status_bar = false;
  app.settings->prefs.appearance.show_web_toolbar = true;
  frame();
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "web-toolbar", "tabs", "central"}));
}

TEST_F(FrameTest, ToolbarClicksRunAfterTheirPanel) {
  app.settings->prefs.appearance.show_web_toolbar = true;
  frame();
  const auto centre_of = [&](std::string_view label) {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button" && n.label == label) return std::pair((n.rect.x0 + n.rect.x1) / 2, (n.rect.y0 + n.rect.y1) / 2);
    ADD_FAILURE() << label;
    return std::pair(0.0f, 0.0f);
  };
  const auto click = [&](std::string_view label) {
    const auto [x, y] = centre_of(label);
    frame({brisa::ui::PointerMoved{x, y}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  };
  click("New File (Ctrl+N)");
  EXPECT_EQ(app.tabs->size(), 2u);
  click("New File");  // the tab strip's plus button
  EXPECT_EQ(app.tabs->size(), 3u);
  click("Settings");
  EXPECT_TRUE(app.preferences_open);
}

TEST_F(FrameTest, HtmlToolbarButtonsRunTheSnippetCommands) {
  frame();
  EXPECT_EQ(std::ranges::count(window.panels, "html-toolbar"), 0);
  app.dispatch->html_toolbar = true;
  frame();
  EXPECT_EQ(window.panels, (std::vector<std::string>{"menubar", "toolbar", "statusbar", "html-toolbar", "tabs", "central"}));
  const ImGuiWindow* bar = ImGui::FindWindowByName("###html-toolbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Size.y, 30);
  std::vector<std::string> labels;
  const brisa::ui::AccessNode* div = nullptr;
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes()) {
    if (n.role != "button" || n.rect.y0 < bar->Pos.y || n.rect.y1 > bar->Pos.y + bar->Size.y) continue;
    labels.push_back(n.label);
    if (n.label == "Div") div = &n;
  }
  EXPECT_EQ(labels.size(), 17u);
  ASSERT_NE(div, nullptr);
  const float x = (div->rect.x0 + div->rect.x1) / 2, y = (div->rect.y0 + div->rect.y1) / 2;
  auto view = active_document_view(app);
  ASSERT_TRUE(view);
  ASSERT_TRUE(editor::insert_text_at_carets(view->entry.document, view->view, "word", doc::TransactionKind::Standalone));
  editor::set_selection(view->view, 0, 4);
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  const doc::Document& document = active_document_view(app)->entry.document;
  EXPECT_EQ(doc::text_of_range(document, 0, doc::char_count(document)), "<div>word</div>");
}

TEST_F(FrameTest, ShortcutsRunOnlyWithoutPromptsAndTheEditorTakesTheFocus) {
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
  EXPECT_EQ(app.focus_countdown, 0);

  app.goto_prompt = "";
  frame(ctrl(ToolkitKey::N));
  EXPECT_EQ(app.tabs->size(), 1u);
  app.goto_prompt.reset();
  app.pending_modal = UnsavedWorkFound{1, std::nullopt};
  frame(ctrl(ToolkitKey::N));
  EXPECT_EQ(app.tabs->size(), 1u);
  app.pending_modal.reset();
  frame(ctrl(ToolkitKey::N));
  EXPECT_EQ(app.tabs->size(), 2u);
  // The new active document restarts the countdown; it runs once in the same frame.
  EXPECT_EQ(app.focus_countdown, 2);
}

// Keys meant for a prompt (Enter to answer, letters) never edit the document behind it, and the
// editor has the keyboard again once the prompt is gone.
TEST_F(FrameTest, APromptTakesTheKeyboardFromTheEditorBehindIt) {
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
  const auto type = [](std::string text) {
    return std::vector<Event>{KeyEvent{ToolkitKey::Enter, ToolkitKey::Enter, true, false, {}},
                              brisa::ui::TextEvent{std::move(text)}};
  };
  app.pending_modal = RevertToSaved{"untitled", (*app.tabs)[0].document_id};
  frame(type("x"));
  frame(type("y"));
  EXPECT_EQ(app.documents->at((*app.tabs)[0].document_id).document.text.len_bytes(), 0u);
  app.pending_modal.reset();
  for (int i = 0; i < 3; ++i) frame();
  frame(type("z"));
  EXPECT_GT(app.documents->at((*app.tabs)[0].document_id).document.text.len_bytes(), 0u);
}

TEST_F(FrameTest, HiddenStatusBarKeepsAnExpiredMessage) {
  app.settings->prefs.appearance.show_status_bar = false;
  app.status = StatusMessage{"old", std::chrono::steady_clock::now() - std::chrono::seconds(1), StatusKind::Information};
  frame();
  EXPECT_TRUE(app.status);
  app.settings->prefs.appearance.show_status_bar = true;
  frame();
  EXPECT_FALSE(app.status);
}

// The window draws a frame after input and then only when a repaint is due: after Ctrl+W on a
// modified document those frames show Unsaved Changes, without waiting for a timer.
TEST_F(FrameTest, CtrlWOnAModifiedDocumentShowsThePromptInTheFramesThatFollow) {
  for (int i = 0; i < 4; ++i) frame();
  app.documents->at((*app.tabs)[0].document_id).document.forced_modified = true;
  const auto shown = [] {
    const ImGuiWindow* w = ImGui::FindWindowByName("###penwright-prompt");
    return w != nullptr && w->Active && !w->Hidden;
  };
  const auto due = [&] {
    const auto deadline = driver.ui().repaint().deadline();
    return deadline && *deadline <= brisa::ui::RepaintScheduler::Clock::now();
  };
  frame(ctrl(ToolkitKey::W));
  frame();
  for (int i = 0; i < 8 && !shown() && due(); ++i) frame();
  EXPECT_TRUE(std::holds_alternative<UnsavedChanges>(*app.pending_modal));
  EXPECT_TRUE(shown());
}

// A keyboard user in a panel: after a click on it (from a window that held the keyboard), Tab walks
// its controls (Enter presses one), wherever the pointer goes, and goes round them; Escape gives the
// text the keyboard back, its own keys unchanged.
TEST_F(FrameTest, TabGoesRoundAPanelsControlsUntilEscapeGivesTheTextTheKeyboard) {
  app.output_panel->visible = true;
  workspace::append_output_line(*app.output_panel, "built", false);
  for (int i = 0; i < 4; ++i) frame();
  // Find In Files holds the keyboard, the command's hand-back to the text still pending.
  run_frame_command(app, driver.ui(), "search.find-in-files");
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(floating_window_focused(driver.ui()));
  const auto key = [&](ToolkitKey k) {
    frame({KeyEvent{k, k, true, false, {}}});
    frame({KeyEvent{k, k, false, false, {}}});
    frame();
  };
  ImGuiWindow* panel = ImGui::FindWindowByName("###output");
  ASSERT_NE(panel, nullptr);
  const float x = panel->Pos.x + panel->Size.x / 2, y = panel->Pos.y + panel->Size.y - 8;
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  key(ToolkitKey::Tab);
  frame({brisa::ui::PointerMoved{x, 300}});  // away, over the text
  const ImGuiID clear = panel->GetID("###output-clear");
  for (int tabs = 0; ImGui::GetCurrentContext()->NavId != clear && tabs < 8; ++tabs) key(ToolkitKey::Tab);
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, clear);
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  key(ToolkitKey::Enter);
  EXPECT_TRUE(app.output_panel->lines.empty());
  for (int i = 0; i < 8; ++i) key(ToolkitKey::Tab);
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  EXPECT_NE(ImGui::GetCurrentContext()->NavId, 0u);
  key(ToolkitKey::Escape);
  EXPECT_FALSE(driver.ui().panel_has_keyboard());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
  frame({brisa::ui::TextEvent{"a"}});
  key(ToolkitKey::Tab);  // the editor's own Tab: a tab character
  const auto& text = app.documents->at((*app.tabs)[0].document_id).document.text;
  EXPECT_EQ(text.to_string(), "a\t");
}

// The output panel's ring while a tool runs: Copy, Clear, the close button, the running indicator's
// Stop, then Copy again. Enter on Stop ends the tool and the keyboard stays in the ring, on the stop
// after Stop: the Tab after it goes on to Clear and types nothing into the text.
TEST_F(FrameTest, TheOutputPanelsRingKeepsTheKeyboardWhenItsStopGoes) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto [tool_sender, tool_receiver] = platform::make_channel<automation_ui::ToolMessage>();
  app.automation->tool_runs.push_back(
      automation_ui::ToolRun{std::nullopt, std::move(tool_receiver), "Nap", {}, {}, stop, {}, nullptr});
  app.output_panel->visible = true;
  for (int i = 0; i < 4; ++i) frame();
  ImGuiWindow* panel = ImGui::FindWindowByName("###output");
  ASSERT_NE(panel, nullptr);
  const auto on = [&] {
    const ImGuiID at = ImGui::GetCurrentContext()->NavId;
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.id == at && n.role == "button") return n.label;
    for (const char* id : {"###output-copy", "###output-clear", "###output-grip"})
      if (panel->GetID(id) == at) return std::string(id);
    if (ImGuiWindow* w = ImGui::FindWindowByName("###automation-running"); w && w->GetID("Stop") == at)
      return std::string("Stop");
    return "(" + std::to_string(at) + ")";
  };
  const float x = panel->Pos.x + panel->Size.x / 2, y = panel->Pos.y + panel->Size.y - 8;
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  for (const char* next : {"###output-copy", "###output-clear", "Close", "Stop", "###output-copy", "###output-clear",
                           "Close", "Stop"}) {
    SCOPED_TRACE(next);
    stroke(ToolkitKey::Tab);
    frame();  // round the ring a Tab passes the panel's resize grip, which takes a frame
    EXPECT_EQ(on(), next);
  }
  stroke(ToolkitKey::Enter);
  EXPECT_TRUE(stop->load());
  app.automation->tool_runs.clear();  // the run ends
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  EXPECT_EQ(on(), "###output-copy");
  stroke(ToolkitKey::Tab);
  EXPECT_EQ(on(), "###output-clear");
  EXPECT_EQ(document_text(), "");
}

// A window or prompt closed by a key or a click hands the keyboard back before the next keys are
// read: what is typed in the frame right after the one that closed it reaches the text.
TEST_F(FrameTest, KeysRightAfterAWindowClosesReachTheText) {
  const auto key = [](ToolkitKey k) { return std::vector<Event>{KeyEvent{k, k, true, false, {}}}; };
  const auto close_button_of = [](const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    const float x = w->Pos.x + w->Size.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2;
    const float y = w->Pos.y + w->TitleBarHeight() / 2;
    return std::vector<Event>{brisa::ui::PointerMoved{x, y},
                              brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}},
                              brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}};
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* typed;  // into the window before it closes
    std::function<std::vector<Event>()> closing;
  };
  const auto command = [&](const char* id) { return [this, id] { run_frame_command(app, driver.ui(), id); }; };
  const Case cases[] = {
      {"Record Macro, Enter", command("tools.macro.record"), "Greet", [&] { return key(ToolkitKey::Enter); }},
      {"Record Macro, Escape", command("tools.macro.record"), "", [&] { return key(ToolkitKey::Escape); }},
      {"Go To, Enter", command("search.goto"), "1", [&] { return key(ToolkitKey::Enter); }},
      {"Insert/Fill Columns, Escape", command("column.insert-fill-columns"), "", [&] { return key(ToolkitKey::Escape); }},
      {"Revert to Saved, Escape", [&] { app.pending_modal = RevertToSaved{"untitled", (*app.tabs)[app.active_tab].document_id}; },
       "", [&] { return key(ToolkitKey::Escape); }},
      {"About, its close button", command("help.about"), "", [&] { return close_button_of("About###penwright-about"); }},
      {"Settings, its close button", command("edit.settings"), "",
       [&] { return close_button_of("Settings###penwright-settings"); }},
  };
  for (const Case& c : cases) {
    new_untitled_document(app);
    for (int i = 0; i < 4; ++i) frame();
    c.open();
    for (int i = 0; i < 4; ++i) frame();
    if (*c.typed != 0) frame({brisa::ui::TextEvent{c.typed}});
    frame();
    ASSERT_FALSE(driver.ui().has_focus(*active_editor_id(app))) << c.what;
    frame(c.closing());
    // The closing key comes up with the next key typed.
    std::vector<Event> next;
    for (const Event& e : c.closing())
      if (const auto* k = std::get_if<KeyEvent>(&e)) next.push_back(KeyEvent{k->key, k->key, false, false, {}});
    next.push_back(brisa::ui::TextEvent{"h"});
    frame(std::move(next));
    frame({brisa::ui::TextEvent{"i"}});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(), "hi") << c.what;
    app.automation->recording.reset();
    for (int i = 0; i < 4; ++i) frame();
  }
}

// The find and the replace bar keep Tab going round their controls row by row, the arrows and the
// close button among them, and the running indicator's Stop while a tool runs; Shift+Tab goes the
// other way. 15 Tabs type nothing, and Escape gives the text the keyboard.
TEST_F(FrameTest, TabGoesRoundTheFindAndTheReplaceBar) {
  const auto on = [&] {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.id == g.NavId && n.role == "button") return n.label;
    ImGuiWindow* bar = ImGui::FindWindowByName("###findbar");
    for (const char* id : {"##find-text", "##replacement", "##dialect", "Aa", "W", "Wrap", "Sel", "Replace…", "Replace",
                           "Skip", "Replace All"})
      if (bar->GetID(id) == g.NavId) return std::string(id);
    if (ImGuiWindow* stop = ImGui::FindWindowByName("###automation-running"); stop && stop->GetID("Stop") == g.NavId)
      return std::string("Stop");
    return std::string("(none)");
  };
  const std::vector<std::string> first_row = {"Find Previous (Shift+Enter)", "Find Next (Enter)", "##dialect", "Aa", "W", "Wrap", "Sel"};
  const auto row = [&](std::vector<std::string> rest) {
    std::vector<std::string> ring = first_row;
    ring.insert(ring.end(), rest.begin(), rest.end());
    ring.push_back("##find-text");
    return ring;
  };
  const struct {
    const char* command;
    bool tool_running;
    std::vector<std::string> ring;  // from the Find field on
  } cases[] = {
      {"search.find", false, row({"Replace…", "Close (Esc)"})},
      {"search.replace", false, row({"Close (Esc)", "##replacement", "Replace", "Skip", "Replace All"})},
      {"search.replace", true, row({"Close (Esc)", "##replacement", "Replace", "Skip", "Replace All", "Stop"})},
  };
  auto stop = std::make_shared<std::atomic<bool>>(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.tool_running ? " with a tool running" : ""));
    new_untitled_document(app);
    auto [tool_sender, tool_receiver] = platform::make_channel<automation_ui::ToolMessage>();
    if (c.tool_running)
      app.automation->tool_runs.push_back(automation_ui::ToolRun{std::nullopt, std::move(tool_receiver), "Build", {}, {},
                                                                 stop, {}, nullptr});
    for (int i = 0; i < 4; ++i) frame();
    run_frame_command(app, driver.ui(), c.command);
    for (int i = 0; i < 4; ++i) frame();
    frame({brisa::ui::TextEvent{"x"}});
    for (const std::string& next : c.ring) {
      stroke(ToolkitKey::Tab);
      EXPECT_EQ(on(), next);
      EXPECT_TRUE(driver.ui().panel_has_keyboard());
    }
    for (auto it = c.ring.rbegin() + 1; it != c.ring.rend(); ++it) {
      stroke(ToolkitKey::Tab, {.shift = true});
      EXPECT_EQ(on(), *it);
    }
    stroke(ToolkitKey::Tab, {.shift = true});
    EXPECT_EQ(on(), "##find-text");
    for (std::size_t tabs = 0; tabs < 15; ++tabs) stroke(ToolkitKey::Tab);
    EXPECT_TRUE(driver.ui().panel_has_keyboard());
    EXPECT_EQ(app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(), "");
    stroke(ToolkitKey::Escape);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
    frame({brisa::ui::TextEvent{"a"}});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(), "a");
    EXPECT_EQ(app.find_bar->find_text, "x");
    EXPECT_FALSE(stop->load());
    app.automation->tool_runs.clear();
    app.find_bar->open = false;
    for (int i = 0; i < 4; ++i) frame();
  }
}

// Ctrl+Z while a control of the bar has the keyboard undoes in the document; the keyboard stays on
// that control. Enter on the running indicator's Stop, reached by Tab, stops the tool.
TEST_F(FrameTest, KeysOnTheBarsControlsActWhereTheUserExpects) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto [tool_sender, tool_receiver] = platform::make_channel<automation_ui::ToolMessage>();
  app.automation->tool_runs.push_back(
      automation_ui::ToolRun{std::nullopt, std::move(tool_receiver), "Build", {}, {}, stop, {}, nullptr});
  for (int i = 0; i < 4; ++i) frame();
  frame({brisa::ui::TextEvent{"ab"}});
  for (int i = 0; i < 3; ++i) frame();
  run_frame_command(app, driver.ui(), "search.replace");
  for (int i = 0; i < 4; ++i) frame();
  for (int i = 0; i < 4; ++i) stroke(ToolkitKey::Tab);  // the arrows, the dialect, Aa
  const ImGuiID at = ImGui::GetCurrentContext()->NavId;
  ASSERT_EQ(at, ImGui::FindWindowByName("###findbar")->GetID("Aa"));
  stroke(ToolkitKey::Z, {.ctrl = true, .command = true});
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string(), "");
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, at);
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  EXPECT_FALSE(app.find_bar->match_case);
  for (int i = 0; i < 5; ++i) stroke(ToolkitKey::Tab, {.shift = true});  // back past the first control: Stop
  ASSERT_EQ(ImGui::GetCurrentContext()->NavId, ImGui::FindWindowByName("###automation-running")->GetID("Stop"));
  stroke(ToolkitKey::Enter);
  EXPECT_TRUE(stop->load());
  app.automation->tool_runs.clear();
  app.find_bar->open = false;
  for (int i = 0; i < 4; ++i) frame();
}

// A fast typist's keys come in the frame right after the chord, before the field the command opened
// is active: they wait for it, never reaching the text. Tab, Enter and text typed at once after the
// replace bar opens go where they go when typed one by one: text to Find, Tabs past the bar's last
// control to the running tool's Stop, Enter pressing it; once the tool has gone, a letter goes to Find.
TEST_F(FrameTest, KeysTypedAtOnceAfterAChordReachTheFieldItOpens) {
  struct Case {
    const char* command;
    std::function<std::string()> field;
  };
  const std::vector<Case> cases = {
      {"search.find", [&] { return app.find_bar->find_text; }},
      {"search.quick-find", [&] { return app.find_bar->find_text; }},
      {"search.replace", [&] { return app.find_bar->find_text; }},
      {"search.goto", [&] { return app.goto_prompt.value_or("(closed)"); }},
      {"column.insert-number",
       [&] {
         return app.text_op_dialogs->column_dialog
                    ? std::get<textops::InsertNumber>(*app.text_op_dialogs->column_dialog).first
                    : "(closed)";
       }},
  };
  const auto document_text = [&] {
    return app.documents->at((*app.tabs)[app.active_tab].document_id).document.text.to_string();
  };
  for (const Case& c : cases) {
    new_untitled_document(app);
    for (int i = 0; i < 4; ++i) frame();
    run_frame_command(app, driver.ui(), c.command);
    frame({brisa::ui::TextEvent{"57"}});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(c.field(), "57") << c.command;
    EXPECT_EQ(document_text(), "") << c.command;
    app.find_bar->open = false;
    app.goto_prompt.reset();
    app.text_op_dialogs->column_dialog.reset();
    for (int i = 0; i < 4; ++i) frame();
  }

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto [tool_sender, tool_receiver] = platform::make_channel<automation_ui::ToolMessage>();
  new_untitled_document(app);
  app.automation->tool_runs.push_back(
      automation_ui::ToolRun{std::nullopt, std::move(tool_receiver), "Build", {}, {}, stop, {}, nullptr});
  for (int i = 0; i < 4; ++i) frame();
  run_frame_command(app, driver.ui(), "search.replace");
  std::vector<Event> burst = {brisa::ui::TextEvent{"x"}};
  const auto stroke = [&](ToolkitKey k) {
    burst.push_back(KeyEvent{k, k, true, false, {}});
    burst.push_back(KeyEvent{k, k, false, false, {}});
  };
  for (int i = 0; i < 13; ++i) stroke(ToolkitKey::Tab);
  stroke(ToolkitKey::Enter);
  frame(std::move(burst));
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(app.find_bar->find_text, "x");
  EXPECT_TRUE(stop->load());
  app.automation->tool_runs.clear();  // the run ends: the keyboard goes on round the ring, to Find
  for (int i = 0; i < 6; ++i) frame();
  frame({brisa::ui::TextEvent{"k"}});
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(app.find_bar->find_text, "k");  // Tab's field is taken with its text selected
  EXPECT_EQ(document_text(), "");
  app.find_bar->open = false;
  for (int i = 0; i < 4; ++i) frame();
}

// Tab held down in the bar repeats, once a frame in slow frames; its release, coming while a repeat's
// move is on its way, ends the repeats instead of waiting behind them for ever.
TEST_F(FrameTest, ATabHeldDownInTheBarStopsAtItsRelease) {
  constexpr double slow = 0.1;
  new_untitled_document(app);
  for (int i = 0; i < 4; ++i) frame();
  run_frame_command(app, driver.ui(), "search.replace");
  for (int i = 0; i < 4; ++i) frame();
  frame({KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, true, false, {}}}, slow);
  for (int i = 0; i < 10; ++i) frame({}, slow);
  frame({KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, false, false, {}}}, slow);
  for (int i = 0; i < 4; ++i) frame({}, slow);
  EXPECT_FALSE(driver.ui().holds_input());
  const ImGuiID at = ImGui::GetCurrentContext()->NavId;
  for (int i = 0; i < 10; ++i) frame({}, slow);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, at);
  EXPECT_FALSE(driver.ui().holds_input());
  app.find_bar->open = false;
  for (int i = 0; i < 4; ++i) frame();
}

// Keys typed as a dialog appears reach its first field, however soon after the command they come.
TEST_F(FrameTest, KeysTypedAsADialogAppearsReachItsField) {
  for (int i = 0; i < 4; ++i) frame();
  for (int wait = 0; wait < 3; ++wait) {
    frame();
    run_frame_command(app, driver.ui(), "column.insert-number");
    frame();  // the dialog appears
    for (int i = 0; i < wait; ++i) frame();
    frame({brisa::ui::TextEvent{"5"}});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(std::get<textops::InsertNumber>(*app.text_op_dialogs->column_dialog).first, "5") << wait;
    app.text_op_dialogs->column_dialog.reset();
    for (int i = 0; i < 4; ++i) frame();
  }
}

TEST(ClipboardEvents, TakenInEventOrderOthersKept) {
  std::vector<Event> events = {brisa::ui::PasteEvent{"x"}, brisa::ui::TextEvent{"a"}, brisa::ui::CopyEvent{},
                               brisa::ui::CutEvent{}};
  EXPECT_EQ(commands::take_clipboard_events(events), (std::vector<std::string>{"edit.paste", "edit.copy", "edit.cut"}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<brisa::ui::TextEvent>(events[0]));
}

// The title whose menu is open, as the menu bar tells assistive technology.
std::string open_menu_title(brisa::ui::HeadlessDriver& driver) {
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
    if (n.role == "menu-item" && n.value == "expanded") return n.label;
  return "";
}

// F10 and a title's letter open its menu from the text, and no key of that route reaches it.
TEST_F(FrameTest, F10AndATitlesLetterOpenItsMenuAndTypeNothing) {
  for (int i = 0; i < 4; ++i) frame();
  frame({brisa::ui::TextEvent{"done"}});
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(document_text(), "done");
  const struct {
    ToolkitKey key;
    const char* letter;
    const char* title;
  } titles[] = {{ToolkitKey::F, "f", "File"},      {ToolkitKey::E, "e", "Edit"},   {ToolkitKey::S, "s", "Search"},
                {ToolkitKey::P, "p", "Project"},   {ToolkitKey::V, "v", "View"},   {ToolkitKey::O, "o", "Format"},
                {ToolkitKey::C, "c", "Column"},    {ToolkitKey::T, "t", "Tools"},  {ToolkitKey::H, "h", "Help"}};
  for (const auto& t : titles) {
    SCOPED_TRACE(t.title);
    ASSERT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
    stroke(ToolkitKey::F10);
    stroke(t.key, {}, t.letter);
    EXPECT_EQ(open_menu_title(driver), t.title);
    stroke(ToolkitKey::Minus, {}, "-");  // no entry's mnemonic: spent in the menu, not typed behind it
    EXPECT_EQ(open_menu_title(driver), t.title);
    stroke(ToolkitKey::Escape);
    EXPECT_EQ(open_menu_title(driver), "");
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(document_text(), "done");
  }
  // Escape leaves the highlighted bar, and the text takes its letters again.
  stroke(ToolkitKey::F10);
  stroke(ToolkitKey::Escape);
  stroke(ToolkitKey::F, {}, "f");
  EXPECT_EQ(open_menu_title(driver), "");
  EXPECT_EQ(document_text(), "donef");
}

// F10 and a letter from a field of Dear ImGui, which reads its keys before the bar: the find bar's.
TEST_F(FrameTest, F10AndALetterFromTheFindFieldTypeNothingIntoIt) {
  type_into_the_find_field("ab");
  stroke(ToolkitKey::F10);
  stroke(ToolkitKey::S, {}, "s");
  EXPECT_EQ(open_menu_title(driver), "Search");
  stroke(ToolkitKey::Escape);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(app.find_bar->find_text, "ab");
  EXPECT_EQ(document_text(), "");
}

// Alt and a title's letter from the find field: Dear ImGui was fed the letter before the bar took it,
// and the field must not type it.
TEST_F(FrameTest, AltAndATitlesLetterFromTheFindFieldTypeNothingIntoIt) {
  type_into_the_find_field("fox");
  const brisa::ui::Modifiers alt{.alt = true};
  const struct {
    ToolkitKey key;
    const char* letter;
    const char* title;
  } titles[] = {{ToolkitKey::F, "f", "File"}, {ToolkitKey::E, "e", "Edit"}, {ToolkitKey::S, "s", "Search"},
                {ToolkitKey::V, "v", "View"}};
  for (const auto& t : titles) {
    SCOPED_TRACE(t.title);
    frame({KeyEvent{ToolkitKey::AltLeft, ToolkitKey::AltLeft, true, false, alt}});
    stroke(t.key, alt, t.letter);
    frame({KeyEvent{ToolkitKey::AltLeft, ToolkitKey::AltLeft, false, false, {}}});
    EXPECT_EQ(open_menu_title(driver), t.title);
    stroke(ToolkitKey::Escape);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(open_menu_title(driver), "");
    EXPECT_EQ(app.find_bar->find_text, "fox");
  }
  EXPECT_EQ(document_text(), "");
}

// In the hex view the chords the Edit menu shows reach the byte history, and what is saved after
// each is what the view shows: Ctrl+Z takes a typed byte back, Ctrl+Shift+Z puts it back again.
TEST_F(FrameTest, HexViewUndoRedoAndSelectAllByTheirChords) {
  platform::testing::TempDir dir;
  const std::filesystem::path path = dir / "b.bin";
  const std::string original("ab\0cd", 5);
  platform::testing::write_text(path, original);
  ASSERT_TRUE(open_path(app, path, std::nullopt, false));
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(driver.ui().has_focus(*active_editor_id(app)));
  hex::HexView& view = *active_document_view(app)->entry.hex_view;
  const auto chord = [](ToolkitKey key, bool shift) {
    const brisa::ui::Modifiers m{.ctrl = true, .shift = shift, .command = true};
    return std::vector<Event>{KeyEvent{key, key, true, false, m}, KeyEvent{key, key, false, false, m}};
  };
  const auto save_and_read = [&] {
    frame(chord(ToolkitKey::S, false));
    frame();
    return platform::testing::read_text(path);
  };

  frame({brisa::ui::TextEvent{"4"}});
  frame({brisa::ui::TextEvent{"1"}});
  const std::string typed = "Ab" + original.substr(2);
  ASSERT_EQ(save_and_read(), typed);

  frame(chord(ToolkitKey::Z, false));
  EXPECT_EQ(save_and_read(), original);
  frame(chord(ToolkitKey::Z, true));
  EXPECT_EQ(save_and_read(), typed);

  frame(chord(ToolkitKey::A, false));
  ASSERT_TRUE(hex::hex_selection(view));
  EXPECT_EQ(hex::hex_selection(view)->first, 0u);
  EXPECT_EQ(hex::hex_selection(view)->last, original.size() - 1);
  EXPECT_EQ(active_document_view(app)->view.selections.front().head, 0u) << "the hidden text keeps its caret";

  // The clipboard chords come with the window's Copy and Paste events, which the view takes itself.
  std::vector<Event> copy = chord(ToolkitKey::C, false);
  copy.insert(copy.begin() + 1, brisa::ui::CopyEvent{});
  frame(std::move(copy));
  EXPECT_EQ(view.status, "Copied 5 bytes");
  std::vector<Event> paste = chord(ToolkitKey::V, false);
  paste.insert(paste.begin() + 1, brisa::ui::PasteEvent{"FF"});
  frame(std::move(paste));
  EXPECT_EQ(save_and_read(), "\xFF" + typed.substr(1));
}

}  // namespace
}  // namespace penwright::app
