// Whole headless frames of the program for the keyboard-only user: a prompt's buttons are reached by
// Tab and pressed by Enter or Space, while the text keeps exactly its own keys beside a window and
// without one.
#include <platform/testing/support.hpp>

#include "app/document_entry.hpp"
#include "automation_frames.hpp"

namespace penwright::automation_ui {
namespace {

using namespace testing;
namespace answer = automation::dialog_answer;
namespace prompt = automation::host_prompt;

class KeyboardReach : public AutomationFrames {
protected:
  platform::Receiver<automation::DialogAnswer> ask(automation::HostPrompt question) {
    auto [reply, answers] = platform::make_channel<automation::DialogAnswer>();
    a.pending_prompt = PendingPrompt{std::move(question), PromptFromWorker{std::move(reply)}, {}, {}, true};
    frames(2);
    return std::move(answers);
  }
  void key(ToolkitKey k) {
    press(k);
    settle();
  }
  // Space as the keyboard sends it: the key with its character.
  void space() {
    frame({KeyEvent{ToolkitKey::Space, ToolkitKey::Space, true, false, {}}, brisa::ui::TextEvent{" "}});
    frame({KeyEvent{ToolkitKey::Space, ToolkitKey::Space, false, false, {}}});
    settle();
  }
  std::string text() { return app::active_document(app)->document.text.to_string(); }
};

TEST_F(KeyboardReach, APromptsButtonsAnswerFromTheKeyboard) {
  struct Case {
    automation::HostPrompt question;
    int tabs;
    ToolkitKey press;
    automation::DialogAnswer expected;
  };
  const Case cases[] = {
      {prompt::GetString{"Name?"}, 1, ToolkitKey::Enter, answer::Text{"Ada"}},  // OK
      {prompt::GetString{"Name?"}, 2, ToolkitKey::Enter, answer::Text{}},       // Cancel, not the field's Enter
      {prompt::GetNumber{"Count?"}, 1, ToolkitKey::Space, answer::Integer{7}},
      {prompt::MessageBox{"All done", ""}, 1, ToolkitKey::Space, answer::Dismissed{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabs);
    auto answers = ask(c.question);
    if (!std::holds_alternative<prompt::MessageBox>(c.question)) type(std::holds_alternative<prompt::GetNumber>(c.question) ? "7" : "Ada");
    frame();
    for (int i = 0; i < c.tabs; ++i) key(ToolkitKey::Tab);
    EXPECT_FALSE(answers.try_receive()) << "Tab alone answers nothing";
    c.press == ToolkitKey::Space ? space() : key(c.press);
    EXPECT_EQ(answers.try_receive(), c.expected);
    EXPECT_FALSE(a.pending_prompt);
  }
  EXPECT_EQ(text(), "") << "no key reached the document behind the prompt";
}

TEST_F(KeyboardReach, TheTextKeepsItsKeysBesideAWindowAndWithoutOne) {
  const auto edit = [&] {
    click_at(1000, 650);  // into the text, after its end
    settle();
    type("ab");
    key(ToolkitKey::Enter);
    type("cd");
    key(ToolkitKey::ArrowUp);
    key(ToolkitKey::Tab);
    space();
    for (const ToolkitKey k : {ToolkitKey::Escape, ToolkitKey::ArrowLeft, ToolkitKey::ArrowDown})
      key(k);
    type("|");
    settle();
    return text();
  };
  frames(3);
  const std::string alone = edit();
  EXPECT_EQ(alone, "ab\t \r\ncd|");

  app::new_untitled_document(app);
  a.uuid_window = UuidDialog{"9cb39153-9e08-44e1-aa18-ee6f581e7b95"};
  frames(3);
  ASSERT_TRUE(ImGui::FindWindowByName("UUID Generator"));
  EXPECT_EQ(edit(), alone);
  EXPECT_TRUE(a.uuid_window) << "no key pressed the window's buttons";
  EXPECT_FALSE(a.stored.uuid_upper);
  EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
}

// A window without a field (UUID Generator) opened from the text: its keys are its own at once.
TEST_F(KeyboardReach, ADialogOpenedFromTheTextIsDrivenByKeysAlone) {
  frames(3);
  click_at(1000, 650);
  type("x");
  ASSERT_EQ(text(), "x");
  a.uuid_window = UuidDialog{"9cb39153-9e08-44e1-aa18-ee6f581e7b95"};
  frames(2);
  key(ToolkitKey::Tab);
  space();
  EXPECT_TRUE(a.stored.uuid_upper) << "Tab reached Upper case and Space ticked it";
  for (int i = 0; i < 3; ++i) key(ToolkitKey::Tab);
  key(ToolkitKey::Enter);
  EXPECT_EQ(text(), "x9CB39153-9E08-44E1-AA18-EE6F581E7B95") << "only Insert reached the text";
  key(ToolkitKey::Escape);
  EXPECT_FALSE(a.uuid_window);
  type("y");
  EXPECT_EQ(text(), "x9CB39153-9E08-44E1-AA18-EE6F581E7B95y") << "the text has the keyboard back";
}

}  // namespace
}  // namespace penwright::automation_ui
