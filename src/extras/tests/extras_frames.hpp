// A test window whose frames run the extras' frame step, with keys pressed and released in them.
#pragma once

#include <brisa-ui/headless.hpp>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"

namespace penwright::extras::testing {

struct ExtrasFrames {
  brisa::ui::HeadlessDriver driver{1000, 700};
  commands::testing::TestWindow w;

  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { show_extras_windows(w.app, ui); });
  }
  void press(brisa::ui::ToolkitKey key) {
    frame({brisa::ui::KeyEvent{key, key, true, false, {}}});
    frame({brisa::ui::KeyEvent{key, key, false, false, {}}});
  }
  // Runs a command and the frames a window takes to open and take the keyboard.
  void run_and_settle(std::string_view id) {
    ASSERT_EQ(w.run(id), commands::DispatchResult::Done) << id;
    for (int i = 0; i < 3; ++i) frame();
  }
  ExtrasState& state() { return *w.app.extras; }
  doc::Selection selection() { return editor::primary_selection(w.view()); }
  void type(const char* text) { frame({brisa::ui::TextEvent{text}}); }
  void click(float x, float y) {
    frame({brisa::ui::PointerMoved{x, y}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  }
};

}  // namespace penwright::extras::testing
