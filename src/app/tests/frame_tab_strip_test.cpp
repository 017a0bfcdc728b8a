// The tab strip: titles, the drag target, its requests from real pointer input, and carrying them out.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/tab_strip.hpp"
#include "editor/tab.hpp"

namespace penwright::app {
namespace {

using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

TEST(TabTitle, CutByCharactersAt29) {
  // 28 characters are the most shown whole. A title of 29 keeps 27 and gains the ellipsis, so a
  // cut title is 28 characters long as well.
  const std::string t28(28, 'a'), t29(29, 'a');
  EXPECT_EQ(tab_title_text(t28), t28);
  EXPECT_EQ(tab_title_text(t29), std::string(27, 'a') + "…");
  std::string wide;
  // Each of these letters takes two bytes in UTF-8, so a cut at 27 bytes would split the
  // fourteenth letter in half.
  for (int i = 0; i < 30; ++i) wide += "é";
  std::string expected;
  for (int i = 0; i < 27; ++i) expected += "é";
  EXPECT_EQ(tab_title_text(wide), expected + "…");
  EXPECT_EQ(tab_title_text(""), "");
}

TEST(TabDrag, HalfATabWidthMovesOnePlace) {
  struct Case {
    std::size_t index, count;
    float dx;
    std::size_t target;
  };
  // Tabs are 193 points apart and the distance is rounded to whole places: 96.5 / 193 is 0.5 and
  // moves one, 96.0 falls just short and moves none, and 1.4 places count as one. The result is
  // held within the row, so 2000 points, about ten places, stop at index 2.
  for (const Case c : {Case{0, 3, 96.5f, 1}, Case{0, 3, 96.0f, 0}, Case{1, 3, -96.5f, 0}, Case{0, 3, 2000, 2},
                       Case{2, 3, -2000, 0}, Case{1, 3, 193 * 1.4f, 2}})
    EXPECT_EQ(drag_target(c.index, c.count, 500 + c.dx, 500), c.target) << c.index << " " << c.dx;
}

TEST(TabRequests, MoveActivateCloseInOrder) {
  App app;
  brisa::ui::Ui ui;
  for (int i = 0; i < 3; ++i) new_untitled_document(app);
  const std::uint64_t first = (*app.tabs)[0].document_id, last = (*app.tabs)[2].document_id;
  app.close_queue = CloseQueue{{last}, true, false};
  TabStripRequests r;
  r.move = std::pair<std::size_t, std::size_t>(0, 2);
  // The move is carried out before the close, so the close index refers to the new order: first,
  // second, last becomes second, last, first, and index 1 is the last document.
  r.close = 1;
  apply_tab_requests(app, ui, r);
  EXPECT_EQ((*app.tabs)[2].document_id, first);
  EXPECT_EQ(app.active_tab, 2u);
  ASSERT_TRUE(app.close_queue);
  EXPECT_EQ(app.close_queue->ids, std::deque<std::uint64_t>{last});
  // Closing a tab must not end the application once its queue is done.
  EXPECT_FALSE(app.close_queue->exit_when_done);

  TabStripRequests out_of_range;
  // An index past the end is ignored and leaves the queue as it was.
  out_of_range.close = 7;
  apply_tab_requests(app, ui, out_of_range);
  EXPECT_EQ(app.close_queue->ids, std::deque<std::uint64_t>{last});
  TabStripRequests new_file;
  new_file.new_document = true;
  apply_tab_requests(app, ui, new_file);
  // Four, because the earlier close only queued its document: the three tabs are still there when
  // the new one is added.
  EXPECT_EQ(app.tabs->size(), 4u);
  EXPECT_EQ(app.active_tab, 3u);
  EXPECT_EQ(app.focus_countdown, 3);
}

class TabStripFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{900, 200};
  App app;
  TabStripRequests last;

  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 28));
      ImGui::Begin("tabs", nullptr, ImGuiWindowFlags_NoDecoration);
      // Replaced on every frame, so a request has to be read before the next frame is drawn.
      last = show_tab_strip(ui, *app.documents, *app.tabs, app.active_tab, view::active_palette());
      ImGui::End();
    });
  }
  // A click at x on the tab row.
  void click(float x, PointerButton button) {
    const float y = 14;
    // The pointer arrives a frame ahead of the press, so the tab under it is already hovered when
    // the button goes down.
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, button, true, {}}});
    // A request may come on the press or on the release. The release frame overwrites last, so the
    // press frame's requests are kept here and fill in whatever the release didn't ask for.
    const TabStripRequests pressed = last;
    frame({PointerButtonEvent{x, y, button, false, {}}});
    if (!last.close) last.close = pressed.close;
    if (!last.activate) last.activate = pressed.activate;
  }
};

