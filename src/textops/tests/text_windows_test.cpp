// The Compare, Advanced Sort, Paragraph Setup and HTML element windows driven in headless frames.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <penwright-text/html.hpp>

#include "textops/textop_dialogs.hpp"
#include "textops/textop_state.hpp"
#include "textops_test_window.hpp"

namespace penwright::textops {
namespace {

using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;
using testing::TextOpsWindow;

// Keeps one editor window and one headless driver for a test. Events are fed in through frames,
// and results are read from the dialog state or from the access nodes of the last frame drawn.
class TextWindowFrames : public ::testing::Test {
protected:
  TextOpsWindow w;
  brisa::ui::HeadlessDriver driver{1200, 800};

  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { draw_textop_dialogs(w.app, ui); });
  }
  // Finds the first node with this role and label. A miss is recorded as a failure and gives a
  // static empty node instead of null, so callers can read through the pointer and the test runs
  // on to report it.
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == role && n.label == label) return &n;
    ADD_FAILURE() << "no " << role << " " << label;
    static const brisa::ui::AccessNode none{};
    return &none;
  }
  void click(std::string_view role, std::string_view label) {
    const brisa::ui::AccessNode* n = node(role, label);
    // The centre comes from the last frame drawn, so at least one frame must precede a click and
    // the control must stay in place during the next three.
    const float x = (n->rect.x0 + n->rect.x1) / 2, y = (n->rect.y0 + n->rect.y1) / 2;
    // Move, press and release go into separate frames, so the interface sees the pointer over the
    // control before the button changes.
    frame({brisa::ui::PointerMoved{x, y}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  }
  void choose(std::string_view combo, std::string_view option) {
    click("combo", combo);
    frame();  // a popup shows from its second frame
    click("option", option);
    // Draws once more so that the nodes show the new choice when a test reads them.
    frame();
  }
  // Returns both halves of a key press, so that one frame receives them together.
  static std::vector<brisa::ui::Event> press(ToolkitKey key) {
    return {KeyEvent{key, key, true, false, {}}, KeyEvent{key, key, false, false, {}}};
  }
};

TEST_F(TextWindowFrames, TheElementDialogTakesTypingInItsFirstFieldAndEnterInserts) {
  w.open("ab");
  w.select({{1, 1}});
  ASSERT_EQ(w.run("image"), HandlerResult::Ran);
  // No click is made: after two frames the first field must have taken the keyboard focus by
  // itself, or the typed text would not reach it.
  frame();
  frame();
  frame({brisa::ui::TextEvent{"a.png"}});
  frame();
  ASSERT_TRUE(w.app.text_op_dialogs->html_element_dialog);
  EXPECT_EQ(w.app.text_op_dialogs->html_element_dialog->fields[0].value, "a.png");
  frame(press(ToolkitKey::Enter));
  EXPECT_FALSE(w.app.text_op_dialogs->html_element_dialog);
  // The caret stood between "a" and "b", so the tag lands there. The expected tag has no width or
  // height, as those fields were left alone.
  EXPECT_EQ(w.text(), "a" + text::html_image("a.png", "", std::nullopt, std::nullopt).text + "b");

  w.run("foreground-color");
  frame();
  frame();
  // Escape closes the dialog without inserting, so the text stays as the image left it.
  frame(press(ToolkitKey::Escape));
  EXPECT_FALSE(w.app.text_op_dialogs->html_element_dialog);
  EXPECT_EQ(w.text(), "a" + text::html_image("a.png", "", std::nullopt, std::nullopt).text + "b");
}

TEST_F(TextWindowFrames, TheCompareWindowDrawsALongResultAndClearsItsScrollRequest) {
  std::string left, right;
  for (int i = 0; i < 5000; ++i) {
    left += "line\t" + std::to_string(i) + "\n";
    // The right side gets 8 changed lines, the first at i = 3, and loses 4 breaks, the first at i
    // = 5, which joins those lines to the next. The sides therefore have 5000 and 4996 lines, and
    // the rows must be aligned across blocks of unequal length.
    right += (i % 700 == 3 ? "LINE\t" : "line\t") + std::to_string(i) + (i % 1300 == 5 ? "" : "\n");
  }
  w.open(right);
  w.open(left);
  w.run("file.compare-files");
  // Opening the comparison asks for a scroll to the first difference. Drawing must carry out the
  // request once and clear it, or the window would keep jumping back.
  ASSERT_TRUE(w.app.text_op_dialogs->compare_view->scroll_row);
  frame();
  frame();
  EXPECT_FALSE(w.app.text_op_dialogs->compare_view->scroll_row);
  EXPECT_EQ(w.app.text_op_dialogs->compare_view->current, 0u);
  // The two further windows are opened through their state, to check that drawing them together
  // leaves the comparison and the sort dialog open.
  w.app.text_op_dialogs->advanced_sort = SortDialog{};
  w.app.text_op_dialogs->paragraph_setup_open = true;
  frame();
  EXPECT_TRUE(w.app.text_op_dialogs->compare_view);
  EXPECT_TRUE(w.app.text_op_dialogs->advanced_sort);
}

// The closed faces show the label the list shows for the chosen value.
TEST_F(TextWindowFrames, AdvancedSortCombosShowTheChosenRowsLabel) {
  w.open("b\na\n");
  w.app.text_op_dialogs->advanced_sort = SortDialog{};
  frame();
  frame();
  EXPECT_EQ(node("combo", "Remove duplicates")->value, "No");
  EXPECT_EQ(node("combo", "Order")->value, "Lexicographic");
  choose("Remove duplicates", "Whole line");
  // The stored option is checked as well as the label, since a face could show the right text
  // while the sort used another value.
  EXPECT_EQ(w.app.text_op_dialogs->advanced_sort->options.duplicates, text::DuplicateMode::WholeLine);
  EXPECT_EQ(node("combo", "Remove duplicates")->value, "Whole line");
  choose("Remove duplicates", "Equal keys");
  EXPECT_EQ(node("combo", "Remove duplicates")->value, "Equal keys");
  choose("Order", "Version");
  EXPECT_EQ(w.app.text_op_dialogs->advanced_sort->options.order, text::SortOrder::Version);
  EXPECT_EQ(node("combo", "Order")->value, "Version");
}

}  // namespace
}  // namespace penwright::textops
