// The split handle on a headless context: drag, focus after a drag, keys, assistive requests, inert inputs.
#include "brisa-ui/split_handle.hpp"

#include "brisa-ui/headless.hpp"
#include "test_keymap.hpp"
#include "widget_host.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brisa::ui {
namespace {

// Drives one split handle frame by frame on a headless context and checks the movement it reports
// for pointer, keyboard and assistive input. Bench holds the driver, the handle description and
// the last result; its frame call draws the handle with the given events and returns the delta.
// The bench never applies that delta to the handle, so the rectangle and value stay put unless a
// test changes them. Order matters in the drag tests: the pointer moves onto the handle, then
// presses, and only later moves give a delta.
constexpr WidgetId kId = 4242;

// A bar 400 wide and 4 high, from y 100 to 104, that moves up and down. The tests point at (50,
// 102), the middle of its thickness.
SplitHandle vertical_handle() {
  SplitHandle h;
  h.rect = {0, 100, 400, 104};
  h.label = "Detail pane size";
  h.id = kId;
  h.hover_colour = 0xff0000ff;
  h.drag_colour = 0xff00ff00;
  h.focus_colour = 0xffff0000;
  h.grab_margin = 3;
  h.step = 8;
  h.vertical = true;
  return h;
}

struct Bench {
  HeadlessDriver d{400, 300};
  SplitHandle handle = vertical_handle();
  bool focus_first = false;
  SplitHandleResult last;
  float frame(std::vector<Event> events) {
    d.frame(std::move(events), in_host(400, 300, [this](Ui& ui) {
              // The focus request is made once and then cleared, so later frames show whether the
              // handle keeps or gives up the focus by itself.
              if (focus_first) ui.request_focus(kId);
              focus_first = false;
              last = split_handle(handle, ui);
            }));
    return last.delta;
  }
  // Press on the handle, move by `dy`, release; the deltas of the frames.
  std::vector<float> drag(float dy) {
    // A braced list evaluates its elements from left to right, so the four frames run in the order
    // written. The release repeats the last position and so adds no movement.
    return {frame({PointerMoved{50, 102}}), frame({button(50, 102, true)}), frame({PointerMoved{50, 102 + dy}}),
            frame({button(50, 102 + dy, false)})};
  }
};

TEST(SplitHandle, DragMovesByThePointer) {
  Bench b;
  EXPECT_EQ(b.drag(10), (std::vector<float>{0, 0, 10, 0}));
  EXPECT_EQ(b.drag(-7), (std::vector<float>{0, 0, -7, 0}));
  b.handle.vertical = false;
  b.handle.rect = {100, 0, 104, 300};
  b.frame({PointerMoved{102, 50}});
  b.frame({button(102, 50, true)});
  // With vertical off only x counts: 120 - 102 = 18, and the 30 points moved in y are ignored.
  EXPECT_EQ(b.frame({PointerMoved{120, 80}}), 18);
  EXPECT_TRUE(b.last.response.dragged);
  EXPECT_TRUE(b.last.response.changed);
  b.frame({button(120, 80, false)});
}

TEST(SplitHandle, DragLeavesTheFocusAsItFoundIt) {
  for (const bool focused : {false, true}) {
    Bench b;
    b.focus_first = focused;
    b.frame({});
    ASSERT_EQ(b.d.ui().has_focus(kId), focused);
    b.frame({PointerMoved{50, 102}});
    b.frame({button(50, 102, true)});
    EXPECT_TRUE(b.d.ui().has_focus(kId));  // a drag takes the focus while it lasts
    b.frame({PointerMoved{50, 150}});
    b.frame({button(50, 150, false)});
    b.frame({});
    EXPECT_EQ(b.d.ui().has_focus(kId), focused) << focused;
  }
}

TEST(SplitHandle, ArrowKeysOfTheAxisStepOncePerFrame) {
  Bench b;
  b.focus_first = true;
  b.frame({});
  const Modifiers shift{false, false, true, false, false};
  struct Case {
    std::vector<Event> keys;
    float delta;
  };
  // Opposite arrows cancel out, and three presses in one frame still give a single step of 8.
  // Arrows of the other axis and an arrow with Shift give nothing.
  const Case cases[] = {
      {{press(ToolkitKey::ArrowUp), press(ToolkitKey::ArrowDown)}, 0},
      {{press(ToolkitKey::ArrowDown), press(ToolkitKey::ArrowDown), press(ToolkitKey::ArrowDown)}, 8},
      {{press(ToolkitKey::ArrowUp)}, -8},
      {{press(ToolkitKey::ArrowLeft), press(ToolkitKey::ArrowRight)}, 0},
      {{press(ToolkitKey::ArrowDown, shift)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(b.frame(c.keys), c.delta) << c.keys.size();
  // The other axis's arrows stay in the frame for others; Tab too.
  b.frame({press(ToolkitKey::ArrowLeft), press(ToolkitKey::Tab), press(ToolkitKey::ArrowDown)});
  // Three events went in and only ArrowDown was consumed.
  EXPECT_EQ(b.d.ui().input().events.size(), 2u);
  // Unfocused, the keys do nothing.
  Bench unfocused;
  EXPECT_EQ(unfocused.frame({press(ToolkitKey::ArrowDown)}), 0);
}

TEST(SplitHandle, AccessibilityRequests) {
  struct Case {
    std::vector<Event> requests;
    bool invert;
    float delta;
  };
  const Case cases[] = {
      {{AccessRequestEvent{kId, AccessAction::Increment, {}}}, false, 8},
      {{AccessRequestEvent{kId, AccessAction::Decrement, {}}}, true, 8},
      {{AccessRequestEvent{kId + 1, AccessAction::Increment, {}}}, false, 0},
      // Set-value clamps to the maximum and drops the pointer's move of the same frame.
      {{PointerMoved{50, 140}, AccessRequestEvent{kId, AccessAction::SetValue, 500.0}}, false, 200},
      {{PointerMoved{50, 140}, AccessRequestEvent{kId, AccessAction::SetValue, 500.0}}, true, -200},
      {{AccessRequestEvent{kId, AccessAction::SetValue, -50.0}}, false, -100},
      {{AccessRequestEvent{kId, AccessAction::SetValue, {}}}, false, 0},
  };
  // The value is 100 in a range of 0 to 300, so a request for 500 becomes 300 and the delta 200,
  // or -200 when inverted. A request for -50 becomes 0 and gives -100. A set-value request without
  // a number changes nothing.
  for (const Case& c : cases) {
    Bench b;
    b.handle.value = SplitValue{100, 0, 300};
    b.handle.invert = c.invert;
    b.frame({PointerMoved{50, 102}});
    // The press starts a drag, so the later move to y 140 would by itself give 38; the set-value
    // cases show that this is discarded.
    b.frame({button(50, 102, true)});
    EXPECT_EQ(b.frame(c.requests), c.delta) << c.delta;
  }
  Bench b;
  b.handle.value = SplitValue{100, 0, 300};
  b.frame({});
  const AccessNode& n = b.d.ui().access_nodes().back();
  EXPECT_EQ(n.role, "splitter");
  EXPECT_EQ(n.label, "Detail pane size");
  // The orientation describes the bar, which lies across the direction it moves in.
  EXPECT_EQ(n.orientation, AccessOrientation::Horizontal);
  EXPECT_EQ(n.number, (AccessNumber{100, 0, 300, 8}));
  EXPECT_EQ(n.actions, (AccessActions{true, true, true}));
}

TEST(SplitHandle, InertInputsRequestNothingAndPaintNothing) {
  Bench base;
  base.handle.rect = {0, 0, 0, 0};
  base.frame({PointerMoved{50, 102}});
  base.frame({});
  // The vertex count of a frame in which the handle has no area. The cases below draw the same two
  // frames before comparing, so an equal count means the handle painted nothing.
  const int nothing = base.d.vertex_count();
  {
    Bench hovered;
    hovered.frame({PointerMoved{50, 102}});
    hovered.frame({});
    ASSERT_GT(hovered.d.vertex_count(), nothing);  // a usable handle paints under the pointer
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Starts from a usable handle and alters it in one respect, so each case shows that its own
  // change is enough to make the handle inert.
  const auto change = [](auto edit) {
    SplitHandle h = vertical_handle();
    edit(h);
    return h;
  };
  const SplitHandle cases[] = {
      change([](SplitHandle& h) { h.rect.x1 = h.rect.x0; }),
      change([](SplitHandle& h) { h.rect.y1 = h.rect.y0; }),
      change([&](SplitHandle& h) { h.rect.y0 = nan; }),
      change([](SplitHandle& h) { h.grab_margin = 4096.5f; }),
      change([](SplitHandle& h) { h.grab_margin = -1; }),
      change([](SplitHandle& h) { h.step = 0; }),
      change([](SplitHandle& h) { h.value = SplitValue{5, 10, 9}; }),
  };
  for (const SplitHandle& h : cases) {
    Bench b;
    b.handle = h;
    b.focus_first = true;
    b.frame({PointerMoved{50, 102}});
    b.frame({});
    EXPECT_EQ(b.d.vertex_count(), nothing);
    b.frame({button(50, 102, true)});
    // The handle was asked to take the focus and the button is down, so pointer, key and assistive
    // request each have a chance to move it.
    EXPECT_EQ(b.frame({PointerMoved{50, 130}, press(ToolkitKey::ArrowDown),
                       AccessRequestEvent{kId, AccessAction::Increment, {}}}),
              0);
    // An inert handle still has its accessibility node, but the node offers no actions.
    EXPECT_TRUE(b.d.ui().access_nodes().back().actions == AccessActions{});
  }
}

}  // namespace
}  // namespace brisa::ui
