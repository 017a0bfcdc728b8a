// The Style Builder in whole headless frames: opened by its command with the keyboard in Selector,
// every control by pointer and by keys, the CSS it shows, Insert into the text with the document's
// terminator, Copy, a read-only document, Escape and the close button.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_commands.hpp"
#include "app/frame_update.hpp"
#include "app/tests/access_clicks.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "preview/style_css.hpp"
#include "settings/store.hpp"

namespace penwright::preview {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::Modifiers;
using brisa::ui::ToolkitKey;

// Runs the whole app without a real window. The helpers that send input all go through frame(),
// and the checks then read the form in the app, the access nodes of the toolkit or the document's
// text.
class StyleBuilderFrames : public ::testing::Test {
protected:
  // Declared before the driver because the driver's initialiser captures it. Both clipboard
  // functions hold a copy of the pointer, so a test can read here what the app copied.
  std::shared_ptr<std::string> clipboard = std::make_shared<std::string>();
  brisa::ui::HeadlessDriver driver{1120, 760,
                                   {[c = clipboard] { return std::optional<std::string>(*c); },
                                    [c = clipboard](const std::string& text) { *c = text; }}};
  app::App app;
  app::WindowFrame window;

  // The catalogue has to be parsed first, since the key map is built from it together with the
  // shortcuts in the settings.
  StyleBuilderFrames() {
    *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
    *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  }
  void open_text(std::string_view text, doc::LineEnding ending) {
    app::add_document_tab(app, doc::Document::from_text(text, ending, "UTF-8"));
    for (int i = 0; i < 3; ++i) frame();
  }
  // Starts from a fresh WindowFrame each time. The command runs inside the frame and before
  // update_app, so the same frame's update already sees what it changed.
  void frame(std::vector<Event> events = {}, std::string_view command = {}) {
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      if (!command.empty()) app::run_frame_command(app, ui, command);
      app::update_app(app, ui, window);
    });
  }
  void open_builder() {
    frame({}, "tools.style-builder");
    for (int i = 0; i < 3; ++i) frame();
  }
  // Key down and key up go into separate frames, and a third frame without input lets the effect
  // reach the controls before a check reads them.
  void press(ToolkitKey k, Modifiers m = {}) {
    frame({KeyEvent{k, k, true, false, m}});
    frame({KeyEvent{k, k, false, false, m}});
    frame();
  }
  // The text comes as one text event with no key events and no target, so it goes to whichever
  // field has the keyboard.
  void type(std::string_view text) {
    frame({brisa::ui::TextEvent{std::string(text)}});
    frame();
  }
  const brisa::ui::AccessNode* node(std::string_view role, std::string_view label) {
    return app::testing::access_node(driver.ui(), role, label);
  }
  // A failed ASSERT here leaves only this helper, not the test that called it: the test goes on,
  // with the failure recorded under the control's label.
  void click(std::string_view role, std::string_view label) {
    const brisa::ui::AccessNode* n = node(role, label);
    ASSERT_NE(n, nullptr) << label;
    app::testing::click_middle(*n, [&](std::vector<Event> events) { frame(std::move(events)); });
  }
  // A click into the field, then the text typed.
  void fill(std::string_view label, std::string_view text) {
    click("text-field", label);
    type(text);
  }
  // The fallback text keeps a missing label apart from an empty one, so a check for "" cannot pass
  // while the window is closed.
  std::string css() {
    const brisa::ui::AccessNode* n = node("label", "css");
    return n != nullptr ? n->value : "<no css label>";
  }
  // True only while the field is Dear ImGui's active item, which means it is taking text and not
  // merely highlighted.
  bool editing(std::string_view label) {
    const brisa::ui::AccessNode* n = node("text-field", label);
    return n != nullptr && ImGui::GetActiveID() == n->id;
  }
  // Needs an open document, because the editor's id is dereferenced without a check.
  bool editor_focused() { return driver.ui().has_focus(*app::active_editor_id(app)); }
  std::string text() { return app::active_document(app)->document.text.to_string(); }
  std::string status() { return app.status ? app.status->text : ""; }
};

