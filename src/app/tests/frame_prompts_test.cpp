// The prompts' texts, the Go To and hex-count readers, and prompt answers in headless frames.
#include <gtest/gtest.h>

#include <brisa-ui/font_install.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/prompt_text.hpp"
#include "app/prompts.hpp"
#include "editor/tab.hpp"

namespace penwright::app {
namespace {

using brisa::ui::KeyEvent;
using brisa::ui::ToolkitKey;

TEST(PromptText, TitlesWidthsAndButtons) {
  const PromptText unsaved = prompt_text(UnsavedChanges{"notes.txt", 1});
  EXPECT_EQ(unsaved.title, "Unsaved Changes");
  EXPECT_EQ(unsaved.width, 420);
  EXPECT_EQ(unsaved.message, "Save the changes to notes.txt before closing?");
  ASSERT_EQ(unsaved.choices.size(), 2u);
  EXPECT_EQ(unsaved.choices[0].label, "Save");
  EXPECT_EQ(unsaved.choices[1].label, "Don't Save");
  EXPECT_EQ(unsaved.choices[1].width, 96);

  // Discard is the left button here, and escape_chooses_left is false so that a stray Escape can't
  // throw away the work found from the last session.
  const PromptText work = prompt_text(UnsavedWorkFound{2, std::nullopt});
  EXPECT_EQ(work.left_label, "Discard");
  EXPECT_FALSE(work.escape_chooses_left);
  EXPECT_EQ(work.message, "The last session ended without saving 2 modified document(s). Restore them?");

  const PromptText changed = prompt_text(FileChangedOnDisk{"/tmp/x.txt", 1});
  ASSERT_EQ(changed.choices.size(), 3u);
  EXPECT_EQ(changed.choices[1].hover, "Discard my changes (the reload can be undone)");
  EXPECT_EQ(changed.choices[2].label, "Compare");
}

TEST(PromptText, LargeFileSizeHasOneDecimal) {
  // 73400320 / (1024 * 1024) is exactly 70, so a megabyte here is 2^20 bytes; counted in millions
  // the text would say 73.4. The message names the file without its directory.
  const PromptText t = prompt_text(LargeFile{std::nullopt, "/data/big.log", 73400320});
  EXPECT_EQ(t.message.substr(0, 22), "big.log is 70.0 MB, ab");
  // An empty path leaves the name empty, so the message starts with the space that follows it, and
  // a size of zero still gets its decimal.
  EXPECT_EQ(prompt_text(LargeFile{std::nullopt, "", 0}).message.substr(0, 10), " is 0.0 MB");
}

TEST(GotoText, LineAndColumn) {
  struct Case {
    const char* text;
    std::optional<LineColumn> expected;
  };
  const Case cases[] = {
      {"120", LineColumn{120, 1}},     {"120:8", LineColumn{120, 8}},  {"120,8", LineColumn{120, 8}},
      {" 120 : 8 ", LineColumn{120, 8}}, {"120:x", LineColumn{120, 1}}, {"120:", LineColumn{120, 1}},
      {"+5", LineColumn{5, 1}},        {"0", LineColumn{0, 1}},        {"7:3:9", LineColumn{7, 3}},
      {"-5", std::nullopt},            {":5", std::nullopt},           {"", std::nullopt},
      {"12a", std::nullopt},           {"+", std::nullopt},            {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_goto_line(c.text), c.expected) << '"' << c.text << '"';
}

TEST(HexCount, RangeOneToTwoToThe30) {
  EXPECT_EQ(parse_hex_count("1"), 1u);
  EXPECT_EQ(parse_hex_count("0x40000000"), 1u << 30);
  EXPECT_EQ(parse_hex_count("1073741824"), 1u << 30);
  // 0x40000000 and 1073741824 are both 2^30, the largest count accepted; one more is refused, as
  // is 0, so an accepted count has at least one byte to work on.
  for (const char* bad : {"0", "1073741825", "word", ""}) EXPECT_EQ(parse_hex_count(bad), std::nullopt) << bad;
}

class PromptFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1000, 700};
  App app;
  WindowFrame window;

  void frame(std::vector<brisa::ui::Event> events = {}) {
    // Draws just the prompts, not the whole application frame, so whatever changes in app between
    // frames comes from a prompt's answer.
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { show_pending_modal(app, ui, window); });
  }
  static std::vector<brisa::ui::Event> press(ToolkitKey key) {
    // The key goes down and comes up within a single frame's events, so no key stays held into the
    // next frame.
    return {KeyEvent{key, key, true, false, {}}, KeyEvent{key, key, false, false, {}}};
  }
};

TEST_F(PromptFrames, EscapeIsTheLeftButtonExceptInUnsavedWorkFound) {
  app.pending_modal = UnsavedWorkFound{3, std::nullopt};
  // A frame without input first, so that the prompt is already on screen when the key arrives.
  frame();
  frame(press(ToolkitKey::Escape));
  EXPECT_TRUE(app.pending_modal);

  app.pending_modal = RevertToSaved{"a", 1};
  frame();
  frame(press(ToolkitKey::Escape));
  EXPECT_FALSE(app.pending_modal);
}

