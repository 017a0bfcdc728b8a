// A real App with a temporary settings folder and the seven converter, UUID, template, properties,
// Scripts and Tool Configuration windows drawn in headless frames: clicks and keys on the controls the
// last frame recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "automation_ui/windows/management_and_insert_windows.hpp"
#include "window_test_support.hpp"

namespace penwright::automation_ui {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;
using brisa::ui::TextEvent;
using brisa::ui::ToolkitKey;

// Every test step runs through frame(), which feeds events to the headless driver and calls all
// seven window functions in one pass. node() then searches the controls that pass recorded, and
// the click helpers turn a found rectangle into pointer events for the frames that follow. A
// control can therefore be looked up only after a frame has drawn its window, and a change made
// directly to the state shows from the next frame on.
class AutomationWindows : public ::testing::Test {
protected:
  explicit AutomationWindows(float width = 1400, float height = 1000)
      : driver{width, height,
               {[c = clipboard] { return std::optional<std::string>(*c); },
                [c = clipboard](const std::string& text) { *c = text; }}} {}
  testing::SettingsWindow f;
  // Declared before driver, whose constructor arguments copy this pointer: members are initialised
  // in declaration order. Both clipboard callbacks share the one string, so a test can read here
  // what a window copied.
  std::shared_ptr<std::string> clipboard = std::make_shared<std::string>();
  brisa::ui::HeadlessDriver driver;
  bool other_window = false;  // a window beside the automation windows, standing for the editor

  AutomationState& a() { return f.a(); }
  app::App& app() { return f.w.app; }

  // The default step is a sixtieth of a second; a test of a timed save passes a longer one to let
  // time go by.
  void frame(std::vector<Event> events = {}, double seconds = 1.0 / 60) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      if (other_window) {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(120, 60));
        ImGui::Begin("Beside");
        ImGui::Button("beside");
        // A plain ImGui button is recorded by hand so that node() can find it. This must directly
        // follow the button, because the item ID and rectangle are those of the last item drawn.
        ui.note_last_item();
        ui.describe({ImGui::GetItemID(), "button", "beside", "", true,
                     {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                      ImGui::GetItemRectMax().y}});
        ImGui::End();
      }
      show_macro_properties_window(app(), ui);
      show_scripts_window(app(), ui);
      show_tool_configuration_window(app(), ui);
      show_templates_window(app(), ui);
      show_insert_template_window(app(), ui);
      show_uuid_window(app(), ui);
      show_number_converter_window(app(), ui);
    }, {}, seconds);
  }
  // The n-th widget of that role and label drawn by the last frame.
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label, std::size_t n = 0) {
    for (const brisa::ui::AccessNode& node : driver.ui().access_nodes())
      if (node.role == role && node.label == label && n-- == 0) return &node;
    return nullptr;
  }
  bool shown(std::string_view role, std::string_view label) { return node(role, label) != nullptr; }
  bool enabled(std::string_view label) {
    const auto* n = node("button", label);
    // A missing button fails the test here, so expecting a button to be disabled cannot pass
    // merely because it was not drawn.
    EXPECT_NE(n, nullptr) << label;
    return n != nullptr && n->enabled;
  }
  void click_at(float x, float y) {
    // The pointer arrives one frame before the press, so the control is already hovered, and press
    // and release get a frame each.
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    frame();  // what the click asked for is applied after the window: its result shows from here
  }
  void click(std::string_view role, std::string_view label, std::size_t n = 0) {
    const brisa::ui::AccessNode* found = node(role, label, n);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(found, nullptr) << role << " " << label;
    click_at((found->rect.x0 + found->rect.x1) / 2, (found->rect.y0 + found->rect.y1) / 2);
  }
  void double_click(std::string_view role, std::string_view label) {
    const brisa::ui::AccessNode* found = node(role, label);
    ASSERT_NE(found, nullptr) << role << " " << label;
    const float x = (found->rect.x0 + found->rect.x1) / 2, y = (found->rect.y0 + found->rect.y1) / 2;
    frame({PointerMoved{x, y}});
    // The second press comes two frames after the first, about 0.03 s, well within ImGui's default
    // double-click time. The centre is worked out once, before these frames replace the recorded
    // controls.
    for (int i = 0; i < 2; ++i) {
      frame({PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
      frame({PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
    }
    frame();
  }
  void choose(std::string_view combo, std::string_view option) {
    click("combo", combo);
    frame();
    click("option", option);
  }
  void type_into(std::string_view field, std::string_view text) {
    // The click lands in the middle of the field, past a short text, so the caret goes to its end
    // and the typing is appended: "mail" and "s" give "mails".
    click("text-field", field);
    frame({TextEvent{std::string(text)}});
    frame();
  }
  void press(ToolkitKey key) {
    frame({KeyEvent{key, key, true, false, {}}});
    frame({KeyEvent{key, key, false, false, {}}});
  }
  void click_close(const char* title) {
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr) << title;
    const ImRect bar = window->TitleBarRect();
    // Aims at the middle of ImGui's own close button, one font size wide and set in from the right
    // edge of the title bar by the frame padding.
    click_at(bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2, (bar.Min.y + bar.Max.y) / 2);
  }
};

}  // namespace penwright::automation_ui
