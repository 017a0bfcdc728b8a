// The Favorite Files window in headless frames, by keyboard: Add the active file once only, open a
// favorite with Enter, Remove it, a missing file reported, kept and not opened, Escape closing the
// window; it first opens in the middle.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "extras_frames.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "settings/store.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;

class Favorites : public ::testing::Test, public testing::ExtrasFrames {
protected:
  platform::testing::TempDir dir;
  std::vector<std::string>& favorites() { return w.app.settings->prefs.session.favorites; }

  void open_window() {
    ASSERT_EQ(w.run("file.favorite-files"), commands::DispatchResult::Done);
    for (int i = 0; i < 3; ++i) frame();
  }
};

TEST_F(Favorites, AddsTheActiveFileOnceAndStaysOpen) {
  w.open_text("x");
  w.document().path = dir.write("a.txt", "a");
  open_window();
  press(ToolkitKey::Enter);
  press(ToolkitKey::Enter);
  EXPECT_EQ(favorites(), std::vector<std::string>{(dir / "a.txt").string()});
  EXPECT_TRUE(w.app.extras->favorites_open);
  press(ToolkitKey::Escape);
  EXPECT_FALSE(w.app.extras->favorites_open);
}

TEST_F(Favorites, FirstOpensInTheMiddle) {
  open_window();
  const ImGuiWindow* window = ImGui::FindWindowByName("Favorite Files");
  ASSERT_NE(window, nullptr);
  EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 500, 1);
  EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 350, 1);
}

TEST_F(Favorites, TheHeightFollowsTheListWithoutInput) {
  favorites() = {dir.write("a.txt", "a").string()};
  w.open_text("x");
  w.document().path = dir.write("b.txt", "b");
  open_window();
  const auto window = [] { return ImGui::FindWindowByName("Favorite Files"); };
  // As the program runs when nothing happens: a frame only when one was asked for.
  const auto idle = [&] {
    for (int i = 0; i < 10; ++i) {
      const auto due = driver.ui().repaint().deadline();
      if (!due || *due > brisa::ui::RepaintScheduler::Clock::now()) return;
      frame();
    }
  };
  const float one_row = window()->Size.y;
  press(ToolkitKey::Enter);  // Add the active file
  idle();
  ASSERT_EQ(favorites().size(), 2u);
  EXPECT_GT(window()->Size.y, one_row);
  EXPECT_FALSE(window()->ScrollbarY) << "the new favorite is under a scroll bar";
  EXPECT_EQ(window()->Size.x, 480) << "the width stays";
}

TEST_F(Favorites, EnterOpensARowAndRemoveDropsIt) {
  const fs::path b = dir.write("b.txt", "bee\n");
  favorites() = {(dir / "gone.txt").string(), b.string()};
  open_window();
  // Add is disabled without an active file: Tab goes from it to the first row.
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_EQ(favorites().size(), 2u) << "a missing file stays in the list";
  EXPECT_EQ(app::active_document(w.app), nullptr) << "a missing file is not opened as a new one";
  EXPECT_EQ(w.status_text(), "Could not open " + (dir / "gone.txt").string() + ": No such file or directory");
  press(ToolkitKey::Tab);
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  ASSERT_NE(app::active_document(w.app), nullptr);
  EXPECT_EQ(app::active_document(w.app)->document.path, b);
  press(ToolkitKey::Tab);
  press(ToolkitKey::Enter);
  EXPECT_EQ(favorites(), std::vector<std::string>{(dir / "gone.txt").string()});
}

}  // namespace
}  // namespace penwright::extras
