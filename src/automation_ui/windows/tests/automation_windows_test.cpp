// The automation windows in whole headless frames: the running indicator, the prompt and message
// windows, the tool confirmation, the macro dialogs, the hook window and the collection prompts.
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <platform/testing/support.hpp>

#include "app/document_entry.hpp"
#include "automation_frames.hpp"
#include "automation_ui/tests/automation_test_support.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/commands/macro_ops.hpp"
#include "automation_ui/windows/run_dialogs.hpp"
#include "editor/tab.hpp"
#include "find/find_in_files.hpp"
#include "penwright-automation/macro_text.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {
namespace {

using namespace testing;
namespace answer = automation::dialog_answer;
namespace prompt = automation::host_prompt;

// Takes each automation window from the state that opens it to the state it leaves behind. A test
// fills the window's field in `a`, draws a frame so that the controls are recorded, sends clicks
// or keys and reads the result; an empty field means that the window has closed. For prompts the
// test plays the macro worker and keeps the receiving end of the answer channel, while the script
// tests run a real script file and draw frames until it asks or ends. The helper here takes the
// parsed steps without a check, so its text must be one that parses.
automation::Macro macro(std::string name, std::string_view text = "", std::optional<std::string> binding = {}) {
  return {std::move(name), automation::parse_macro(text).value(), std::move(binding), automation::OnFindFailure::stop};
}

class WindowFrames : public AutomationFrames {
protected:
  // A question from a macro worker; its answer arrives on `answers`.
  platform::Receiver<automation::DialogAnswer> ask(automation::HostPrompt question) {
    // One end goes into the state with the question and the other back to the test, so an answer
    // can be read with try_receive() and no worker thread is needed.
    auto [reply, answers] = platform::make_channel<automation::DialogAnswer>();
    a.pending_prompt = PendingPrompt{std::move(question), PromptFromWorker{std::move(reply)}, {}, {}, true};
    frames(2);  // the field takes the keyboard
    // A name from a structured binding is not moved by a plain return, so the move has to be
    // spelled out.
    return std::move(answers);
  }
};

TEST_F(WindowFrames, RunningIndicatorJoinsTheRunsAndItsStopStopsThem) {
  auto [sender, receiver] = platform::make_channel<WorkerMessage>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The flag is shared with the test, which is how the click on Stop at the end can be seen.
  a.macro_run = MacroRun{std::move(receiver), "Tidy", 0, MacroRunKind::Normal, stop};
  EXPECT_EQ(running_lines(a), std::vector<std::string>{"Playing macro Tidy"});
  // There is no script behind this entry. It is there for running_lines() to read and is reset
  // before the first frame is drawn.
  a.script_run = ScriptRun{nullptr, "/home/ada/fix.js"};
  EXPECT_EQ(running_lines(a), (std::vector<std::string>{"Playing macro Tidy", "Running script fix.js"}));
  a.script_run->name = "/home/ada/";  // no file name: the whole path
  EXPECT_EQ(running_lines(a).back(), "Running script /home/ada/");
  for (const char* name : {"Lint", "Build"}) {
    auto [tool_sender, tool_receiver] = platform::make_channel<ToolMessage>();
    a.tool_runs.push_back(ToolRun{std::nullopt, std::move(tool_receiver), name, {}, {}, nullptr, {}, nullptr});
  }
  EXPECT_EQ(running_lines(a), (std::vector<std::string>{"Playing macro Tidy", "Running script /home/ada/", "Running Lint",
                                                        "Running Build"}));
  // The tool runs have no process behind them either, so they go before a frame could work on
  // them. Only the macro run stays for the indicator to draw.
  a.tool_runs.clear();
  a.script_run.reset();

  frames(2);
  EXPECT_TRUE(shown("Playing macro Tidy"));
  const ImGuiWindow* area = ImGui::FindWindowByName("###automation-running");
  ASSERT_NE(area, nullptr);
  // The indicator keeps to the lower right corner of the 1120 by 760 window, 14 pixels from the
  // right edge and 34 from the bottom, so it ends at 1106 and 726.
  EXPECT_FLOAT_EQ(area->Pos.x + area->Size.x, 1120 - 14);
  EXPECT_FLOAT_EQ(area->Pos.y + area->Size.y, 760 - 34);
  click_button("Stop");
  EXPECT_TRUE(stop->load());
}

TEST_F(WindowFrames, NumberPromptTakesOnlyWholeNumbers) {
  // `number` is the answer expected for the typed text; none means that the prompt must refuse it
  // and stay open.
  struct Case {
    const char* typed;
    std::optional<std::int64_t> number;
  };
  // The edges of what counts: spaces around the number and one sign are fine, and the smallest
  // 64-bit value still fits. A sign alone, two signs, trailing letters and twenty digits that
  // exceed the 64-bit range are refused.
  const Case cases[] = {{" -42 ", -42},
                        {"+7", 7},
                        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                        {"-", std::nullopt},
                        {"", std::nullopt},
                        {"4x", std::nullopt},
                        {"12345678901234567890", std::nullopt},
                        {"+-5", std::nullopt}};
  for (const Case& c : cases) {
    // Every case gets a channel of its own, so an answer cannot be mistaken for one from the case
    // before.
    auto answers = ask(prompt::GetNumber{"How many?"});
    EXPECT_EQ(window_title("###automation-prompt"), "Enter a Number");
    type(c.typed);
    press(ToolkitKey::Enter);
    if (c.number) {
      EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Integer{*c.number})) << c.typed;
      EXPECT_FALSE(a.pending_prompt) << c.typed;
      continue;
    }
    // A refused text sends nothing, so the worker goes on waiting, and the prompt stays with its
    // error.
    EXPECT_FALSE(answers.try_receive()) << c.typed;
    ASSERT_TRUE(a.pending_prompt) << c.typed;
    EXPECT_EQ(a.pending_prompt->error, "Enter a whole number") << c.typed;
    frames(2);
    EXPECT_TRUE(shown("Enter a whole number"));
    // The field has the keyboard again: a fix and Enter answer.
    for (std::size_t i = 0; i < std::string_view(c.typed).size(); ++i) press(ToolkitKey::Backspace);
    type("3");
    press(ToolkitKey::Enter);
    EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Integer{3})) << c.typed;
  }
}

