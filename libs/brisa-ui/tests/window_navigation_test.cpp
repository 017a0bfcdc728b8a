// Keyboard navigation in headless frames: Tab, Space and Enter reach the controls of a dialog window,
// while a panel beside it keeps its keys.
#include "brisa-ui/headless.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

namespace brisa::ui {
namespace {

struct Presses {
  int apply = 0, disabled = 0, cancel = 0, panel = 0, window_enter = 0;
  bool wrap = false;
};

class WindowNavigation : public ::testing::Test {
protected:
  HeadlessDriver driver{800, 600};
  Presses presses;
  char name[32] = "";
  char panel_field[32] = "";
  bool dialog = true;
  bool navigable_panel = false;
  bool ring_stop = false;  // a window with one button that joins every panel's ring
  bool left_by_keys = false;  // a frame, those that follow held input included, left the panel by keys
  bool past_end = false;      // and one saw a Tab go past the panel's last control

  void frame(std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](Ui& ui) {
      left_by_keys = left_by_keys || ui.panel_left_by_keys();
      past_end = past_end || ui.panel_tabbed_past_end("###panel");
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 100));
      ImGui::Begin("###panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
      if (navigable_panel) ui.navigable_panel();
      if (ImGui::Button("panel button")) ++presses.panel;
      ImGui::InputText("##panel-field", panel_field, sizeof panel_field);
      ImGui::End();
      if (ring_stop) {
        ImGui::SetNextWindowPos(ImVec2(600, 500));
        ImGui::Begin("###stop", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus);
        ui.ring_stop_panel();
        ImGui::Button("Stop");
        ImGui::End();
      }
      if (!dialog) return;
      ImGui::SetNextWindowPos(ImVec2(100, 150), ImGuiCond_Once);
      ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_Once);
      bool open = true;
      ImGui::Begin("Dialog", &open);
      ImGui::InputText("Name", name, sizeof name);
      ImGui::Checkbox("Wrap", &presses.wrap);
      ImGui::BeginDisabled();
      if (ImGui::Button("Disabled")) ++presses.disabled;
      ImGui::EndDisabled();
      if (ImGui::Button("Apply")) ++presses.apply;
      ImGui::SameLine();
      if (ImGui::Button("Cancel")) ++presses.cancel;
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++presses.window_enter;
      ImGui::End();
    });
  }
  void key(ToolkitKey k, Modifiers m = {}) {
    frame({KeyEvent{k, k, true, false, m}});
    frame({KeyEvent{k, k, false, false, m}});
    // A move that passes over the title bar's buttons takes a frame for each.
    for (int i = 0; i < 3; ++i) frame();
  }
  void tab(int times = 1, bool shift = false) {
    for (int i = 0; i < times; ++i) key(ToolkitKey::Tab, Modifiers{.shift = shift});
  }
  std::string navigated() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavId == 0) return "";
    ImGuiWindow* w = ImGui::FindWindowByName("Dialog");
    for (const char* label : {"Name", "Wrap", "Disabled", "Apply", "Cancel"})
      if (w->GetID(label) == g.NavId) return label;
    return "other:" + std::to_string(g.NavId) + " close:" + std::to_string(w->GetID("#CLOSE")) + " layer:" + std::to_string(g.NavLayer);
  }
  void click(const char* window, float dx, float dy) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    const float x = w->Pos.x + dx, y = w->Pos.y + dy;
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    frame();
  }
};

TEST_F(WindowNavigation, TabVisitsEveryEnabledControlInOrderAndWraps) {
  frame();
  frame();
  // The window opened with the focus; the first Tab goes to its first control, not the title bar's.
  tab();
  EXPECT_EQ(navigated(), "Name");
  EXPECT_EQ(ImGui::GetActiveID(), ImGui::FindWindowByName("Dialog")->GetID("Name"));  // a field takes typing
  const char* order[] = {"Wrap", "Apply", "Cancel", "Name", "Wrap"};
  for (const char* expected : order) {
    tab();
    EXPECT_EQ(navigated(), expected);
  }
  tab(1, true);
  EXPECT_EQ(navigated(), "Name");
  tab(1, true);
  EXPECT_EQ(navigated(), "Cancel");
  EXPECT_FALSE(ImGui::GetCurrentContext()->NavDisableHighlight);  // the highlight shows where it is
  EXPECT_EQ(presses.disabled, 0);
}

