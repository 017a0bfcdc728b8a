// Word completion in whole headless frames: Ctrl+Space, the popup's keys before the keymap, typing
// that narrows or closes it, a click on a row, and a read-only document.
#include <gtest/gtest.h>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_update.hpp"
#include "app/frame_window.hpp"
#include "completion/completion_words.hpp"
#include "dispatch_test_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "editor/view_state.hpp"

namespace penwright::completion {
namespace {

using brisa::ui::Event;
using brisa::ui::KeyEvent;
using brisa::ui::Modifiers;
using brisa::ui::TextEvent;
using brisa::ui::ToolkitKey;

// Each test drives the whole app through frame(), which hands events to the app's own update, then
// reads the result back from the document, the view or the popup state. The app in w lives through
// all the frames of a test, so every press builds on what the earlier ones left.
class CompletionFrames : public ::testing::Test {
protected:
  brisa::ui::HeadlessDriver driver{1000, 700};
  commands::testing::TestWindow w;
  app::WindowFrame window;

  // The text with the caret at its end, the editor holding the keyboard.
  void open(std::string_view text, std::string_view language = "text") {
    // The text goes in first because language and selection are set on the document and view it
    // opens. Both selection ends are the char count, so the caret is an empty selection after the
    // last char.
    w.open_text(text);
    w.document().language = language;
    editor::set_selection(w.view(), doc::char_count(w.document()), doc::char_count(w.document()));
    for (int i = 0; i < 4; ++i) frame();
    // A failed assertion returns only from open(), so the calling test still runs its remaining
    // steps.
    ASSERT_TRUE(driver.ui().has_focus(*app::active_editor_id(w.app)));
  }
  void frame(std::vector<Event> events = {}) {
    // Per-frame output starts empty each time, so nothing from the last frame can pass for a
    // result of this one.
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(w.app, ui, window); });
  }
  // Down and up arrive in separate frames, so a key has been both handled and released when
  // press() returns.
  void press(ToolkitKey key, Modifiers mods = {}) {
    frame({KeyEvent{key, key, true, false, mods}});
    frame({KeyEvent{key, key, false, false, mods}});
  }
  void ctrl_space() { press(ToolkitKey::Space, {.ctrl = true, .command = true}); }
  // A reference to the app's live state: reaching through it is valid only while the popup is
  // open, and a later frame may empty it.
  const std::optional<CompletionPopup>& popup() { return *w.app.completion; }
  // A closed popup gives an empty list, so a comparison fails with a readable message instead of
  // reading an empty optional.
  std::vector<std::string> words() { return popup() ? popup()->words : std::vector<std::string>{}; }
};

TEST_F(CompletionFrames, CtrlSpaceOpensThePopupDownAndEnterInsertWithoutALineBreak) {
  open("alpha alphabet alpha alpine\nal");
  ctrl_space();
  // alpha occurs twice and leads; alphabet and alpine occur once each and go by bytes, h before n.
  // The typed "al" is no longer than the prefix and stays out.
  EXPECT_EQ(words(), (std::vector<std::string>{"alpha", "alphabet", "alpine"}));
  ASSERT_NE(ImGui::FindWindowByName("##completion"), nullptr);
  press(ToolkitKey::ArrowDown);
  EXPECT_EQ(popup()->selected, 1u);
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine\nalphabet");
  EXPECT_FALSE(popup());
  EXPECT_EQ(editor::primary_selection(w.view()).head, doc::char_count(w.document()));
  // One undo step of its own: the typed prefix stays.
  ASSERT_TRUE(doc::undo(w.document()));
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine\nal");
}

TEST_F(CompletionFrames, UpWrapsAndTabInsertsTheHighlightedWord) {
  open("alpha alphabet alpha alpine\nal");
  ctrl_space();
  press(ToolkitKey::ArrowUp);
  // Up from row 0 of three wraps to row 2, alpine.
  EXPECT_EQ(popup()->selected, 2u);
  press(ToolkitKey::Tab, {.shift = true});  // Shift does not matter
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine\nalpine");
}

TEST_F(CompletionFrames, WhatCannotBeCompletedSaysSoAndOneCandidateGoesInAtOnce) {
  const struct {
    const char* text;
    const char* language;
    const char* after;  // the text after Ctrl+Space; null: "No completions"
  } cases[] = {
      {"alpha alphabet alpha alpine\nAl", "text", nullptr},
      {"alpha alphabet \n", "text", nullptr},
      {"alpha \n", "text", nullptr},
      {"alpha alphabet\nalpha", "text", "alpha alphabet\nalphabet"},
      {"int x;\ncontinu", "c", "int x;\ncontinue"},
  };
  // "Al" finds nothing because case counts, and a caret on an empty line has no prefix at all. For
  // the prefix "alpha" the equal word drops out and alphabet alone is left, while "continu" is
  // completed from the C language words.
  for (const auto& c : cases) {
    open(c.text, c.language);  // each in a tab of its own
    ctrl_space();
    // The popup stays closed in both outcomes, with no candidate and with a single one that is
    // inserted directly.
    EXPECT_FALSE(popup()) << c.text;
    if (c.after == nullptr) {
      EXPECT_EQ(w.status_text(), "No completions") << c.text;
      EXPECT_EQ(w.text(), c.text);
    } else {
      EXPECT_EQ(w.text(), c.after);
      EXPECT_EQ(editor::primary_selection(w.view()).head, doc::char_count(w.document()));
    }
  }
}