TEST_F(WindowFrames, TextPromptAnswersWithTheTextOrNoneAndMessageBoxesAcknowledge) {
  auto answers = ask(prompt::GetString{"Name?"});
  EXPECT_EQ(window_title("###automation-prompt"), "Input");
  type("Ada Lovelace");
  click_button("OK");
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Text{"Ada Lovelace"}));

  // The new receiver replaces the old one, whose single answer has been read.
  answers = ask(prompt::GetString{"Name?"});
  type("typed");
  press(ToolkitKey::Escape);  // no text, though the field holds some
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Text{}));

  answers = ask(prompt::GetNumber{"Count?"});
  type("5");
  click_button("Cancel");
  // Cancel gives a number prompt's answer without a number, even though the 5 in the field would
  // have been accepted.
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Integer{}));

  answers = ask(prompt::MessageBox{"All done", ""});
  EXPECT_EQ(window_title("###automation-prompt"), "Message");
  EXPECT_TRUE(shown("All done"));
  // A message has nothing to refuse, so OK is its one way to answer, and Enter does the same.
  EXPECT_EQ(find("button", "Cancel"), nullptr);
  press(ToolkitKey::Enter);
  EXPECT_EQ(answers.try_receive(), automation::DialogAnswer(answer::Dismissed{}));
  EXPECT_FALSE(a.pending_prompt);
}

