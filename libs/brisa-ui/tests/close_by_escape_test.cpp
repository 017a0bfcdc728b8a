// Escape and the close button in headless frames: Escape does what the close button of the window
// holding the keyboard does, unless something smaller over it takes the key.
#include "brisa-ui/headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>

namespace brisa::ui {
namespace {

class CloseByEscape : public ::testing::Test {
protected:
  HeadlessDriver driver{800, 600};
  bool open = true;        // the dialog, with a close button
  bool asks = false;       // its close asks first: the window stays, a prompt without a close button opens
  bool prompt = false;
  bool keeps_escape = false;
  bool slot_popup = false;  // the layer's popup slot holds a menu
  bool capture = false;     // a key capture keeps every key
  bool open_list = false;   // the combo's list opens in the next frame
  int closes = 0, prompt_escapes = 0;
  char name[32] = "";

  void frame(std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](Ui& ui) {
      if (slot_popup) ui.open_popup(42); else ui.close_popup();
      if (capture) ui.keep_every_key();
      ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Once);
      ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_Once);
      if (open) {
        bool shown = true;
        ImGui::Begin("Dialog", &shown);
        if (keeps_escape) ui.window_keeps_escape();
        ImGui::InputText("Name", name, sizeof name);
        if (std::exchange(open_list, false)) ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("Kind")));
        if (ImGui::BeginCombo("Kind", "One")) {
          ImGui::Selectable("One");
          ImGui::EndCombo();
        }
        ImGui::End();
        if (!shown) {
          ++closes;
          if (asks) prompt = true; else open = false;
        }
      }
      if (prompt) {
        ImGui::SetNextWindowFocus();
        ImGui::Begin("Prompt", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::TextUnformatted("Save first?");
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
          ++prompt_escapes;
          prompt = false;
        }
        ImGui::End();
      }
    });
  }
  void key(ToolkitKey k) {
    frame({KeyEvent{k, k, true, false, {}}});
    frame({KeyEvent{k, k, false, false, {}}});
    for (int i = 0; i < 3; ++i) frame();
  }
  ImGuiID id_in_dialog(const char* label) { return ImGui::FindWindowByName("Dialog")->GetID(label); }
};

TEST_F(CloseByEscape, EscapeClosesTheWindowFromItsBodyAndFromAField) {
  for (const bool in_field : {false, true}) {
    SCOPED_TRACE(in_field);
    open = true;
    closes = 0;
    frame();
    frame();
    if (in_field) {
      key(ToolkitKey::Tab);
      ASSERT_EQ(ImGui::GetActiveID(), id_in_dialog("Name"));
      frame({TextEvent{"ab"}});
    }
    key(ToolkitKey::Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(open);
    key(ToolkitKey::Escape);  // nothing left to close
    EXPECT_EQ(closes, 1);
  }
}

// An Escape typed at once after the chord that opens the window reaches the frame it appears in:
// it closes the window all the same.
TEST_F(CloseByEscape, AnEscapeThatCameWithTheOpeningClosesTheNewWindow) {
  open = false;
  frame();
  frame();
  open = true;
  key(ToolkitKey::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(open);
}

// Whatever is over the window takes the key: the layer's popup slot, a capture, the window's own
// rule, a popup of the window (its list), a prompt it opened. Once that is gone, Escape closes it.
TEST_F(CloseByEscape, SomethingSmallerOverTheWindowTakesEscape) {
  frame();
  frame();
  for (bool* over : {&slot_popup, &capture, &keeps_escape}) {
    *over = true;
    frame();
    key(ToolkitKey::Escape);
    EXPECT_EQ(closes, 0);
    *over = false;
  }
  open_list = true;
  frame();
  frame();
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  key(ToolkitKey::Escape);
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  EXPECT_EQ(closes, 0);
  key(ToolkitKey::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(open);
}

// A close that asks first: Escape in the prompt answers the prompt only, and the keyboard is back in
// the window's body, not on its title bar; the next Escape asks again.
TEST_F(CloseByEscape, AWindowThatAsksStaysWithTheKeyboardInItsBody) {
  asks = true;
  frame();
  frame();
  key(ToolkitKey::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(prompt);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow, ImGui::FindWindowByName("Prompt"));
  key(ToolkitKey::Escape);
  EXPECT_EQ(prompt_escapes, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(prompt);
  EXPECT_TRUE(open);
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_EQ(g.NavWindow, ImGui::FindWindowByName("Dialog"));
  EXPECT_EQ(g.NavLayer, ImGuiNavLayer_Main);
  EXPECT_EQ(g.ActiveId, 0u);
  key(ToolkitKey::Tab);
  EXPECT_EQ(ImGui::GetActiveID(), id_in_dialog("Name"));
  key(ToolkitKey::Escape);
  EXPECT_EQ(closes, 2);
}

// A window opened over one whose field takes the keyboard back in every frame (as a search field
// does) stays above it with the keyboard; once it closes, the field takes the keyboard again.
TEST(WindowOverAnother, KeepsTheKeyboardFromAFieldThatAsksEveryFrame) {
  HeadlessDriver driver{800, 600};
  bool over = false;
  char query[32] = "";
  const auto frame = [&] {
    driver.frame({}, [&](Ui&) {
      ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Once);
      ImGui::Begin("Search", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      if (!ImGui::IsAnyItemActive() && !another_window_has_keyboard()) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##query", query, sizeof query);
      ImGui::End();
      if (!over) return;
      ImGui::SetNextWindowPos(ImVec2(150, 120), ImGuiCond_Once);
      ImGui::Begin("About", &over, ImGuiWindowFlags_AlwaysAutoResize);
      ImGui::TextUnformatted("A window without fields");
      ImGui::End();
    });
  };
  for (int i = 0; i < 3; ++i) frame();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.ActiveId, ImGui::FindWindowByName("Search")->GetID("##query"));
  over = true;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(g.NavWindow, ImGui::FindWindowByName("About"));
  EXPECT_EQ(g.Windows.back(), ImGui::FindWindowByName("About"));  // drawn on top
  EXPECT_EQ(g.ActiveId, 0u);
  over = false;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(g.ActiveId, ImGui::FindWindowByName("Search")->GetID("##query"));
}

}  // namespace
}  // namespace brisa::ui
