// Help and Welcome in headless frames: the query from a one-line selection only, the search field's
// focus in the first frame only, Tab into the rows and Enter running one, one not in this build
// marked and never run; Welcome's first button and a recent file by keyboard.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "commands/command_state.hpp"
#include "extras/extras_state.hpp"
#include "extras/help_filter.hpp"
#include "extras_frames.hpp"
#include "settings/store.hpp"

namespace penwright::extras {
namespace {

using brisa::ui::ToolkitKey;
using commands::DispatchResult;

class Help : public ::testing::Test, public testing::ExtrasFrames {
protected:
  // Runs a single frame only; tests that need the field active add another. The window counts as
  // open while help_query holds a value.
  void open_window(const char* id = "help.index") {
    ASSERT_EQ(w.run(id), DispatchResult::Done);
    ASSERT_TRUE(w.app.extras->help_query);
    frame();
  }
  void type(const char* text) { frame({brisa::ui::TextEvent{text}}); }
  // Valid only while the window is open, since closing it empties the optional.
  std::string& query() { return *w.app.extras->help_query; }
  // The row of the command in the last frame; null when none was drawn.
  const brisa::ui::AccessNode* row(std::string_view id) {
    // Drawn rows carry a title but no id, so the id is first turned into its title through the
    // catalog and the buttons are then searched for that label.
    const commands::CatalogEntry* entry = nullptr;
    for (const commands::CatalogEntry& e : *w.app.catalog)
      if (e.id == id) entry = &e;
    if (entry == nullptr) return nullptr;
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button" && n.label == help_title(*entry)) return &n;
    return nullptr;
  }
  bool field_active() {
    ImGuiWindow* window = ImGui::FindWindowByName("Help");
    // ImGui makes an item's id from its window and label, so the field is recognised by asking the
    // window for the same id. The window is null until it has been drawn once.
    return window != nullptr && ImGui::GetActiveID() == window->GetID("##help-query");
  }
};

TEST_F(Help, TheQueryIsAOneLineSelectionOnly) {
  w.open_text("first trim-trailing-spaces\nsecond\n");
  struct Case {
    doc::Selection selection;
    const char* query;
  };
  // The name starts after "first " at 6 and is 20 characters long, so 6 to 26 stays on the line.
  // The line break is character 26, so 0 to 30 crosses it and gives no query; neither does a bare
  // caret.
  for (const Case c : {Case{{6, 26}, "trim-trailing-spaces"}, Case{{0, 30}, ""}, Case{{3, 3}, ""}}) {
    commands::testing::select(w, {c.selection});
    // The window is never closed in between, so each run must replace the query left by the one
    // before, also with an empty one.
    for (const char* id : {"help.index", "help.online-help"}) {
      ASSERT_EQ(w.run(id), DispatchResult::Done);
      EXPECT_EQ(*w.app.extras->help_query, c.query) << id;
    }
  }
}

TEST_F(Help, TheFieldTakesTheKeyboardOnceAndTabEnterRunsTheRow) {
  w.open_text("a  \nb\t\n");
  // A bare caret, so that the query starts empty and holds just what is typed.
  commands::testing::select(w, {{4, 4}});
  open_window();
  frame();
  EXPECT_TRUE(field_active());
  type("trim-trailing-spaces");
  EXPECT_EQ(query(), "trim-trailing-spaces");
  // Tab leaves the field for the first matching row and Enter runs it. The command acts on the
  // document behind the window, and the window closes.
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->help_query);
  EXPECT_EQ(w.text(), "a\nb\n");
}

TEST_F(Help, UpAndDownMoveBetweenTheRows) {
  w.open_text("x\n");
  open_window();
  frame();
  type("clipboards.user-clipboard-");
  press(ToolkitKey::Tab);
  // Tab lands on the first row; down, down and up then go 2, 3, 2, which is the user clipboard
  // named in the status.
  for (const ToolkitKey key : {ToolkitKey::ArrowDown, ToolkitKey::ArrowDown, ToolkitKey::ArrowUp}) press(key);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->help_query);
  EXPECT_EQ(w.status_text(), "Using user clipboard 2");
}

TEST_F(Help, AClickAwayKeepsTheFieldLeftAndEscapeCloses) {
  open_window("help.online-help");
  frame();
  ASSERT_TRUE(field_active());
  // On the window's own line of text: the focus request held for its first frame only.
  const ImGuiWindow* window = ImGui::FindWindowByName("Help");
  const float x = window->Pos.x + 40, y = window->Pos.y + 36;
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  // Two more frames, so that a focus request repeated in later frames would show up as an active
  // field again.
  frame();
  frame();
  EXPECT_FALSE(field_active());
  EXPECT_TRUE(w.app.extras->help_query);
  press(ToolkitKey::Escape);
  EXPECT_FALSE(w.app.extras->help_query);
}