TEST_F(WindowFrames, ScriptStartedWithTheWindowGetsItsAnswersTyped) {
  platform::testing::TempDir dir;
  // Two questions in a row, one for text and one for a number, so the second prompt has to open
  // after the first is answered. The document gets both answers joined by a colon.
  platform::testing::write_text(dir / "ask.js",
                                "const name = editor.getString('Your name?', 1);\n"
                                "const count = editor.getValue('How many?', 1);\n"
                                "editor.activeDocument.write(name + ':' + count);\n");
  // The script is only named here; a later frame picks the path up and starts it.
  app.pending_script_run = (dir / "ask.js").string();
  const auto until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // At least one frame is drawn before the condition counts, so that the keys sent just before
    // have been worked on. The limit is on time and not on frames, because the script runs at its
    // own pace.
    do {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!done() && std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(done());
    settle();  // typing comes at once: the next frame is the one with the first key
  };
  const auto asking = [&](const char* text) {
    // Waits for the question to be drawn and not just to be pending, since keys sent before the
    // window is there would go elsewhere. `text` is captured by value because the returned
    // function outlives this call.
    return [this, text] { return a.pending_prompt && shown(text); };
  };
  until(asking("Your name?"));
  type("Ada");
  press(ToolkitKey::Enter);
  until(asking("How many?"));
  type("4x");
  press(ToolkitKey::Enter);
  frames(2);
  ASSERT_TRUE(a.pending_prompt);
  EXPECT_EQ(a.pending_prompt->error, "Enter a whole number");
  // Two Backspaces empty the field of "4x", so that 12 stands alone.
  press(ToolkitKey::Backspace);
  press(ToolkitKey::Backspace);
  type("12");
  press(ToolkitKey::Enter);
  // The script writes after its last answer, so the document is read once the run has ended.
  until([&] { return !a.script_run; });
  EXPECT_EQ(app::active_document(app)->document.text.to_string(), "Ada:12");
}

TEST_F(WindowFrames, QueuedMessagesShowOneAfterTheOther) {
  // The first message has no title and is shown under "Message"; the second brings its own.
  a.messages = {{"", "first"}, {"Report", "second"}};
  frame();
  EXPECT_EQ(window_title("###automation-message"), "Message");
  EXPECT_TRUE(shown("first"));
  EXPECT_FALSE(shown("second"));
  press(ToolkitKey::Enter);  // no key closes it
  press(ToolkitKey::Escape);
  EXPECT_EQ(a.messages.size(), 2u);
  click_button("OK");
  // OK takes away the front message alone. The one behind it is drawn by the next frame, in the
  // same window under a new title.
  ASSERT_EQ(a.messages.size(), 1u);
  frame();
  EXPECT_EQ(window_title("###automation-message"), "Report");
  EXPECT_TRUE(shown("second"));
  click_button("OK");
  EXPECT_TRUE(a.messages.empty());
  frame();
  // window_title() gives an empty text for a window that was not drawn, so this says that the
  // window is gone.
  EXPECT_EQ(window_title("###automation-message"), "");
}

TEST_F(WindowFrames, ToolConfirmationRunsOrDropsTheLaunch) {
  automation::ToolSpec tool;
  tool.name = "Lint";
  tool.command = "lint";
  tool.args = "--fix %f";
  // Without a command line the window only asks: its title ends in a question mark and the command
  // is plain text with %f as written.
  a.tool_confirmation = ToolConfirmation{tool, std::nullopt};
  frame();
  EXPECT_EQ(window_title("###automation-tool-confirm"), "Run Lint?");
  EXPECT_TRUE(shown("lint --fix %f"));
  click_button("Cancel");
  EXPECT_FALSE(a.tool_confirmation);

  // With a command line the same window lets the user edit it, and the title loses its question
  // mark.
  a.tool_confirmation = ToolConfirmation{tool, "lint --fix %f"};
  frame();
  EXPECT_EQ(window_title("###automation-tool-confirm"), "Run Lint");
  EXPECT_TRUE(shown("Variables such as %f are still expanded."));
  // The click falls in the middle of the field, past the end of the short text, so the typing is
  // added at the end.
  click("text-field", "##tool-command-line");
  type(" -q");
  EXPECT_EQ(a.tool_confirmation->command_line, "lint --fix %f -q");
  click_button("Run");
  EXPECT_FALSE(a.tool_confirmation);
  // This build starts no tools: the start error goes to the output panel and the status bar.
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->kind, app::StatusKind::Problem);
  ASSERT_FALSE(app.output_panel->lines.empty());
  EXPECT_EQ(app.output_panel->lines.back().text, app.status->text);

  // By keys: Escape drops the launch; the command line takes the typing and Enter runs it.
  a.tool_confirmation = ToolConfirmation{tool, std::nullopt};
  frame();
  press(ToolkitKey::Escape);
  EXPECT_FALSE(a.tool_confirmation);
  // Counted before the launch by Enter, so that the last check sees exactly one new line and does
  // not take the error of the earlier launch for it.
  const std::size_t lines = app.output_panel->lines.size();
  a.tool_confirmation = ToolConfirmation{tool, "lint --fix %f"};
  frame();
  // No click this time: the field has to take the keyboard by itself, with the caret behind the
  // text, for " -v" to end up last.
  settle();
  type(" -v");
  ASSERT_TRUE(a.tool_confirmation);
  EXPECT_EQ(a.tool_confirmation->command_line, "lint --fix %f -v");
  press(ToolkitKey::Enter);
  EXPECT_FALSE(a.tool_confirmation);
  EXPECT_EQ(app.output_panel->lines.size(), lines + 1);
}