TEST_F(TabStripFrames, ClicksActivateMiddleClickAndCloseButtonClose) {
  for (int i = 0; i < 3; ++i) new_untitled_document(app);
  app.active_tab = 0;
  frame();
  EXPECT_EQ(last.close, std::nullopt);
  // The tabs start at the window's left padding; each is 193 points from the next.
  const float left = ImGui::GetStyle().WindowPadding.x;
  click(left + 193 + 40, PointerButton::Primary);
  EXPECT_EQ(last.activate, 1u);
  EXPECT_EQ(last.close, std::nullopt);
  click(left + 2 * 193 + 40, PointerButton::Middle);
  EXPECT_EQ(last.close, 2u);
  // A tab is 190 points wide with a gap of 3 after it; 12 points in from its right edge is the
  // close button. Clicking there must not activate the tab too.
  click(left + 190 - 12, PointerButton::Primary);
  EXPECT_EQ(last.close, 0u);
  EXPECT_EQ(last.activate, std::nullopt);
}

TEST_F(TabStripFrames, ModifiedTabIsLabelledAndNoTabsLeavesThePlusButton) {
  new_untitled_document(app);
  app.documents->begin()->second.document.forced_modified = true;
  frame();
  bool labelled = false;
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
    labelled |= n.role == "tab" && n.label.ends_with(", modified");
  EXPECT_TRUE(labelled);

  // Only the tabs go, the document stays in app.documents: the strip draws its row from the tabs.
  app.tabs->clear();
  frame();
  ASSERT_EQ(driver.ui().access_nodes().size(), 1u);
  EXPECT_EQ(driver.ui().access_nodes()[0].label, "New File");
  EXPECT_EQ(driver.ui().access_nodes()[0].role, "button");
}

TEST_F(TabStripFrames, ARowTooWideScrollsByArrowsBesideItAndNeverDrawsAScrollBarOverTheTitles) {
  // The pointer returned points into the current frame's nodes, so it must not be used after
  // another frame is drawn.
  const auto find = [&](std::string_view role, std::string_view label) -> const brisa::ui::AccessNode* {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  };
  const auto tab_left = [&](std::size_t i) {
    std::size_t seen = 0;
    // The role is tested first, so only tabs are counted, in the order they were drawn.
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "tab" && seen++ == i) return n.rect.x0;
    return -1.0f;
  };
  // Four tabs take 4 * 193 = 772 of the window's 900 points; the eight made further down need 1544
  // and overflow.
  for (int i = 0; i < 4; ++i) new_untitled_document(app);
  app.active_tab = 0;
  frame();
  EXPECT_FALSE(find("button", "Scroll the tabs right"));  // four tabs fit

  for (int i = 0; i < 4; ++i) new_untitled_document(app);
  app.active_tab = 0;
  frame();
  frame();
  const brisa::ui::AccessNode* right = find("button", "Scroll the tabs right");
  ASSERT_TRUE(right);
  ASSERT_TRUE(find("button", "Scroll the tabs left"));
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(window->Name).find("tab-scroll") != std::string_view::npos) {
      EXPECT_FALSE(window->ScrollbarX) << window->Name;
      EXPECT_LE(window->Pos.x + window->Size.x, right->rect.x0 - 2 * 3 - 22 + 1);  // the strip ends before the arrows
    }
  const float first = tab_left(0);
  // A copy, because click draws frames that replace the nodes right points into.
  const brisa::ui::AccessNode arrow = *right;
  click((arrow.rect.x0 + arrow.rect.x1) / 2, PointerButton::Primary);
  frame();
  EXPECT_FLOAT_EQ(tab_left(0), first - 193);

  // A tab that becomes active out of view is scrolled into it, once.
  app.active_tab = 7;
  frame();
  frame();
  const float last_right = tab_left(7) + 190;
  EXPECT_LE(last_right, find("button", "Scroll the tabs left")->rect.x0);
  // Also fails if tab 7 was not drawn at all, since tab_left then returns -1.
  EXPECT_GT(tab_left(7), 0);
}

}  // namespace
}  // namespace penwright::app
