// Whole frames of a real App, headless, for the automation windows and panels: clicks on recorded
// controls, typing and keys, with the state checked between frames.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "automation_ui/automation_state.hpp"
#include "brisa-dialogs/dialog_queue.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui::testing {

using brisa::ui::AccessNode;
using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;
using brisa::ui::ToolkitKey;

// Native dialogs that never show: each request's title is kept and it fails to start.
class TitleService final : public brisa::dialogs::DialogService {
public:
  std::shared_ptr<std::vector<std::string>> titles = std::make_shared<std::vector<std::string>>();
  std::expected<std::unique_ptr<brisa::dialogs::NativeDialogJob>, std::string> prepare(
      const brisa::dialogs::FileDialog& dialog, const brisa::dialogs::ParentWindow&) const override {
    titles->push_back(dialog.title.value_or(""));
    return std::unexpected(std::string("no dialogs in tests"));
  }
};

class AutomationFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::App app;
  app::WindowFrame window;
  AutomationState& a = *app.automation;
  std::shared_ptr<TitleService> dialogs = std::make_shared<TitleService>();

  AutomationFrames() {
    *app.dialog_queue = app::AppDialogQueue(brisa::dialogs::RepaintNotifier{}, dialogs);
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
    app::new_untitled_document(app);
  }
  void frame(std::vector<Event> events = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  }
  // The frames the window asks for at once, as the main loop draws them before it waits for input.
  void settle() {
    for (int i = 0; i < 20 && driver.ui().repaint().wait_timeout_ms(std::chrono::steady_clock::now()) == 0; ++i) frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The last frame's record of a control, by role and label; null when it was not drawn.
  const AccessNode* find(std::string_view role, std::string_view label) {
    for (const AccessNode& n : driver.ui().access_nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  const AccessNode& node(std::string_view role, std::string_view label) {
    const AccessNode* n = find(role, label);
    if (n == nullptr) {
      ADD_FAILURE() << role << " " << label << " not drawn";
      static const AccessNode none;
      return none;
    }
    return *n;
  }
  bool shown(std::string_view label) { return find("label", label) != nullptr; }
  std::vector<std::string> labels(std::string_view role) {
    std::vector<std::string> out;
    for (const AccessNode& n : driver.ui().access_nodes())
      if (n.role == role) out.push_back(n.label);
    return out;
  }
  void click_at(float x, float y, int clicks = 1) {
    frame({PointerMoved{x, y}});
    frame({PointerMoved{x + 1, y}});
    for (int i = 0; i < clicks; ++i) {
      frame({PointerButtonEvent{x + 1, y, PointerButton::Primary, true, {}}});
      frame({PointerButtonEvent{x + 1, y, PointerButton::Primary, false, {}}});
    }
    frame();  // a click in a window may close it: keys wait for the frame after the release
  }
  // A frame first: a window that fits its content finds its place in its second frame.
  void click(std::string_view role, std::string_view label, int clicks = 1) {
    frame();
    const AccessNode& n = node(role, label);
    click_at((n.rect.x0 + n.rect.x1) / 2, (n.rect.y0 + n.rect.y1) / 2, clicks);
  }
  void click_button(std::string_view label) { click("button", label); }
  void press(ToolkitKey key) {
    frame({KeyEvent{key, key, true, false, {}}});
    frame({KeyEvent{key, key, false, false, {}}});
  }
  void type(std::string text) { frame({brisa::ui::TextEvent{std::move(text)}}); }
  // A click on the close button of the window with this name.
  void close_window(std::string_view name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(std::string(name).c_str());
    ASSERT_NE(w, nullptr) << name;
    const float button = ImGui::GetCurrentContext()->FontSize;
    click_at(w->Pos.x + w->Size.x - ImGui::GetStyle().FramePadding.x - button / 2 - 1, w->Pos.y + w->TitleBarHeight() / 2);
  }
  // The title the last frame gave the window whose id part is `id`; empty when it was not drawn.
  std::string window_title(std::string_view id) {
    const ImGuiID wanted = ImHashStr(std::string(id).c_str());
    for (const AccessNode& n : driver.ui().access_nodes())
      if (n.role == "window" && n.id == wanted) return n.label;
    return {};
  }
};

}  // namespace penwright::automation_ui::testing