TEST_F(WindowFrames, RecordMacroRecordsUnderTheTrimmedNameAndShortcut) {
  a.macros = {macro("Tidy")};
  // The name has spaces around it and still counts as the existing Tidy, so the warning compares
  // the trimmed name.
  a.record_dialog = RecordMacroDialog{"  Tidy ", "   ", false};
  frame();
  EXPECT_TRUE(shown("A macro with this name exists; the recording replaces it."));
  EXPECT_TRUE(node("button", "Start Recording").enabled);
  click_button("Start Recording");
  EXPECT_FALSE(a.record_dialog);
  ASSERT_TRUE(a.recording);
  EXPECT_EQ(a.recording->name, "Tidy");
  // A shortcut of nothing but spaces is recorded as none, not as an empty text.
  EXPECT_EQ(a.recording->shortcut, std::nullopt);
  // Cleared so that the check below, that nothing is being recorded, tells about the dimmed button
  // alone.
  a.recording.reset();

  // Spaces alone are no name. The button is dimmed, and a click on it changes nothing and leaves
  // the window open.
  a.record_dialog = RecordMacroDialog{"  ", "", false};
  frame();
  EXPECT_FALSE(node("button", "Start Recording").enabled);
  click_button("Start Recording");
  EXPECT_FALSE(a.recording);
  EXPECT_TRUE(a.record_dialog);
}

TEST_F(WindowFrames, MacroRecordedSavesEvenAnEmptyRecordingOrDiscardsIt) {
  // No steps at all: the window says so, and saving still adds the macro.
  a.recorded_dialog = MacroRecordedDialog{"Empty", "", {}, false};
  frame();
  EXPECT_TRUE(shown("0 steps recorded."));
  EXPECT_TRUE(shown("(empty)"));
  click_button("Save Macro");
  EXPECT_FALSE(a.recorded_dialog);
  ASSERT_EQ(a.macros.size(), 1u);
  EXPECT_EQ(a.macros[0].name, "Empty");

  // The shortcut is trimmed on saving, and the last field decides between going on and stopping
  // when a find fails.
  a.recorded_dialog = MacroRecordedDialog{"Two", " Ctrl+1 ", automation::parse_macro("\"a\"\nKey End").value(), true};
  frame();
  EXPECT_TRUE(shown("2 steps recorded."));
  click_button("Save Macro");
  ASSERT_EQ(a.macros.size(), 2u);
  EXPECT_EQ(a.macros[1].binding, "Ctrl+1");
  EXPECT_EQ(a.macros[1].on_find_failure, automation::OnFindFailure::continue_macro);

  a.recorded_dialog = MacroRecordedDialog{"Three", "", {}, false};
  frame();
  click_button("Discard");
  EXPECT_FALSE(a.recorded_dialog);
  // Still the two saved before, so Discard added nothing.
  EXPECT_EQ(a.macros.size(), 2u);
}

TEST_F(WindowFrames, PlayMacroNeedsALoadedMacroAndKeepsTheCountWhileToTheEnd) {
  // No macro is loaded and the name is empty, so there is nothing to play and the list opens
  // without an option.
  a.play_dialog = PlayMacroDialog{"", 1, false};
  frame();
  EXPECT_FALSE(node("button", "Play").enabled);
  click("combo", "##play-macro");
  EXPECT_TRUE(labels("option").empty());
  click("label", "Repeat");  // a click elsewhere closes the list

  a.macros = {macro("Tidy", "\"x\""), macro("Wrap")};
  a.play_dialog = PlayMacroDialog{"Tidy", 7, false};
  frame();
  EXPECT_TRUE(node("button", "Play").enabled);
  click("radio", "To the end of the file");
  ASSERT_TRUE(a.play_dialog);
  EXPECT_TRUE(a.play_dialog->to_end_of_file);
  // Playing to the end of the file dims the count but does not change it, so the 7 is still there
  // if the user goes back to repeating.
  EXPECT_EQ(a.play_dialog->count, 7u);
  frame();
  EXPECT_FALSE(node("number", "##play-count").enabled);
  click("combo", "##play-macro");
  EXPECT_EQ(labels("option"), (std::vector<std::string>{"Tidy", "Wrap"}));
  click("option", "Wrap");
  EXPECT_EQ(a.play_dialog->macro_name, "Wrap");
}