TEST_F(WindowNavigation, SpaceAndEnterPressTheHighlightedControlOnly) {
  frame();
  frame();
  tab(2);
  ASSERT_EQ(navigated(), "Wrap");
  key(ToolkitKey::Space);
  EXPECT_TRUE(presses.wrap);
  key(ToolkitKey::Enter);
  EXPECT_FALSE(presses.wrap);
  tab(2);
  ASSERT_EQ(navigated(), "Cancel");
  key(ToolkitKey::Enter);
  EXPECT_EQ(presses.cancel, 1);
  EXPECT_EQ(presses.apply, 0);
  EXPECT_EQ(presses.window_enter, 0);  // the window's own Enter does not fire beside the press
  key(ToolkitKey::Space);
  EXPECT_EQ(presses.cancel, 2);

  // Enter in the field ends its editing; it presses nothing.
  tab();
  ASSERT_EQ(navigated(), "Name");
  frame({TextEvent{"ab"}});
  key(ToolkitKey::Enter);
  EXPECT_EQ(std::string(name), "ab");
  EXPECT_EQ(presses.cancel, 2);
  EXPECT_EQ(presses.apply, 0);
  EXPECT_EQ(presses.window_enter, 1);
}

TEST_F(WindowNavigation, APanelKeepsItsKeysBesideAndWithoutADialog) {
  for (const bool with_dialog : {true, false}) {
    SCOPED_TRACE(with_dialog);
    dialog = with_dialog;
    presses = {};
    frame();
    frame();
    click("###panel", 400, 50);  // on the panel, away from its controls
    ASSERT_EQ(ImGui::GetCurrentContext()->NavWindow, ImGui::FindWindowByName("###panel"));
    for (const ToolkitKey k : {ToolkitKey::ArrowDown, ToolkitKey::ArrowRight, ToolkitKey::Space, ToolkitKey::Enter,
                               ToolkitKey::Escape}) {
      key(k);
      EXPECT_TRUE(ImGui::GetCurrentContext()->NavDisableHighlight);
      EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
    }
    // Tab reaches the panel's text field, as before, and never its button.
    tab();
    EXPECT_EQ(ImGui::GetActiveID(), ImGui::FindWindowByName("###panel")->GetID("##panel-field"));
    key(ToolkitKey::Escape);
    tab();
    key(ToolkitKey::Space);
    key(ToolkitKey::Enter);
    EXPECT_EQ(presses.panel, 0);
    EXPECT_EQ(presses.apply + presses.cancel, 0);
  }
}

// A panel that allows it takes Tab once the user is in it: Tab and Shift+Tab go round its controls
// (Enter presses the highlighted one), through the ring's stop while one is drawn, and only Escape
// gives the keyboard back, with nothing highlighted or active.
TEST_F(WindowNavigation, ANavigablePanelKeepsTabGoingRoundUntilEscape) {
  navigable_panel = true;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto panel_id = [](const char* label) { return ImGui::FindWindowByName("###panel")->GetID(label); };
  const auto stop_id = [] { return ImGui::FindWindowByName("###stop")->GetID("Stop"); };
  frame();
  frame();
  click("###panel", 400, 50);
  ASSERT_FALSE(driver.ui().panel_has_keyboard());
  tab();
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  EXPECT_EQ(g.NavId, panel_id("panel button"));
  key(ToolkitKey::Enter);
  EXPECT_EQ(presses.panel, 1);
  EXPECT_EQ(presses.apply + presses.cancel + presses.window_enter, 0);
  tab();
  EXPECT_EQ(g.ActiveId, panel_id("##panel-field"));  // a field takes typing
  const struct {
    bool stop;
    bool backward;
    std::function<ImGuiID()> lands;
  } steps[] = {
      {false, false, [&] { return panel_id("panel button"); }},  // past the last: the first
      {false, true, [&] { return panel_id("##panel-field"); }},  // past the first: the last
      {true, false, stop_id},
      {true, false, [&] { return panel_id("panel button"); }},  // past the stop: round the panel
      {true, true, stop_id},
      {true, true, [&] { return panel_id("##panel-field"); }},
  };
  for (const auto& step : steps) {
    ring_stop = step.stop;
    frame();
    const bool from_panel = driver.ui().panel_has_keyboard() && g.NavWindow == ImGui::FindWindowByName("###panel");
    past_end = false;
    tab(1, step.backward);
    EXPECT_EQ(g.NavId, step.lands()) << step.stop << step.backward;
    EXPECT_EQ(past_end, from_panel && !step.backward);  // what a panel's own stop (a list) listens for
    EXPECT_TRUE(driver.ui().panel_has_keyboard());
    EXPECT_FALSE(left_by_keys);
  }
  ring_stop = false;
  tab();
  ASSERT_EQ(g.NavId, panel_id("panel button"));
  key(ToolkitKey::Escape);
  EXPECT_TRUE(left_by_keys);
  EXPECT_FALSE(driver.ui().panel_has_keyboard());
  EXPECT_EQ(g.NavWindow, nullptr);
  EXPECT_EQ(g.ActiveId, 0u);
  EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
  EXPECT_EQ(presses.panel, 1);
  // Another widget taking the keyboard (a row that opens a file gives it to the text) ends the
  // panel's navigation: its Enter is not the panel's.
  click("###panel", 400, 50);
  tab();
  ASSERT_TRUE(driver.ui().panel_has_keyboard());
  driver.ui().request_focus(0x7e47);
  key(ToolkitKey::Enter);
  EXPECT_FALSE(driver.ui().panel_has_keyboard());
  EXPECT_EQ(presses.panel, 1);
}

