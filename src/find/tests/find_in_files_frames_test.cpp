// The Find in Files window and the results panel in headless frames: the hover text of a Replace
// All that is not ready, Enter in the folder field, the "Unreadable:" lines and their cap, and
// closing the panel during a search.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <sys/stat.h>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/tests/app_test_support.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_ui.hpp"
#include "find/tests/job_gate.hpp"

namespace penwright::find {
namespace {

using namespace app::testing;
using app::App;
using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// The visible characters the last frame drew, in drawing order (spaces draw nothing): each glyph is
// a quad whose first corner has the glyph's top-left texture coordinates.
std::string drawn_text(const ImDrawData& data, const ImFont& font) {
  std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
  for (const ImFontGlyph& g : font.Glyphs)
    if (g.Visible) by_corner[{g.U0, g.V0}] = &g;
  std::string out;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const auto it = by_corner.find({v[i].uv.x, v[i].uv.y});
      if (it == by_corner.end() || v[i + 2].uv.x != it->second->U1 || v[i + 2].uv.y != it->second->V1) continue;
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, it->second->Codepoint);
      out += utf8;
      i += 3;
    }
  }
  return out;
}

std::string without_spaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool tooltip_shown() {
  const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w != nullptr && w->Active;
}

class FindInFilesFrames : public ::testing::Test {
 protected:
  TempDir dir;
  App app = memory_app();
  FindInFilesState& s = *app.find_in_files;

  explicit FindInFilesFrames(float height = 760) : driver(1120, height) {}

  // One frame of the window and of the panel (in a window below it), then the poll.
  void frame(std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      draw_find_in_files(app, ui);
      ImGui::SetNextWindowPos(ImVec2(0, 400));
      ImGui::SetNextWindowSize(ImVec2(1120, ImGui::GetIO().DisplaySize.y - 400));
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
      draw_find_results(app, ui);
      ImGui::End();
      poll_find_in_files(s);
    });
  }
  void hover(ImVec2 at) {
    frame({PointerMoved{at.x, at.y}});
    frame({PointerMoved{at.x + 1, at.y}});
  }
  void click(ImVec2 at) {
    hover(at);
    frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, false, {}}});
  }
  void search(std::string query, const std::function<void()>& repaint = {}) {
    s.query_text = std::move(query);
    start_find_in_files(s, repaint, io::default_encoding());
  }
  void frames_until_done() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.receiver && std::chrono::steady_clock::now() < deadline) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(s.receiver) << "the job did not end";
  }
  void press(ToolkitKey k) {
    frame({KeyEvent{k, k, true, false, {}}, KeyEvent{k, k, false, false, {}}});
    frame();
  }
  std::string text() { return drawn_text(driver.draw_data(), driver.font()); }
  const brisa::ui::AccessNode* node(std::string_view label) {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }

  brisa::ui::HeadlessDriver driver;
};

// Replace All… stays disabled, saying why on hover, until a finished search of the query the fields
// give now; then it asks for confirmation.
TEST_F(FindInFilesFrames, ReplaceAllSaysWhyItWaitsUntilTheFieldsQueryWasFound) {
  write_text(dir / "a.txt", "needle\n");
  s.folder_text = dir.path().string();
  open_find_in_files(s, true, std::nullopt);
  s.query_text = "needle";
  s.match_case = true;
  for (int i = 0; i < 3; ++i) frame();
  const ImGuiWindow* window = ImGui::FindWindowByName("###find-in-files");
  ASSERT_NE(window, nullptr);
  // Replace All… is the last row's second button, after the 90-point Find All.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 replace_all(window->Pos.x + style.WindowPadding.x + 90 + style.ItemSpacing.x + 55,
                           window->Pos.y + window->Size.y - style.WindowPadding.y - 14);
  const auto says_find_first = [&] {
    return tooltip_shown() && text().find("FindAllfirsttoseewhatwillchange") != std::string::npos;
  };

  hover(replace_all);
  EXPECT_TRUE(says_find_first()) << text();
  click(replace_all);
  EXPECT_FALSE(s.confirm_replace);

  search("needle");
  frames_until_done();
  hover(replace_all);
  EXPECT_FALSE(says_find_first());

  s.match_case = false;  // another query than the rows came from
  hover(replace_all);
  EXPECT_TRUE(says_find_first());

  s.match_case = true;
  click(replace_all);
  EXPECT_TRUE(s.confirm_replace);
}