TEST_F(WindowFrames, EditMacroSavesParsesAndPicks) {
  // Without a name the window starts a new macro, which the list shows as "(new macro)" until it
  // is saved.
  a.edit_dialog = edit_dialog_for(a.macros, std::nullopt);
  frame();
  EXPECT_EQ(node("combo", "##edit-macro-pick").value, "(new macro)");
  EXPECT_EQ(a.edit_dialog->name, "New Macro");
  click("text-edit", "##edit-macro-text");
  type("\"hello\"");
  EXPECT_TRUE(shown("One instruction per line; a line starting with a quote inserts its text."));
  click_button("Save");
  ASSERT_EQ(a.macros.size(), 1u);
  EXPECT_EQ(a.macros[0].name, "New Macro");
  ASSERT_TRUE(a.edit_dialog);  // Save leaves it open
  frame();
  // After the first save the list stands on the saved macro, no longer on a new one.
  EXPECT_EQ(node("combo", "##edit-macro-pick").value, "New Macro");

  // A text that does not parse shows its line at once and cannot be saved or played.
  click("text-edit", "##edit-macro-text");
  // The click may have put the caret anywhere, so Ctrl+End brings it behind the text. press()
  // sends no modifiers, hence the events written out. Enter then starts a second line.
  frame({KeyEvent{ToolkitKey::End, ToolkitKey::End, true, false, {.ctrl = true}}});
  frame({KeyEvent{ToolkitKey::End, ToolkitKey::End, false, false, {.ctrl = true}}});
  press(ToolkitKey::Enter);
  type("NoSuchInstruction");
  ASSERT_TRUE(a.edit_dialog->parse_error);
  EXPECT_EQ(a.edit_dialog->parse_error->first, 2u);
  frame();
  EXPECT_TRUE(shown(fmt::format("Line 2: {}", a.edit_dialog->parse_error->second)));
  EXPECT_FALSE(node("button", "Save").enabled);
  EXPECT_FALSE(node("button", "Play").enabled);

  // Picking a macro drops the edits; renaming it and saving replaces the entry, and a namesake goes.
  a.macros.push_back(macro("Other", "\"o\""));
  click("combo", "##edit-macro-pick");
  click("option", "New Macro");
  EXPECT_FALSE(a.edit_dialog->parse_error);
  // The text is written anew from the stored steps, so the line that did not parse is gone with
  // its error.
  EXPECT_EQ(a.edit_dialog->text, automation::format_macro(a.macros[0].steps));
  a.edit_dialog->name = "Other";
  frame();
  click_button("Save");
  // Two macros went in and one is left: the picked entry took the name Other, and the older Other
  // was dropped so that no name occurs twice.
  ASSERT_EQ(a.macros.size(), 1u);
  EXPECT_EQ(a.macros[0].name, "Other");
  // The steps tell which of the two survived: "hello" belongs to the renamed macro, "o" to the one
  // that went.
  EXPECT_EQ(a.macros[0].steps, automation::parse_macro("\"hello\"").value());
}