TEST_F(Help, ACommandThatCannotRunSaysWhy) {
  w.open_text("x\n");
  open_window();
  frame();
  type("search.find-symbol");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  // The command is in this build but refuses to run: the window closes all the same and the status
  // gives the reason.
  EXPECT_FALSE(w.app.extras->help_query);
  EXPECT_EQ(w.status_text(), "Open a project and build its tag index first");
}

TEST_F(Help, ACommandNotInThisBuildIsMarkedAndDoesNotRun) {
  w.open_text("x\n");
  for (const std::string_view id : commands::commands_not_in_this_build()) {
    open_window();
    frame();
    type(std::string(id).c_str());
    // row() looks at what the last frame drew, so the list needs a frame with the typed query
    // first.
    frame();
    const brisa::ui::AccessNode* n = row(id);
    ASSERT_NE(n, nullptr) << id;
    EXPECT_FALSE(n->enabled) << id;
    EXPECT_EQ(n->value, "not in this build") << id;
    // Tried by mouse and then by keyboard. Neither may close the window or set a status, unlike a
    // command that runs and refuses.
    click((n->rect.x0 + n->rect.x1) / 2, (n->rect.y0 + n->rect.y1) / 2);
    press(ToolkitKey::Tab);
    press(ToolkitKey::Enter);
    EXPECT_TRUE(w.app.extras->help_query) << id;
    EXPECT_EQ(w.status_text(), "") << id;
    // Closes the window, so the next id starts from a newly opened one.
    press(ToolkitKey::Escape);
  }
  // A built one is runnable.
  open_window();
  frame();
  type("project.recent-projects");
  frame();
  const brisa::ui::AccessNode* built = row("project.recent-projects");
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(built->enabled);
  EXPECT_EQ(built->value, "");
}

TEST_F(Help, TheQuickOpenRowOpensQuickOpen) {
  w.open_text("x\n");
  open_window();
  frame();
  type("quick-open");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->help_query);
  // The row closes Help and opens another window of the extras, so both states are checked.
  EXPECT_TRUE(w.app.extras->quick_open);
}

class Welcome : public ::testing::Test, public testing::ExtrasFrames {
protected:
  platform::testing::TempDir dir;
  void open_window() {
    ASSERT_EQ(w.run("help.show-welcome-page"), DispatchResult::Done);
    // Gives the window time to open and put the keyboard on its first button, which the tests
    // count their Tabs from.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(w.app.extras->welcome_open);
  }
  std::vector<std::string>& recent() { return w.app.settings->prefs.session.recent_files; }
};

TEST_F(Welcome, EnterOnNewFileRunsItAndCloses) {
  open_window();
  // No Tab before it: New File already has the keyboard when the page opens.
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->welcome_open);
  ASSERT_EQ(w.app.tabs->size(), 1u);
}

TEST_F(Welcome, TabReachesTheRecentFilesAndEnterOpensOne) {
  for (int i = 0; i < 15; ++i) recent().push_back(dir.write("f" + std::to_string(i) + ".txt", "x").string());
  open_window();
  // Five buttons come before the files and the keyboard starts on the first one, so five Tabs
  // reach f0.txt and the sixth f1.txt.
  for (int i = 0; i < 6; ++i) press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->welcome_open);
  ASSERT_NE(app::active_document(w.app), nullptr);
  EXPECT_EQ(app::active_document(w.app)->document.path, dir / "f1.txt");
}

TEST_F(Welcome, OnlyTheFirstTenRecentFilesAreListed) {
  for (int i = 0; i < 15; ++i) recent().push_back(dir.write("f" + std::to_string(i) + ".txt", "x").string());
  open_window();
  // Past the five buttons and ten files the keyboard comes round to New File.
  for (int i = 0; i < 15; ++i) press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  ASSERT_EQ(w.app.tabs->size(), 1u);
  // A new document has no path. Had all 15 files been listed, fifteen Tabs would have stopped at
  // f10.txt and opened a document with one.
  EXPECT_FALSE(app::active_document(w.app)->document.path);
}

TEST_F(Welcome, ARecentFileThatIsGoneIsReportedAndThePageCloses) {
  recent() = {(dir / "gone.txt").string()};
  open_window();
  for (int i = 0; i < 5; ++i) press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->welcome_open);
  // The missing path must not become a new, empty document, although the page closes as it does
  // after a success.
  EXPECT_TRUE(w.app.tabs->empty());
  EXPECT_EQ(w.status_text(), "Could not open " + (dir / "gone.txt").string() + ": No such file or directory");
}

}  // namespace
}  // namespace penwright::extras