// The ring's stop leads back to the panel the user tabbed from, not to one left since by a click.
TEST_F(WindowNavigation, TheRingsStopForgetsAPanelLeftByAClick) {
  navigable_panel = true;
  dialog = false;
  ring_stop = true;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const auto stop_id = [] { return ImGui::FindWindowByName("###stop")->GetID("Stop"); };
  frame();
  frame();
  click("###panel", 400, 50);
  tab();
  tab(2);
  ASSERT_EQ(g.NavId, stop_id());  // past the panel's last control
  click("###panel", 790, 90);    // an empty spot: the panel no longer holds the keyboard
  ASSERT_FALSE(driver.ui().panel_has_keyboard());
  const ImGuiWindow* stop = ImGui::FindWindowByName("###stop");
  click("###stop", stop->Size.x / 2, stop->Size.y / 2);
  // The first Tab shows the keyboard on Stop, the second goes past its end: nowhere else to go.
  tab(2);
  EXPECT_EQ(g.NavId, stop_id());
  EXPECT_EQ(g.NavWindow, stop);
}

// Tab and Shift+Tab presses read by one slow frame move the keyboard as many stops, in the order
// typed, as when each comes in a frame of its own: in a dialog window, and into a panel just clicked.
TEST_F(WindowNavigation, EveryTabReadInOneSlowFrameMovesOneStop) {
  const auto presses = [](std::initializer_list<bool> shifts) {
    std::vector<Event> events;
    for (const bool shift : shifts) {
      const Modifiers m{.shift = shift};
      events.push_back(KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, true, false, m});
      events.push_back(KeyEvent{ToolkitKey::Tab, ToolkitKey::Tab, false, false, m});
    }
    return events;
  };
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  frame();
  frame();
  frame(presses({false, false, false, false, true}));  // Name, Wrap, Apply, Cancel, back to Apply
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(navigated(), "Apply");
  navigable_panel = true;
  dialog = false;
  click("###panel", 400, 50);
  frame(presses({false, false, false}));  // the button, the field, round to the button
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(driver.ui().panel_has_keyboard());
  EXPECT_EQ(g.NavId, ImGui::FindWindowByName("###panel")->GetID("panel button"));
  frame(presses({true}));
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(g.ActiveId, ImGui::FindWindowByName("###panel")->GetID("##panel-field"));
}

// An open combo list of a dialog window answers the arrows and Enter; Escape closes it and leaves the
// window open. A main-menu-like popup of a panel stays out of it.
TEST(WindowNavigationPopups, ArrowsAndEnterChooseInADialogsOpenCombo) {
  HeadlessDriver driver{800, 600};
  const char* items[] = {"Literal", "Caret", "Unix", "Perl"};
  int chosen = 0, window_escapes = 0;
  const auto frame = [&](std::vector<Event> events = {}) {
    driver.frame(std::move(events), [&](Ui&) {
      ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_Once);
      ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_Once);
      ImGui::Begin("Dialog");
      if (ImGui::BeginCombo("Syntax", items[chosen])) {
        for (int i = 0; i < 4; ++i)
          if (ImGui::Selectable(items[i], i == chosen)) chosen = i;
        ImGui::EndCombo();
      }
      if (ImGui::IsWindowFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ++window_escapes;
      ImGui::End();
    });
  };
  const auto key = [&](ToolkitKey k) {
    frame({KeyEvent{k, k, true, false, {}}});
    frame({KeyEvent{k, k, false, false, {}}});
    for (int i = 0; i < 3; ++i) frame();
  };
  const auto combo_open = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); };
  frame();
  frame();
  // By mouse: open the list, then the keys choose.
  const ImGuiWindow* w = ImGui::FindWindowByName("Dialog");
  const ImVec2 at(w->DC.CursorStartPos.x + 20, w->DC.CursorStartPos.y + 8);
  frame({PointerMoved{at.x, at.y}});
  frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, true, {}}});
  frame({PointerButtonEvent{at.x, at.y, PointerButton::Primary, false, {}}});
  frame();
  ASSERT_TRUE(combo_open());
  key(ToolkitKey::ArrowDown);
  key(ToolkitKey::ArrowDown);
  key(ToolkitKey::Enter);
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(combo_open());
  // By keys alone: Tab to the combo, Space opens it on its first entry, Down and Enter choose.
  key(ToolkitKey::Tab);
  key(ToolkitKey::Space);
  ASSERT_TRUE(combo_open());
  key(ToolkitKey::ArrowDown);
  key(ToolkitKey::Enter);
  EXPECT_EQ(chosen, 1);
  // Escape closes the list only.
  key(ToolkitKey::Space);
  ASSERT_TRUE(combo_open());
  key(ToolkitKey::Escape);
  EXPECT_FALSE(combo_open());
  EXPECT_EQ(window_escapes, 0);
  EXPECT_EQ(chosen, 1);
}

}  // namespace
}  // namespace brisa::ui