TEST_F(WindowFrames, KeysTypedIntoAWindowNeverReachTheDocumentBehindIt) {
  const auto text = [&] { return app::active_document(app)->document.text.to_string(); };
  const auto click_background = [&](const char* title) {
    const ImGuiWindow* w = ImGui::FindWindowByName(title);
    ASSERT_NE(w, nullptr) << title;
    // Three pixels in from the lower left corner lies bare background, so the click gives the
    // window the focus without working a control.
    click_at(w->Pos.x + 3, w->Pos.y + w->Size.y - 3);
  };
  a.macros = {macro("Tidy")};
  frames(3);
  type("a");
  ASSERT_EQ(text(), "a");
  struct Case {
    const char* title;
    std::function<void()> open, close;
  };
  // Three windows of the automation and two from elsewhere in the application, opened and closed
  // through their state so that the same steps serve them all.
  const Case cases[] = {
      {"Play Macro", [&] { a.play_dialog = PlayMacroDialog{"Tidy", 1, false}; }, [&] { a.play_dialog.reset(); }},
      {"Macros for File Load and Save", [&] { a.hooks_window = HookDialog{}; }, [&] { a.hooks_window.reset(); }},
      {"Record Macro", [&] { a.record_dialog = RecordMacroDialog{"", "", false}; }, [&] { a.record_dialog.reset(); }},
      {"Settings###penwright-settings", [&] { app.preferences_open = true; }, [&] { app.preferences_open = false; }},
      {"Find In Files###find-in-files", [&] { app.find_in_files->open = true; }, [&] { app.find_in_files->open = false; }},
  };
  std::string expected = "a";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.open();
    frames(2);
    type("Greeting");  // the window took the keyboard as it opened
    click_background(c.title);
    type("Greeting");
    frame();
    EXPECT_EQ(text(), expected);
    click_at(1000, 650);  // back into the text, after its end
    type("b");
    // The assignment extends the expected text as it is compared, and the longer text carries over
    // to the next case: "abc" after the first, "abcbc" after the second.
    EXPECT_EQ(text(), expected += "b");
    // Gives the window the focus once more, so that closing it has to hand the keyboard back
    // without a click into the text.
    click_background(c.title);
    c.close();  // the window goes: the text has the keyboard again
    frames(3);
    type("c");
    EXPECT_EQ(text(), expected += "c");
  }

  // Chords stay global, and a command that goes to a document gives it the keyboard.
  a.play_dialog = PlayMacroDialog{"Tidy", 1, false};
  frames(2);
  click_background("Play Macro");
  const brisa::ui::Modifiers ctrl{.ctrl = true, .command = true};
  // The play window has the focus, yet Ctrl+N still opens a second document.
  frame({KeyEvent{ToolkitKey::N, ToolkitKey::N, true, false, ctrl}, KeyEvent{ToolkitKey::N, ToolkitKey::N, false, false, ctrl}});
  ASSERT_EQ(app.tabs->size(), 2u);
  frame();
  type("z");
  EXPECT_EQ(text(), "z");
  // The z went into the new document; the first still holds what the cases left in it.
  EXPECT_EQ(app.documents->at((*app.tabs)[0].document_id).document.text.to_string(), expected);
}

