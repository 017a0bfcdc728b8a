// The toolbars in headless frames: the buttons each style draws, their states and hover texts, and
// the ids clicks give back.
#include <gtest/gtest.h>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "commands/toolbars.hpp"
#include "dispatch_test_app.hpp"
#include "settings/store.hpp"

namespace penwright::commands {
namespace {

using brisa::ui::AccessNode;
using brisa::ui::PointerButton;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// Draws one toolbar per frame into a fixed window of a headless driver and checks the access nodes
// that the last frame left behind. Changes to settings, keymap or tabs therefore show up only
// after the bar is drawn again. Clicks are simulated as pointer events at the rectangle of a
// labelled button, so a bar must have been drawn before the first click. The ids come back either
// through the shared clicked list or through an optional that the test captures.
class ToolbarFrames : public ::testing::Test {
protected:
  testing::TestWindow w;
  brisa::ui::HeadlessDriver driver{1400, 200};
  // Collects ids over all frames of a test and is not cleared between them, so a test compares the
  // whole click sequence. The views do not own their text.
  std::vector<std::string_view> clicked;

  void frame(const std::function<void(brisa::ui::Ui&)>& bar, std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      // Position and size are pinned so a button keeps its place between frames; click() takes a
      // rectangle from one frame and uses it in the next three.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1400, 46));
      ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
      bar(ui);
      ImGui::End();
    });
  }
  void main_bar(std::string_view style = "icon", bool large = false, std::vector<brisa::ui::Event> events = {}) {
    frame([&](brisa::ui::Ui& ui) { show_main_toolbar(ui, w.app, style, large, clicked); }, std::move(events));
  }
  // Keeps the order of the access nodes, which lets tests address a button by its position in the
  // bar.
  std::vector<AccessNode> buttons() {
    std::vector<AccessNode> out;
    for (const AccessNode& n : driver.ui().access_nodes())
      if (n.role == "button") out.push_back(n);
    return out;
  }
  // Every call fills the same static node, so the returned reference holds its value only until
  // the next call. Copy what is needed, as click() does with the rectangle.
  const AccessNode& button(std::string_view label) {
    static AccessNode found;
    for (const AccessNode& n : driver.ui().access_nodes())
      if (n.label == label || n.label.starts_with(std::string(label) + " (")) return found = n;
    ADD_FAILURE() << "no button " << label;
    return found = {};
  }
  // A press and release on the centre of the labelled button, drawing `bar` each frame.
  void click(std::string_view label, const std::function<void(brisa::ui::Ui&)>& bar) {
    const brisa::ui::Rect r = button(label).rect;
    const float x = (r.x0 + r.x1) / 2, y = (r.y0 + r.y1) / 2;
    // Move, press and release come in separate frames, so the button is hovered before it goes
    // down and is seen down before it goes up.
    frame(bar, {PointerMoved{x, y}});
    frame(bar, {PointerButtonEvent{x, y, PointerButton::Primary, true, {}}});
    frame(bar, {PointerButtonEvent{x, y, PointerButton::Primary, false, {}}});
  }
  void click_main(std::string_view label) {
    click(label, [&](brisa::ui::Ui& ui) { show_main_toolbar(ui, w.app, "icon", false, clicked); });
  }
};

TEST_F(ToolbarFrames, WithoutATabSaveIsEnabledAndTheEditButtonsAreInert) {
  main_bar();
  const std::vector<AccessNode> all = buttons();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front().label, "New File (Ctrl+N)");
  EXPECT_EQ(all.back().label, "Settings");
  for (const AccessNode& n : all) {
    const bool edit = n.label.starts_with("Undo") || n.label.starts_with("Redo") || n.label.starts_with("Cut") ||
                      n.label.starts_with("Copy") || n.label.starts_with("Paste");
    if (edit) {
      EXPECT_FALSE(n.enabled) << n.label;
    }
  }
  EXPECT_TRUE(button("Save (Ctrl+S)").enabled);
  click_main("Undo (Ctrl+Z)");
  click_main("Paste (Ctrl+V)");
  // Must be checked before the Save and Open clicks, because the list keeps growing; the later
  // comparison also relies on it still being empty here.
  EXPECT_TRUE(clicked.empty());
  click_main("Save (Ctrl+S)");
  click_main("Open (Ctrl+O)");
  EXPECT_EQ(clicked, (std::vector<std::string_view>{"file.save", "file.open"}));
}

TEST_F(ToolbarFrames, CheckedButtonsFollowSettingsSplitAndHex) {
  w.open_text("abc");
  w.app.settings->prefs.appearance.line_numbers = true;
  w.app.settings->prefs.appearance.whitespace = false;
  main_bar();
  EXPECT_EQ(button("Display Line Numbers").value, "selected");
  EXPECT_EQ(button("Show Spaces/Tabs").value, "");
  EXPECT_EQ(button("Split Vertically").value, "");
  EXPECT_EQ(button("Hex Edit").value, "");
  w.app.settings->prefs.appearance.line_numbers = false;
  w.app.settings->prefs.appearance.whitespace = true;
  ASSERT_EQ(w.run("view.split-vertically"), DispatchResult::Done);
  ASSERT_EQ(w.run("edit.hex-functions.hex-edit"), DispatchResult::Done);
  // The nodes still describe the earlier frame until this redraw, so the changed settings and the
  // two commands cannot be seen before it.
  main_bar();
  EXPECT_EQ(button("Display Line Numbers").value, "");
  EXPECT_EQ(button("Show Spaces/Tabs").value, "selected");
  EXPECT_EQ(button("Split Vertically").value, "selected");
  EXPECT_EQ(button("Hex Edit").value, "selected");
}

