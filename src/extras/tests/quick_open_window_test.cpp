// Quick Open in headless frames over a real folder: the candidates arrive from their job while the
// typed query is kept, Enter opens the best match, Down and Up move the highlight, an absolute path
// opens at once, a click on a row opens it, Escape closes, and a project lists its own files.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "extras/extras_state.hpp"
#include "extras_frames.hpp"
#include "workspace/project.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;

class QuickOpen : public ::testing::Test, public testing::ExtrasFrames {
protected:
  platform::testing::TempDir dir;
  // Initialised from dir, so it has to be declared after it.
  fs::path root = dir / "tree";

  void SetUp() override {
    // The file under node_modules is there to be left out: it would match "main" if the walk went
    // into that folder.
    for (const char* file : {"src/main.rs", "src/lib.rs", "docs/readme.md", "a/b/c.txt", "main.c", "node_modules/main.js"}) {
      fs::create_directories((root / file).parent_path());
      platform::testing::write_text(root / file, std::string(file) + "\n");
    }
    w.open_text("x\n");
    // The path is set by hand on an unsaved text. Its folder is what Quick Open takes as its root
    // when no project is open.
    w.document().path = root / "main.c";
  }
  // Dereferences an optional, so it may be called only while the window is open.
  QuickOpenState& state() { return *w.app.extras->quick_open; }
  // Opens the window and waits for its candidates.
  void open_window() {
    ASSERT_EQ(w.run("file.quick-open"), DispatchResult::Done);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The window check comes first because state() needs an open window. Frames must keep running,
    // since it is a frame that takes the job's result over, and the deadline ends the wait if none
    // comes.
    while (w.app.extras->quick_open && state().listing && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      frame();
    }
    ASSERT_TRUE(w.app.extras->quick_open);
    ASSERT_FALSE(state().listing);
    frame();
  }
  void type(const char* text) { frame({brisa::ui::TextEvent{text}}); }
  // Gives nullopt both without an active document and for one that has no path.
  std::optional<fs::path> active_path() {
    const app::DocumentEntry* entry = app::active_document(w.app);
    return entry != nullptr ? entry->document.path : std::nullopt;
  }
  // The matches hold indices into candidates, so the texts come out in rank order, not in path
  // order.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const QuickOpenMatch& m : state().matches) out.push_back(state().candidates[m.candidate].display);
    return out;
  }
};

TEST_F(QuickOpen, ListsTheDocumentsFolderAndEnterOpensTheBestMatch) {
  open_window();
  EXPECT_EQ(state().root, root);
  // An empty query scores every file 0, which leaves the order by path.
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/b/c.txt", "docs/readme.md", "main.c", "src/lib.rs", "src/main.rs"}));
  type("main");
  // "main.c" scores 0: nothing is skipped and 6 / 8 is 0. "src/main.rs" scores 4 / 4 + 11 / 8 = 2.
  EXPECT_EQ(shown(), (std::vector<std::string>{"main.c", "src/main.rs"}));
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->quick_open);
  EXPECT_EQ(active_path(), root / "main.c");
}

TEST_F(QuickOpen, DownAndUpMoveTheHighlightWithinTheListAndTypingResetsIt) {
  open_window();
  press(ToolkitKey::ArrowUp);
  EXPECT_EQ(state().selected, 0u);
  // Seven presses on five rows: the highlight stops at index 4 and does not wrap round.
  for (int i = 0; i < 7; ++i) press(ToolkitKey::ArrowDown);
  EXPECT_EQ(state().selected, 4u);
  press(ToolkitKey::ArrowUp);
  EXPECT_EQ(state().selected, 3u);
  type("r");
  EXPECT_EQ(state().selected, 0u);
  // Both files under src score 1 and keep their path order. In "docs/readme.md" the r comes after
  // 5 characters, so it scores 5 / 4 + 14 / 8 = 2.
  EXPECT_EQ(shown(), (std::vector<std::string>{"src/lib.rs", "src/main.rs", "docs/readme.md"}));
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);
  EXPECT_EQ(active_path(), root / "docs/readme.md");
}