TEST_F(WindowFrames, MacroAndHookWindowsTakeTheFirstKeyEnterActsEscapeCloses) {
  const auto text = [&] { return app::active_document(app)->document.text.to_string(); };
  a.macros = {macro("Tidy", "\"x\"")};
  frames(3);
  // `typed_landed` tells whether the typing reached the first field, and `acted` whether the main
  // button took effect. `acted` must be false after Escape and true after Enter.
  struct Case {
    const char* title;
    std::function<void()> open;
    std::function<bool()> shown;
    const char* typed;                    // into the first field as the window opens; null: no text field
    std::function<bool()> typed_landed, acted;
  };
  // Typing 3 has to replace the 1 in the count, or it would read 13 or 31. The play may still run
  // or be over when it is checked, so a present run and the finished "xxx" both count. The hook
  // window has no text field and so nothing to type.
  const Case cases[] = {
      {"Record Macro", [&] { a.record_dialog = RecordMacroDialog{"", "", false}; }, [&] { return a.record_dialog.has_value(); },
       "Greet", [&] { return a.record_dialog->name == "Greet"; },
       [&] { return a.recording && a.recording->name == "Greet"; }},
      {"Play Macro", [&] { a.play_dialog = PlayMacroDialog{"Tidy", 1, false}; }, [&] { return a.play_dialog.has_value(); },
       "3", [&] { return a.play_dialog->count == 3; }, [&] { return a.macro_run.has_value() || text() == "xxx"; }},
      {"Macros for File Load and Save", [&] { a.hooks_window = HookDialog{std::nullopt, "Tidy"}; },
       [&] { return a.hooks_window.has_value(); }, nullptr, [] { return true; },
       [&] { return a.stored.save_hook == std::optional<std::string>("Tidy"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Escape closes without effect, and the text has the keyboard again.
    c.open();
    frame();
    settle();
    if (c.typed != nullptr) type(c.typed);
    ASSERT_TRUE(c.shown());
    EXPECT_TRUE(c.typed_landed());
    press(ToolkitKey::Escape);
    EXPECT_FALSE(c.shown());
    EXPECT_FALSE(c.acted());
    frames(3);
    const std::string before = text();
    type("-");
    EXPECT_EQ(text(), before + "-");
    // Takes the dash out again, because the play case compares the whole text with "xxx".
    press(ToolkitKey::Backspace);
    // Enter presses the main button.
    c.open();
    frame();
    settle();
    if (c.typed != nullptr) type(c.typed);
    press(ToolkitKey::Enter);
    EXPECT_FALSE(c.shown());
    EXPECT_TRUE(c.acted());
    // The first case leaves a recording on. It must not last into the cases after it, nor into the
    // check below that nothing is being recorded.
    a.recording.reset();
  }
  // Enter does nothing while the main button is dimmed.
  a.record_dialog = RecordMacroDialog{" ", "", false};
  frame();
  press(ToolkitKey::Enter);
  EXPECT_TRUE(a.record_dialog);
  EXPECT_FALSE(a.recording);

  // Macro Recorded: its name takes the keys (typing replaces it) and Enter saves, but Escape throws no
  // recording away.
  a.record_dialog.reset();
  a.recorded_dialog = MacroRecordedDialog{"Greet", "", automation::parse_macro("\"a\"").value(), false};
  frame();
  settle();
  // The name is selected as the window opens, so the result is Wave and not GreetWave.
  type("Wave");
  press(ToolkitKey::Escape);
  ASSERT_TRUE(a.recorded_dialog);
  press(ToolkitKey::Enter);
  EXPECT_FALSE(a.recorded_dialog);
  ASSERT_EQ(a.macros.size(), 2u);
  EXPECT_EQ(a.macros[1].name, "Wave");

  // Edit Macro: the code takes the keys, before its text, of which nothing is replaced.
  a.edit_dialog = edit_dialog_for(a.macros, std::string("Tidy"));
  frame();
  settle();
  type("\"y\"");
  press(ToolkitKey::Enter);
  // Enter in the code field starts a new line and does not press a button, so the typed
  // instruction stands on a line of its own above the old one.
  EXPECT_EQ(a.edit_dialog->text, "\"y\"\n\"x\"\n");
}

TEST_F(WindowFrames, HookWindowWritesOnlyOnOk) {
  a.stored.load_hook = "Gone";  // names a macro no longer loaded
  a.stored.save_hook = std::nullopt;
  a.macros = {macro("Tidy")};
  a.hooks_window = HookDialog{a.stored.load_hook, a.stored.save_hook};
  frame();
  // The window shows the stored name even though no such macro is loaded, so the user can see what
  // is set.
  EXPECT_EQ(node("combo", "##hook-load").value, "Gone");
  click("combo", "##hook-save");
  // The choices are none and the loaded macros.
  EXPECT_EQ(labels("option"), (std::vector<std::string>{"(none)", "Tidy"}));
  click("option", "Tidy");
  EXPECT_EQ(a.hooks_window->save_macro, "Tidy");
  // Closing by the title bar drops the choice: Tidy was in the window's own copy, and the stored
  // hook is still none.
  close_window("Macros for File Load and Save");
  EXPECT_FALSE(a.hooks_window);
  EXPECT_EQ(a.stored.save_hook, std::nullopt);

  a.hooks_window = HookDialog{a.stored.load_hook, "Tidy"};
  frame();
  click_button("OK");
  EXPECT_FALSE(a.hooks_window);
  // OK writes both fields back, and a name without a loaded macro comes through unchanged.
  EXPECT_EQ(a.stored.load_hook, "Gone");
  EXPECT_EQ(a.stored.save_hook, "Tidy");
}

TEST_F(WindowFrames, SetAutoLoadOffersWhatTheStoreAllows) {
  a.auto_load_prompt = true;
  frame();
  EXPECT_TRUE(shown("No macro collection loads at startup."));
  // There is no macro file yet, so the current collection cannot be offered and a hint stands in
  // its place. With nothing set to load, there is nothing to switch off either.
  EXPECT_EQ(find("button", "Use Current Collection"), nullptr);
  EXPECT_TRUE(node("button", "Choose File…").enabled);
  EXPECT_FALSE(node("button", "Don't Auto Load").enabled);
  EXPECT_TRUE(shown("Save the macros to a file (Macro › Save All) to auto-load them."));

  // Both paths are set at once: the file of the current collection, which brings the button back,
  // and the one loaded at startup.
  a.stored.macro_file = a.stored.auto_load = "/tmp/m.json";
  frame();
  EXPECT_TRUE(shown("Loaded at startup: /tmp/m.json"));
  click_button("Use Current Collection");
  EXPECT_FALSE(a.auto_load_prompt);
  EXPECT_EQ(a.stored.auto_load, std::filesystem::path("/tmp/m.json"));

  a.auto_load_prompt = true;
  frame();
  click_button("Don't Auto Load");
  EXPECT_FALSE(a.auto_load_prompt);
  EXPECT_EQ(a.stored.auto_load, std::nullopt);
}

TEST_F(WindowFrames, UnsavedMacrosGoesOnOnlyAfterDiscard) {
  a.macros = {macro("Tidy")};
  a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeUnload};
  frame();
  click_button("Discard Changes");
  EXPECT_FALSE(a.unsaved_macros_prompt);
  // The prompt keeps what it interrupted, so discarding goes straight on to the unload and the
  // macros are gone.
  EXPECT_TRUE(a.macros.empty());

  a.macros = {macro("Tidy")};
  a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeLoad};
  frame();
  click_button("Save First…");
  EXPECT_FALSE(a.unsaved_macros_prompt);
  EXPECT_EQ(a.macros.size(), 1u);
  // The dialog service of these tests notes the title and refuses to start, so nothing is saved
  // and the macro stays loaded.
  EXPECT_EQ(*dialogs->titles, std::vector<std::string>{"Save All Macros"});

  a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeLoad};
  frame();
  click_button("Cancel");
  EXPECT_FALSE(a.unsaved_macros_prompt);
  // Still the one dialog from before: Cancel neither asks for a file nor goes on with the load.
  EXPECT_EQ(dialogs->titles->size(), 1u);

  // Escape is Cancel, here and in Set Auto Load.
  a.unsaved_macros_prompt = UnsavedMacrosPrompt{UnsavedMacrosPurpose::BeforeUnload};
  frame();
  press(ToolkitKey::Escape);
  EXPECT_FALSE(a.unsaved_macros_prompt);
  EXPECT_EQ(a.macros.size(), 1u);
  a.auto_load_prompt = true;
  frame();
  press(ToolkitKey::Escape);
  EXPECT_FALSE(a.auto_load_prompt);
  EXPECT_EQ(dialogs->titles->size(), 1u);
}

TEST_F(WindowFrames, TheTextKeepsItsKeysWhileAScriptRuns) {
  // A script started with the window: its running indicator is the only window, and the toolkit may
  // focus it, but it takes no keys.
  platform::testing::TempDir dir;
  // The script does not end by itself, so it is sure to be running while the text is typed, and
  // Stop has to end it.
  platform::testing::write_text(dir / "loop.js", "while (true) {}\n");
  app.pending_script_run = (dir / "loop.js").string();
  for (int i = 0; i < 100 && !a.script_run; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(a.script_run);
  frames(3);
  type("a");
  EXPECT_EQ(app::active_document(app)->document.text.to_string(), "a");
  // Its Stop, a click on a window that then goes, gives the text the keyboard back.
  click_button("Stop");
  // Stop does not take the run away at once; frames are drawn until it is gone, for at most 100
  // tries.
  for (int i = 0; i < 100 && a.script_run; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(a.script_run);
  // Typed with no click into the text, so the b arrives only if the keyboard came back by itself.
  type("b");
  EXPECT_EQ(app::active_document(app)->document.text.to_string(), "ab");
}

}  // namespace
}  // namespace penwright::automation_ui