TEST_F(CompletionFrames, TypingNarrowsTheListAndASpaceOrBackspaceToItsStartClosesIt) {
  open("alpha alphabet alpha alpine alps\nal");
  ctrl_space();
  press(ToolkitKey::ArrowDown);  // alphabet
  // The prefix becomes "alp", which all four words still begin with; the next char makes it "alph"
  // and drops alpine and alps.
  frame({TextEvent{"p"}});
  EXPECT_EQ(words(), (std::vector<std::string>{"alpha", "alphabet", "alpine", "alps"}));
  frame({TextEvent{"h"}});
  EXPECT_EQ(words(), (std::vector<std::string>{"alpha", "alphabet"}));
  // Compares the word and not the index, since rows may move when others are removed.
  EXPECT_EQ(popup()->words[popup()->selected], "alphabet");
  frame({TextEvent{"a"}});  // the word equal to the prefix goes
  EXPECT_EQ(words(), (std::vector<std::string>{"alphabet"}));
  // A space is no word char, so the text from the popup's start to the caret is no longer a
  // prefix.
  frame({TextEvent{" "}});
  EXPECT_FALSE(popup());

  ctrl_space();  // after a space: nothing to complete, nothing opens
  EXPECT_FALSE(popup());
  // The last line is "alpha " by now, so four deletions take the space, a, h and p.
  for (int i = 0; i < 4; ++i) press(ToolkitKey::Backspace);  // back to "al"
  ctrl_space();
  ASSERT_TRUE(popup());
  // The prefix shrinks to "a" and the list stays; the next Backspace puts the caret on the popup's
  // start, where the empty prefix closes it.
  press(ToolkitKey::Backspace);
  EXPECT_TRUE(popup());
  press(ToolkitKey::Backspace);
  EXPECT_FALSE(popup());
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine alps\n");
}

TEST_F(CompletionFrames, EscapeClosesThenEnterBreaksTheLine) {
  open("alpha alphabet\nal");
  ctrl_space();
  ASSERT_TRUE(popup());
  press(ToolkitKey::Escape);
  EXPECT_FALSE(popup());
  EXPECT_EQ(w.text(), "alpha alphabet\nal");
  // With the popup gone, Enter reaches the editor again and breaks the line.
  press(ToolkitKey::Enter);
  EXPECT_EQ(w.text(), "alpha alphabet\nal\n");
}

TEST_F(CompletionFrames, AClickOnARowInsertsItAndTheEditorKeepsTheKeyboard) {
  open("alpha alphabet alpha alpine\nal");
  ctrl_space();
  // One more frame lets the popup window settle before its position and size are read.
  frame();
  const ImGuiWindow* area = ImGui::FindWindowByName("##completion");
  ASSERT_NE(area, nullptr);
  // The popup opens below the caret's line.
  ASSERT_TRUE(w.app.caret_screen_pos);
  EXPECT_FLOAT_EQ(area->Pos.y, w.app.caret_screen_pos->second + 20);
  const float x = area->Pos.x + 40;
  const float pad = ImGui::GetStyle().WindowPadding.y;
  // The height without the padding above and below is shared by three rows, so 2.5 rows down is
  // the middle of the third.
  const float row_height = (area->Size.y - 2 * pad) / 3;
  const float y = area->Pos.y + pad + row_height * 2.5f;  // alpine
  // Move, press and release each get a frame, so the row is already hovered when the button goes
  // down.
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine\nalpine");
  EXPECT_FALSE(popup());
  for (int i = 0; i < 3; ++i) frame();
  // Typed text lands in the document only if the click left the focus with the editor.
  frame({TextEvent{"s"}});
  EXPECT_EQ(w.text(), "alpha alphabet alpha alpine\nalpines");
}

TEST_F(CompletionFrames, AReadOnlyDocumentTakesNothingAndThePopupCloses) {
  open("alpha alphabet\nal");
  ctrl_space();
  ASSERT_TRUE(popup());
  // Set after the popup opened, so that Enter meets an open list over a document that refuses
  // edits.
  w.document().read_only = true;
  press(ToolkitKey::Enter);
  EXPECT_FALSE(popup());
  EXPECT_EQ(w.text(), "alpha alphabet\nal");
  // The first line has 14 chars, its break is one and "al" two, so the caret still stands at 17.
  EXPECT_EQ(editor::primary_selection(w.view()), (doc::Selection{17, 17}));
}

}  // namespace
}  // namespace penwright::completion