TEST_F(QuickOpen, WhileListingTheQueryIsKeptAndAnAbsolutePathOpensAtOnce) {
  const fs::path outside = dir.write("outside.txt", "o\n");
  ASSERT_EQ(w.run("file.quick-open"), DispatchResult::Done);
  // A listing that never ends: the window must go on answering.
  auto [sender, receiver] = platform::make_channel<QuickOpenListing>();
  // Replaces the real job's receiver. The test holds the sender and sends nothing, so the window
  // stays in its listing state.
  state().listing = std::move(receiver);
  for (int i = 0; i < 3; ++i) frame();
  type("zz");
  // There are no candidates yet and "zz" is not an absolute path, so Enter has nothing to open and
  // must neither close the window nor clear the query.
  press(ToolkitKey::Enter);
  ASSERT_TRUE(w.app.extras->quick_open);
  EXPECT_EQ(state().query, "zz");
  // A folder and a link are not files to open.
  fs::create_directory_symlink(root, dir / "link");
  for (const fs::path& not_a_file : {root / "src", dir / "link"}) {
    state().query = not_a_file.string();
    press(ToolkitKey::Enter);
    ASSERT_TRUE(w.app.extras->quick_open) << not_a_file;
  }
  // This file lies outside the listed root and no candidates have arrived, so it can be opened
  // only by its path.
  state().query = outside.string();
  press(ToolkitKey::Enter);
  EXPECT_FALSE(w.app.extras->quick_open);
  EXPECT_EQ(active_path(), outside);
  EXPECT_FALSE(sender.send({}));  // the window's receiver went with it
}

TEST_F(QuickOpen, ReopeningDropsTheOldListingAndEmptiesTheQuery) {
  ASSERT_EQ(w.run("file.quick-open"), DispatchResult::Done);
  auto [sender, receiver] = platform::make_channel<QuickOpenListing>();
  state().listing = std::move(receiver);
  state().query = "abc";
  ASSERT_EQ(w.run("file.quick-open"), DispatchResult::Done);
  // send fails once the receiver is gone, which shows that the second call dropped the old listing
  // instead of keeping it beside the new one.
  EXPECT_FALSE(sender.send({}));
  EXPECT_EQ(state().query, "");
}

TEST_F(QuickOpen, AClickOnARowOpensItAndEscapeClosesWithoutOpening) {
  open_window();
  frame();
  ImGuiWindow* rows = nullptr;
  // ImGui draws the rows in a child window with a generated name, so it is found through its
  // parent's name.
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (window->ParentWindow != nullptr && std::string_view(window->ParentWindow->Name) == "Quick Open") rows = window;
  ASSERT_NE(rows, nullptr);
  // One row is taken as 12 units plus the item spacing. One and a half rows below the first item's
  // top falls inside the second row, "docs/readme.md" for an empty query.
  const float row = 12 + ImGui::GetStyle().ItemSpacing.y;
  const float x = rows->Pos.x + 40, y = rows->DC.CursorStartPos.y + row * 1.5f;  // the second row
  // Move, press and release each get a frame, so that ImGui sees the row hovered first, then the
  // button go down, then up.
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  EXPECT_FALSE(w.app.extras->quick_open);
  EXPECT_EQ(active_path(), root / "docs/readme.md");

  // Counted after the click has opened its file, so the comparison at the end covers the Escape
  // alone.
  const std::size_t tabs = w.app.tabs->size();
  open_window();
  type("src");
  press(ToolkitKey::Escape);
  EXPECT_FALSE(w.app.extras->quick_open);
  EXPECT_EQ(w.app.tabs->size(), tabs);
}

TEST_F(QuickOpen, AProjectListsItsOwnFilesUnderItsFolder) {
  // The project lies in src while the active document lies one folder up, so the root checked
  // below can come only from the project.
  auto [path, project] = workspace::project_file_name(root / "src", "Demo");
  project.members = {workspace::Member{workspace::Member::File{"main.rs"}}};
  ASSERT_TRUE(workspace::save_project(project));
  // Loaded back from disk, so the members come from the saved file and not from the object built
  // here.
  w.app.workspace->project = workspace::load_project(path).value();
  open_window();
  EXPECT_EQ(state().root, root / "src");
  // src/lib.rs exists in the same folder but is no member, so it must not appear.
  EXPECT_EQ(shown(), (std::vector<std::string>{"main.rs"}));
}

}  // namespace
}  // namespace penwright::extras