// Enter in the folder field runs Find All as it does in the Find field; a pipe in the folder is
// passed over and said so under the rows.
TEST_F(FindInFilesFrames, EnterInTheFolderFieldFindsAllAndPipesAreReported) {
  write_text(dir / "a.txt", "needle\n");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  s.folder_text = dir.path().string();
  open_find_in_files(s, false, std::nullopt);
  s.query_text = "needle";
  for (int i = 0; i < 3; ++i) frame();
  // The folder field is the grid's second row; the label column is narrower than 150 points.
  const ImGuiWindow* window = ImGui::FindWindowByName("###find-in-files");
  ASSERT_NE(window, nullptr);
  const float row = ImGui::GetFrameHeight() + 2 * 4;
  click(ImVec2(window->DC.CursorStartPos.x + 200, window->DC.CursorStartPos.y + 1.5f * row));
  press(ToolkitKey::End);
  frame({brisa::ui::TextEvent{"/"}});
  frame();
  press(ToolkitKey::Enter);
  ASSERT_EQ(s.folder_text, dir.path().string() + "/") << s.query_text;
  ASSERT_TRUE(s.results_shown);
  frames_until_done();
  EXPECT_EQ(s.results.size(), 1u);
  frame();
  const std::string drawn = text();
  EXPECT_NE(drawn.find("1hitsin1files(1searched,1unreadable)"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(without_spaces(fmt::format("Unreadable: {} (not a regular file)", (dir / "pipe").string()))),
            std::string::npos)
      << drawn;
}

class TallFindInFilesFrames : public FindInFilesFrames {
 protected:
  TallFindInFilesFrames() : FindInFilesFrames(1500) {}
};

// Every unreadable file counts in the status line; the panel lists the first 50 of them.
TEST_F(TallFindInFilesFrames, ShowsAtMostFiftyUnreadableLines) {
  write_text(dir / "a.txt", "needle\n");
  for (int i = 0; i < 60; ++i) fs::create_symlink(dir / "gone", dir / fmt::format("l{:02}", i));
  s.folder_text = dir.path().string();
  open_find_in_files(s, false, std::nullopt);
  s.match_case = true;
  search("needle");
  frames_until_done();
  ASSERT_EQ(s.outcome->problems.size(), 60u);
  frame();
  const std::string drawn = text();
  EXPECT_NE(drawn.find("1hitsin1files(1searched,60unreadable)"), std::string::npos) << drawn;
  EXPECT_EQ(count(drawn, "Unreadable:"), 50u) << drawn;
  EXPECT_NE(drawn.find(without_spaces(fmt::format("Unreadable: {} (broken link: ", (dir / "l49").string()))),
            std::string::npos);
  EXPECT_EQ(drawn.find(without_spaces((dir / "l50").string())), std::string::npos);
}

// The panel's "x" during a search stops the job without waiting for it; the rows already found
// stay, and the file being searched is finished.
TEST_F(FindInFilesFrames, ClosingThePanelStopsTheSearchWithoutWaitingForIt) {
  std::string lines;
  for (int i = 0; i < 1500; ++i) lines += "needle\n";
  write_text(dir / "a.txt", lines);
  write_text(dir / "b.txt", "needle\n");
  s.folder_text = dir.path().string();
  open_find_in_files(s, false, std::nullopt);
  s.match_case = true;
  testing::JobGate gate;
  search("needle", gate.repaint());
  const std::shared_ptr<std::atomic<bool>> stop = s.stop_flag;
  // The worker waits in its repaint after sending its first thousand hits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (s.results.size() < hits_per_message && std::chrono::steady_clock::now() < deadline) frame();
  ASSERT_EQ(s.results.size(), hits_per_message);
  ASSERT_TRUE(gate.held());
  const brisa::ui::AccessNode* close = node("Close results");
  ASSERT_NE(close, nullptr);
  EXPECT_NE(text().find("Searching"), std::string::npos);

  // These frames run while the worker is held: closing must not wait for it.
  click(ImVec2((close->rect.x0 + close->rect.x1) / 2, (close->rect.y0 + close->rect.y1) / 2));
  EXPECT_FALSE(s.results_shown);
  EXPECT_TRUE(stop->load());
  frame();
  EXPECT_EQ(node("Close results"), nullptr);

  gate.open();
  frames_until_done();
  ASSERT_TRUE(s.outcome);
  EXPECT_TRUE(s.outcome->stopped);
  EXPECT_EQ(s.outcome->files_searched, 1u);
  EXPECT_EQ(s.results.size(), 1500u);
}

}  // namespace
}  // namespace penwright::find