TEST_F(ToolbarFrames, StylesAndSizes) {
  struct Case {
    std::string_view style;
    bool large;
    std::size_t nodes;
    std::string_view first_label;
    float first_width;
  };
  // The 20 buttons give 20 nodes in the icon and text styles. The "both" style gives 40, an icon
  // node followed by its text node, so node 0 carries the shortcut and node 1 the plain label.
  // "Both" checks that the style name ignores this difference in case. A width of 0 means the
  // width is not checked.
  for (const Case c : {Case{"icon", false, 20, "New File (Ctrl+N)", 30}, Case{"icon", true, 20, "New File (Ctrl+N)", 38},
                       Case{"text", false, 20, "New File", 0}, Case{"both", false, 40, "New File (Ctrl+N)", 30},
                       Case{"Both", true, 40, "New File (Ctrl+N)", 38}}) {
    w.open_text("x");
    // Guarantees at least one checked button, so the missing "selected" in the text style cannot
    // come from nothing being checked.
    w.app.settings->prefs.appearance.line_numbers = true;
    main_bar(c.style, c.large);
    const std::vector<AccessNode> all = buttons();
    ASSERT_EQ(all.size(), c.nodes) << c.style;
    EXPECT_EQ(all[0].label, c.first_label) << c.style;
    if (c.first_width > 0) {
      EXPECT_FLOAT_EQ(all[0].rect.x1 - all[0].rect.x0, c.first_width) << c.style;
    }
    if (c.nodes == 40) {
      EXPECT_EQ(all[1].label, "New File") << c.style;
    }
    // The text style shows no check marks.
    bool any_selected = false;
    for (const AccessNode& n : all) any_selected |= n.value == "selected";
    EXPECT_EQ(any_selected, c.style != "text") << c.style;
  }
  // Text buttons grow with the large size.
  main_bar("text", false);
  // The width has to be saved before the next main_bar call, since button() sees the latest frame
  // only.
  const float small = button("Settings").rect.x1 - button("Settings").rect.x0;
  main_bar("text", true);
  EXPECT_GT(button("Settings").rect.x1 - button("Settings").rect.x0, small);
}

TEST_F(ToolbarFrames, HoverTextFollowsARebindInTheNextFrame) {
  EXPECT_EQ(toolbar_hover_text(w.app, "Save", "file.save"), "Save (Ctrl+S)");
  // A command without a shortcut gets its plain label, with no empty brackets.
  EXPECT_EQ(toolbar_hover_text(w.app, "Settings", "edit.settings"), "Settings");
  main_bar();
  EXPECT_EQ(buttons()[2].label, "Save (Ctrl+S)");
  brisa::keymap::KeymapOverrides overrides;
  overrides.overrides["file.save"] = {"Ctrl+Shift+K"};
  // Changes the window's keymap in place; the bar builds its labels from it on each draw, so one
  // new frame is enough.
  brisa::keymap::set_overrides(*w.app.keymap, overrides);
  main_bar();
  EXPECT_EQ(buttons()[2].label, "Save (Ctrl+Shift+K)");
}

TEST_F(ToolbarFrames, WebToolbarButtons) {
  std::optional<std::string_view> result;
  const auto bar = [&](brisa::ui::Ui& ui) {
    // Assigns only when an id is returned. click() draws three frames, and copying an empty result
    // from a later one would erase the click.
    if (const auto id = show_web_toolbar(ui, w.app)) result = id;
  };
  frame(bar);
  std::vector<std::string> labels;
  for (const AccessNode& n : buttons()) labels.push_back(n.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Preview", "Refresh", "Style", "Tidy", "Tags"}));
  EXPECT_EQ(command_label(w.app, "view.toggle-browser-view"), "Toggle Browser View");
  click("Tidy", bar);
  EXPECT_EQ(result, "format.html-tidy");
}

TEST_F(ToolbarFrames, HtmlButtonsHoverWithTheirActionNames) {
  // The bare ids have no catalog entry: without a label of their own they showed the raw id.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"text-to-html", "Text to HTML"}, {"anchor", "Anchor"}, {"foreground-color", "Foreground Color"},
      {"protect", "Protect"}, {"bold", "Bold"}, {"encode-decode", "Encode/Decode"}};
  for (const auto& [id, hover] : cases) EXPECT_EQ(html_button_hover_text(w.app, id), hover) << id;
  // A full command id is not one of the bare HTML ids, so the answer is nullopt even though the
  // catalog knows the command.
  EXPECT_EQ(html_button_hover_text(w.app, "file.save"), std::nullopt);
}

TEST_F(ToolbarFrames, GitRowWithoutARepository) {
  std::optional<std::string_view> result;
  std::optional<std::string_view> branch;
  const auto bar = [&](brisa::ui::Ui& ui) {
    if (const auto id = show_git_toolbar_row(ui, w.app, branch)) result = id;
  };
  frame(bar);
  // The branch label is the first node of the row but not a button, so it is not among the ten
  // counted below.
  EXPECT_EQ(driver.ui().access_nodes().front().label, "no repository");
  ASSERT_EQ(buttons().size(), 10u);
  EXPECT_EQ(buttons().back().label, "Console");
  click("Push", bar);
  EXPECT_EQ(result, "git.push");
  // The lambda holds branch by reference, so the next frame draws the new name without building a
  // new bar.
  branch = "main";
  frame(bar);
  EXPECT_EQ(driver.ui().access_nodes().front().label, "main");
}

}  // namespace
}  // namespace penwright::commands
