// The project tree in headless frames: fold defaults and ids, the folder title, file names, the
// 5,000-row cap and rows in view only, clicks, a new file shown without input, a node listing
// again when reopened or when what it lists changes, and the name filter.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <brisa-ui/headless.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <platform/testing/support.hpp>

#include "members.hpp"
#include "workspace/project_tree.hpp"

namespace penwright::workspace {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace ui = brisa::ui;

class ProjectTreeFrames : public ::testing::Test {
 protected:
  platform::testing::TempDir dir;
  ui::HeadlessDriver driver{600, 800};
  ProjectTreeCache cache;
  Project project = in_folder(dir.path(), {});
  std::optional<fs::path> open;
  std::string filter;
  std::mutex mutex;
  std::condition_variable repainted;
  int repaints = 0;

  ProjectTreeFrames() {
    cache.repaint = [this] {
      std::lock_guard lock(mutex);
      ++repaints;
      repainted.notify_all();
    };
  }
  ~ProjectTreeFrames() override { cache.nodes.clear(); }

  void frame(std::vector<ui::Event> events = {}) {
    driver.frame(std::move(events), [&](ui::Ui& frame_ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 800));
      ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
      for (const Member& member : project.members) show_member_tree(frame_ui, project, member, filter, open, 0, cache);
      ImGui::End();
    });
  }
  std::vector<const ui::AccessNode*> nodes(std::string_view role) {
    std::vector<const ui::AccessNode*> out;
    for (const ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == role) out.push_back(&n);
    return out;
  }
  const ui::AccessNode* node(std::string_view role, std::string_view label) {
    for (const ui::AccessNode* n : nodes(role))
      if (n->label == label) return n;
    return nullptr;
  }
  std::string fold(std::string_view title) {
    const ui::AccessNode* n = node("tree-node", title);
    return n ? n->value : "absent";
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const ui::AccessNode* n : nodes("tree-item")) out.push_back(n->label);
    return out;
  }
  void click(std::string_view role, std::string_view label) {
    const ui::AccessNode* n = node(role, label);
    ASSERT_TRUE(n) << label;
    const float x = (n->rect.x0 + n->rect.x1) / 2, y = (n->rect.y0 + n->rect.y1) / 2;
    frame({ui::PointerMoved{x, y}});
    frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, true, {}}});
    frame({ui::PointerButtonEvent{x, y, ui::PointerButton::Primary, false, {}}});
  }
  // Frames until every open folder node has its listing.
  void frames_until_listed() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      frame();
      const bool all = std::all_of(cache.nodes.begin(), cache.nodes.end(), [](const auto& e) { return e.second.listing.has_value(); });
      if (all || std::chrono::steady_clock::now() > deadline) break;
      std::unique_lock lock(mutex);
      repainted.wait_for(lock, 10ms);
    }
    frame();
  }
  const FolderNodeListing& only_node() {
    EXPECT_EQ(cache.nodes.size(), 1u);
    return cache.nodes.begin()->second;
  }
};

TEST_F(ProjectTreeFrames, FoldDefaultsTitlesAndNames) {
  touch(dir / "sub/s.txt");
  touch(dir / "top.txt");
  project.members = {group("g", {group("inner", {file("x/y.c")}), folder("sub")}), folder("."), file(""),
                     file("a/.."), file("b/./")};
  frames_until_listed();
  EXPECT_EQ(fold("g"), "open");
  EXPECT_EQ(fold("inner"), "open");
  EXPECT_EQ(fold("sub/"), "closed");  // a folder inside a group starts closed
  const std::string title = dir.path().filename().native() + "/";
  EXPECT_EQ(fold(title), "open");
  EXPECT_EQ(rows(), (std::vector<std::string>{"y.c", "sub/s.txt", "top.txt", "", "", "b"}));
  EXPECT_EQ(cache.nodes.size(), 1u);  // the open folder node only

  // The fold state is kept under ids made of the kind, the name or member, and the depth.
  click("tree-node", "g");
  EXPECT_EQ(fold("g"), "closed");
  EXPECT_EQ(fold("inner"), "absent");
  std::get<Member::Group>(project.members[0].kind).members.push_back(file("z"));
  frame();
  EXPECT_EQ(fold("g"), "closed");
  std::get<Member::Group>(project.members[0].kind).name = "h";
  frame();
  EXPECT_EQ(fold("h"), "open");
  click("tree-node", title);
  EXPECT_EQ(fold(title), "closed");
  EXPECT_TRUE(cache.nodes.empty());  // closing drops the node's listing
  std::get<Member::Folder>(project.members[1].kind).recursive = false;
  frames_until_listed();
  EXPECT_EQ(fold(title), "open");
  EXPECT_EQ(rows(), (std::vector<std::string>{"y.c", "z", "top.txt", "", "", "b"}));
}