TEST_F(PromptFrames, UnsavedChangesEscapeCancelsTheQueueAndEnterSaves) {
  new_untitled_document(app);
  const std::uint64_t id = (*app.tabs)[0].document_id;
  // Marks the document as modified without an edit, so its text stays empty.
  app.documents->at(id).document.forced_modified = true;
  app.close_queue = CloseQueue{{id}, true, false};
  app.pending_modal = UnsavedChanges{"Untitled", id};
  frame();
  frame(press(ToolkitKey::Escape));
  EXPECT_FALSE(app.pending_modal);
  // Escape gives up the whole queue, not just the document being asked about.
  EXPECT_FALSE(app.close_queue);

  // Enter chooses Save; the unnamed document goes on to Save As, which pauses the queue.
  app.close_queue = CloseQueue{{id}, true, false};
  app.pending_modal = UnsavedChanges{"Untitled", id};
  frame();
  frame(press(ToolkitKey::Enter));
  EXPECT_FALSE(app.pending_modal);
  ASSERT_TRUE(app.close_queue);
  EXPECT_TRUE(app.close_queue->paused);
}

TEST_F(PromptFrames, HexCountErrorsStayInThePrompt) {
  new_untitled_document(app);
  // "0" is below the smallest count, so Enter fails in the reader and the prompt stays open with
  // the error stored in the modal itself.
  app.pending_modal = HexInsertDelete{"0", std::nullopt, HexEditMode::Insert};
  frame();
  frame(press(ToolkitKey::Enter));
  ASSERT_TRUE(app.pending_modal);
  EXPECT_EQ(std::get<HexInsertDelete>(*app.pending_modal).error, std::string(hex_count_error));
  // Takes out the "0", so the "4" typed next is the whole text of the field.
  frame(press(ToolkitKey::Backspace));
  frame({brisa::ui::TextEvent{"4"}});
  EXPECT_EQ(std::get<HexInsertDelete>(*app.pending_modal).count_text, "4");
  frame(press(ToolkitKey::Enter));
  ASSERT_TRUE(app.pending_modal);
  // 4 is a valid count, so the answer now gets past the reader and fails at the next check: the
  // untitled document is not shown in a hex view. The new error replaces the earlier one.
  EXPECT_EQ(std::get<HexInsertDelete>(*app.pending_modal).error, std::string("No hex view is active"));
  frame(press(ToolkitKey::Escape));
  EXPECT_FALSE(app.pending_modal);
}

TEST_F(PromptFrames, GotoSubmitMovesTheCaretAndClosesOnlyOnAParse) {
  new_untitled_document(app);
  doc::Document& d = app.documents->at((*app.tabs)[0].document_id).document;
  d.text = rope::Rope(std::string(200, '\n'));
  brisa::ui::Ui& ui = driver.ui();
  // A marker: after the failed submit it is still "x", which shows that the refused text isn't
  // written back to the prompt.
  app.goto_prompt = "x";
  EXPECT_FALSE(submit_goto(app, ui, "-5"));
  EXPECT_EQ(app.goto_prompt, "x");
  EXPECT_TRUE(submit_goto(app, ui, "120:1"));
  EXPECT_FALSE(app.goto_prompt);
  EXPECT_EQ(editor::primary_selection(editor::active_pane((*app.tabs)[0])).head, 119u);
  EXPECT_EQ(app.focus_countdown, 3);
}

// Answers nothing; keeps what it was asked for.
class AskedCharacters final : public brisa::ui::FontProvider {
public:
  // Mutable because face_for is const in the interface yet has to record each query.
  mutable std::vector<std::string> asked;
  std::vector<brisa::ui::FaceEntry> faces(const brisa::ui::ToolkitFamily&) const override { return {}; }
  std::optional<brisa::ui::FaceEntry> face_for(const brisa::ui::CharQuery& query) const override {
    asked.push_back(query.text);
    return std::nullopt;
  }
};

TEST_F(PromptFrames, TheTextFieldRecordsTheCharactersItsFontLacks) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  brisa::ui::set_text_styles(context, {{"Body", brisa::ui::ToolkitFamily::proportional(), 13.0f}});
  auto provider = std::make_shared<AskedCharacters>();
  brisa::ui::font_memory(context).insert(brisa::ui::FONTS_PROVIDERS_ID, brisa::ui::ProviderList{provider});
  // Applied once before any text is drawn, so the second call below has only the characters missed
  // by the two frames to look up.
  brisa::ui::apply_pending_fonts(context);
  new_untitled_document(app);
  app.goto_prompt = "12\u4E2D";
  frame();
  frame();
  brisa::ui::apply_pending_fonts(context);
  // The digits are never asked for, and the missing character is asked for once although two
  // frames drew it.
  EXPECT_EQ(provider->asked, std::vector<std::string>{"\u4E2D"});
}

}  // namespace
}  // namespace penwright::app