// Fills the form from top to bottom and compares the whole rule once, so the order of the
// declarations is checked along with their values.
TEST_F(StyleBuilderFrames, EveryControlByPointerMakesItsDeclaration) {
  open_text("x\n", doc::LineEnding::Lf);
  open_builder();
  ASSERT_TRUE(app.style_builder->has_value());
  EXPECT_EQ(css(), "");
  EXPECT_FALSE(node("button", "Copy")->enabled);
  EXPECT_FALSE(node("button", "Insert")->enabled);
  // The colour button stays disabled until the box of the same name is ticked.
  EXPECT_FALSE(node("colour", "Text colour")->enabled);

  fill("Selector", "h1.title");
  // A selector alone already makes an empty rule, and that is enough to enable Insert.
  EXPECT_EQ(css(), "h1.title {\n}\n");
  EXPECT_TRUE(node("button", "Insert")->enabled);
  click("checkbox", "Text colour");
  click("checkbox", "Background");
  click("checkbox", "Background");  // unticked again: forgotten
  // Braces and semicolons are dropped from the value, as they would end the declaration or the
  // rule: this comes out as "Georgia, serif".
  fill("Font family", "Georgia, {serif};");
  fill("Font size", "1.2em");
  click("checkbox", "Bold");
  click("checkbox", "Italic");
  click("checkbox", "Underline");
  click("combo", "Alignment");
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);  // "center", two below "unset"
  // Each number gets its unit but a plain 0 stays bare, so "8 0" becomes "8px 0".
  fill("Margin", "8 0");
  fill("Padding", "4 8");
  fill("Width", "50%");
  // A number may end in its point; the unit is simply added, giving "5.px".
  fill("Height", "5.");
  fill("Border width", "1");
  click("combo", "Border style");
  press(ToolkitKey::ArrowDown);
  press(ToolkitKey::Enter);  // "dashed"
  click("checkbox", "Border colour");
  // No background-color line appears although its box was ticked for a moment, and both colours
  // still have their starting value #333333.
  EXPECT_EQ(css(),
            "h1.title {\n  color: #333333;\n  font-family: Georgia, serif;\n  font-size: 1.2em;\n"
            "  font-weight: bold;\n  font-style: italic;\n  text-decoration: underline;\n  text-align: center;\n"
            "  margin: 8px 0;\n  padding: 4px 8px;\n  width: 50%;\n  height: 5.px;\n"
            "  border: 1px dashed #333333;\n}\n");
  EXPECT_EQ(node("colour", "Border colour")->value, "#333333");
  EXPECT_FALSE(node("colour", "Background")->enabled);

  // Escape in a combo's list closes only the list.
  click("combo", "Border style");
  press(ToolkitKey::Escape);
  EXPECT_TRUE(app.style_builder->has_value());
  EXPECT_EQ((*app.style_builder)->border_style, "dashed");
  // "unset" removes the alignment; the close button drops the form and hands the keyboard back.
  click("combo", "Alignment");
  // Home goes to the first entry, "unset", wherever the list's highlight stands.
  press(ToolkitKey::Home);
  press(ToolkitKey::Enter);
  EXPECT_EQ(css().find("text-align"), std::string::npos);
  const ImGuiWindow* w = ImGui::FindWindowByName("Style Builder");
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->Size.x, 460);
  // The close button is clicked by position: a square with sides of one font size at the right end
  // of the title bar, inset by the frame padding. The access node below is made by hand just to
  // give click_middle that rectangle.
  const float button = ImGui::GetFontSize(), right = w->Pos.x + w->Size.x - ImGui::GetStyle().FramePadding.x;
  const float top = w->Pos.y + ImGui::GetStyle().FramePadding.y;
  app::testing::click_middle(brisa::ui::AccessNode{0, "button", "close", "", true, {right - button, top, right, top + button}},
                             [&](std::vector<Event> events) { frame(std::move(events)); });
  // The keyboard's return to the editor is checked only after a few more frames, as the other
  // tests here do after closing.
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_FALSE(app.style_builder->has_value());
  // Closing the window discards the form, so nothing of the rule reaches the text.
  EXPECT_EQ(text(), "x\n");
  EXPECT_TRUE(editor_focused());
}

// The picker's last row is its hexadecimal field; Enter there keeps the colour, and the Escape after
// it closes the picker, not the window.
TEST_F(StyleBuilderFrames, TheColourPickerTakesAColourAndEscapeClosesOnlyIt) {
  open_text("x\n", doc::LineEnding::Lf);
  open_builder();
  click("checkbox", "Background");
  click("colour", "Background");
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_FALSE(g.OpenPopupStack.empty());
  // The picker is the popup opened last, so it is at the back of the stack.
  const ImGuiWindow* picker = g.OpenPopupStack.back().Window;
  ASSERT_NE(picker, nullptr);
  // The middle of the picker's last row: up from the bottom edge by the window padding and then by
  // half a frame height.
  const float y = picker->Pos.y + picker->Size.y - ImGui::GetStyle().WindowPadding.y - ImGui::GetFrameHeight() / 2;
  const auto click_hex = [&] {
    // The hand-made rectangle has no height, so its middle lies exactly on y.
    app::testing::click_middle(
        brisa::ui::AccessNode{0, "text-field", "hex", "", true, {picker->Pos.x + 20, y, picker->Pos.x + 60, y}},
        [&](std::vector<Event> events) { frame(std::move(events)); });
  };
  click_hex();
  const auto retype = [&] {
    // Selecting everything first makes the typed digits replace the old ones instead of joining
    // them.
    press(ToolkitKey::A, {.ctrl = true, .command = true});
    type("FF8000");
  };
  // Escape in the field takes its edit back, as in every field; the picker and the window stay.
  retype();
  press(ToolkitKey::Escape);
  ASSERT_TRUE(app.style_builder->has_value());
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.size(), 1u);
  // Ticking the box gave the starting colour, and the edit taken back by Escape left it unchanged.
  EXPECT_EQ(css(), "background-color: #333333;");
  // Escape ended the edit, so the field has to be clicked again before retyping.
  click_hex();
  retype();
  press(ToolkitKey::Enter);
  press(ToolkitKey::Escape);
  EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
  ASSERT_TRUE(app.style_builder->has_value());
  // The digits were typed in capitals, but the CSS writes them in lower case.
  EXPECT_EQ(css(), "background-color: #ff8000;");
  // With the picker gone, the next Escape reaches the window itself and closes it.
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.style_builder->has_value());
}

