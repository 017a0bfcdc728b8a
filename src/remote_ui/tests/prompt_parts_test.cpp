// The prompt button row and window frame, on frames drawn headless.
#include <brisa-ui/headless.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "remote_ui/prompt_parts.hpp"

namespace penwright::remote_ui {
namespace {

using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// Draws the prompt in a headless 800 by 600 frame and hands back the answer of its button row.
// Each run also measures where the buttons and the window centre lie, and click feeds those points
// back as pointer events, so a frame must have been drawn before anything is clicked.
struct PromptFrame {
  brisa::ui::HeadlessDriver driver{800, 600};
  ImVec2 cancel_at, confirm_at, window_centre;
  PromptAnswer run(std::vector<brisa::ui::Event> events, bool escape, bool enter) {
    PromptAnswer answer = PromptAnswer::None;
    driver.frame(std::move(events), [&](brisa::ui::Ui&) {
      ImGui::SetNextWindowSize(ImVec2(360, 0));
      if (prompt_window("Rename")) {
        ImGui::TextUnformatted("New name");
        answer = prompt_buttons(escape, "Rename", 96, enter);
        // The item rectangle is that of the last item drawn, here the confirm button, so it is
        // read before anything else is submitted.
        confirm_at = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, ImGui::GetItemRectMin().y + 14);
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        cancel_at = ImVec2(w->Pos.x + w->WindowPadding.x + 10, confirm_at.y);
        window_centre = ImVec2(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y / 2);
      }
      // Called whatever prompt_window returned, as ImGui wants an End for each Begin.
      ImGui::End();
    });
    return answer;
  }
  PromptAnswer click(ImVec2 at) {
    // Move, press and release take a frame each, since ImGui buttons by default answer on release
    // over the item pressed.
    run({PointerMoved{at.x, at.y}}, false, false);
    run({PointerButtonEvent{at.x, at.y, brisa::ui::PointerButton::Primary, true, {}}}, false, false);
    return run({PointerButtonEvent{at.x, at.y, brisa::ui::PointerButton::Primary, false, {}}}, false, false);
  }
};

TEST(PromptParts, AnswersAndLayout) {
  PromptFrame f;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.run({}, false, false), PromptAnswer::None);
  EXPECT_EQ(f.run({}, true, false), PromptAnswer::Cancel);
  EXPECT_EQ(f.run({}, false, true), PromptAnswer::Confirm);
  // With both keys in one frame, Confirm wins.
  EXPECT_EQ(f.run({}, true, true), PromptAnswer::Confirm);
  EXPECT_NEAR(f.window_centre.x, 400, 1);
  EXPECT_NEAR(f.window_centre.y, 300, 1);
  EXPECT_EQ(f.click(f.confirm_at), PromptAnswer::Confirm);
  EXPECT_EQ(f.click(f.cancel_at), PromptAnswer::Cancel);
  const ImGuiWindow* w = ImGui::FindWindowByName("Rename");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->Flags & ImGuiWindowFlags_NoCollapse, 0);
  EXPECT_NE(w->Flags & ImGuiWindowFlags_NoResize, 0);
  // Half the button width of 96 is 48, so this puts the button's right edge on the window's inner
  // padding.
  EXPECT_NEAR(f.confirm_at.x + 48, w->Pos.x + w->Size.x - w->WindowPadding.x, 1);
}

}  // namespace
}  // namespace penwright::remote_ui