TEST_F(ProjectTreeFrames, AClickOpensTheFileByItsAbsolutePath) {
  touch(dir / "rel/a.txt");
  touch(dir / "d/##b.txt");
  project.members = {file("rel/./a.txt"), folder("d")};
  frames_until_listed();
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt", "##b.txt"}));
  click("tree-item", "a.txt");
  EXPECT_EQ(open, dir / "rel/a.txt");
  click("tree-item", "##b.txt");
  EXPECT_EQ(open, dir / "d/##b.txt");
}

TEST_F(ProjectTreeFrames, AFolderNodeShowsTheFirst5000FilesAndLaysOutOnlyThoseInView) {
  fs::create_directories(dir / "many");
  for (int i = 0; i <= 5000; ++i) platform::testing::write_text(dir / fmt::format("many/f{:04}", i), "");
  project.members = {folder("many")};
  frames_until_listed();
  const FolderNodeListing& node = only_node();
  ASSERT_EQ(node.listing->rows.size(), 5000u);
  EXPECT_EQ(node.listing->rows.back().text, "f4999");
  // Its last line says files are missing, whatever the filter shows.
  EXPECT_TRUE(this->node("text", "first 5,000 of 5,001 files shown"));
  const std::vector<std::string> drawn = rows();
  EXPECT_GT(drawn.size(), 10u);
  EXPECT_LT(drawn.size(), 100u);
  EXPECT_EQ(drawn.front(), "f0000");

  // The filter over all 5,000 rows: those whose lower-cased text holds it.
  filter = "7";
  frame();
  std::size_t sevens = 0;
  for (int i = 0; i < 5000; ++i) sevens += fmt::format("f{:04}", i).find('7') != std::string::npos;
  EXPECT_EQ(node.shown.size(), sevens);
  EXPECT_EQ(rows().front(), "f0007");
  filter = "f49";
  frame();
  EXPECT_EQ(node.shown.size(), 100u);
  EXPECT_EQ(rows().front(), "f4900");
  filter = "F49";  // the caller lower-cases the filter
  frame();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(this->node("text", "first 5,000 of 5,001 files shown"));
  // At the limit nothing is missing.
  fs::remove(dir / "many/f5000");
  filter.clear();
  const auto deadline = std::chrono::steady_clock::now() + 30s;  // the job looks again once a second
  while (!nodes("text").empty() && std::chrono::steady_clock::now() < deadline) {
    frame();
    std::unique_lock lock(mutex);
    repainted.wait_for(lock, 10ms);
  }
  EXPECT_TRUE(nodes("text").empty());
  EXPECT_EQ(only_node().listing->rows.size(), 5000u);
}

TEST_F(ProjectTreeFrames, ANewFileShowsWithoutInputAndAReopenedNodeListsAgain) {
  touch(dir / "w/old.txt");
  project.members = {folder("w")};
  frames_until_listed();
  EXPECT_EQ(rows(), std::vector<std::string>{"old.txt"});
  int before = 0;
  {
    std::lock_guard lock(mutex);
    before = repaints;
  }
  touch(dir / "w/new.txt");
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(repainted.wait_for(lock, 2s, [&] { return repaints > before; }));
  }
  frame();
  EXPECT_EQ(rows(), (std::vector<std::string>{"new.txt", "old.txt"}));

  const std::string title = "w/";
  click("tree-node", title);
  EXPECT_TRUE(cache.nodes.empty());
  click("tree-node", title);
  EXPECT_EQ(fold(title), "open");
  frames_until_listed();
  EXPECT_EQ(rows(), (std::vector<std::string>{"new.txt", "old.txt"}));

  // What the node lists changing lists anew: the inherited filter, the hidden rule.
  touch(dir / "w/.hidden.txt");
  project.filter = "n*";
  frames_until_listed();
  EXPECT_EQ(rows(), std::vector<std::string>{"new.txt"});
  project.exclude_hidden = false;
  project.filter = "*";
  frames_until_listed();
  EXPECT_EQ(rows(), (std::vector<std::string>{".hidden.txt", "new.txt", "old.txt"}));
}

TEST_F(ProjectTreeFrames, ANodeNoLongerDrawnLosesItsListing) {
  touch(dir / "d/a.txt");
  project.members = {group("g", {folder("d")}), file("x")};
  frame();
  click("tree-node", "d/");
  frames_until_listed();
  EXPECT_EQ(cache.nodes.size(), 1u);
  click("tree-node", "g");  // the folder node is no longer drawn at all
  EXPECT_EQ(fold("d/"), "absent");
  frame();
  EXPECT_TRUE(cache.nodes.empty());
  click("tree-node", "g");
  EXPECT_EQ(fold("d/"), "open");  // the toolkit kept its fold state
  frames_until_listed();
  EXPECT_EQ(rows(), (std::vector<std::string>{"a.txt", "x"}));
}

}  // namespace
}  // namespace penwright::workspace