TEST_F(StyleBuilderFrames, ByKeysAloneEnterInsertsWithTheDocumentsTerminator) {
  // The text has no line break of its own, so the CRLF expected below can come only from the
  // document's line ending setting.
  open_text("ab", doc::LineEnding::Crlf);
  open_builder();
  // Opening the window puts the keyboard into Selector without a click, which lets this test do
  // without the pointer.
  EXPECT_TRUE(editing("Selector"));
  EXPECT_FALSE(editor_focused());
  type("p");
  EXPECT_EQ((*app.style_builder)->selector, "p");
  EXPECT_EQ(text(), "ab");  // nothing typed reached the text
  // Tab walks on: the text colour's box, then its (disabled) button is skipped for Background's box.
  press(ToolkitKey::Tab);
  press(ToolkitKey::Space);
  // Ticking stores the starting colour and unticking empties the optional again, so an unticked
  // colour leaves no declaration.
  EXPECT_EQ((*app.style_builder)->text_colour, (Rgb{0x33, 0x33, 0x33}));
  press(ToolkitKey::Space);
  EXPECT_FALSE((*app.style_builder)->text_colour);
  press(ToolkitKey::Tab, {.shift = true});
  EXPECT_TRUE(editing("Selector"));
  press(ToolkitKey::Enter);
  EXPECT_FALSE(app.style_builder->has_value());
  // The rule goes in before "ab" and ends with its own terminator, so the old text starts on a
  // fresh line.
  EXPECT_EQ(text(), "p {\r\n}\r\nab");
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(editor_focused());
  // One undo step takes the whole rule out.
  ASSERT_TRUE(doc::undo(app::active_document_view(app)->entry.document));
  EXPECT_EQ(text(), "ab");
}

// With an empty form there is no CSS to insert, so Enter keeps the window open; Escape then closes
// it and the text is the same as before.
TEST_F(StyleBuilderFrames, EnterWithoutATextAndEscapeInsertNothing) {
  open_text("ab", doc::LineEnding::Lf);
  open_builder();
  press(ToolkitKey::Enter);
  EXPECT_TRUE(app.style_builder->has_value());
  EXPECT_EQ(text(), "ab");
  press(ToolkitKey::Escape);
  EXPECT_FALSE(app.style_builder->has_value());
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(editor_focused());
  EXPECT_EQ(text(), "ab");
}

TEST_F(StyleBuilderFrames, AReadOnlyDocumentKeepsTheWindowAndCopyStillWorks) {
  open_text("ab", doc::LineEnding::Lf);
  // Set on the document itself, before the window opens, so the form is filled while the text
  // cannot be changed.
  app::active_document_view(app)->entry.document.read_only = true;
  open_builder();
  fill("Font size", "16");
  click("checkbox", "Bold");
  // Insert can still be pressed here; the refusal comes as a status line, and the window stays so
  // that the style is not lost.
  click("button", "Insert");
  EXPECT_TRUE(app.style_builder->has_value());
  EXPECT_EQ(status(), "The document is read-only; use Copy instead");
  EXPECT_EQ(app.status->kind, app::StatusKind::Problem);
  click("button", "Copy");
  // Without a selector the style takes its attribute form, on one line with no braces.
  EXPECT_EQ(*clipboard, "font-size: 16px; font-weight: bold;");
  // The app keeps its own record of the clipboard text, which has to match what the system
  // clipboard received.
  EXPECT_EQ(app.system_clipboard_text, *clipboard);
  EXPECT_EQ(status(), "Copied the style");
  EXPECT_TRUE(app.style_builder->has_value());
  EXPECT_EQ(text(), "ab");
}

TEST_F(StyleBuilderFrames, TheCommandStartsAnOpenFormOverAndInsertNeedsADocument) {
  open_builder();  // no document at all
  fill("Selector", "div");
  click("button", "Insert");
  // Having no document at all is answered with the same message as a read-only one.
  EXPECT_EQ(status(), "The document is read-only; use Copy instead");
  fill("Width", "320");
  EXPECT_EQ(css(), "div {\n  width: 320px;\n}\n");
  // Running the command while the window is open starts with an empty form and puts the keyboard
  // back into Selector, so the "q" below needs no click.
  open_builder();
  EXPECT_EQ(css(), "");
  EXPECT_TRUE(editing("Selector"));
  type("q");
  EXPECT_EQ(css(), "q {\n}\n");
}

}  // namespace
}  // namespace penwright::preview
