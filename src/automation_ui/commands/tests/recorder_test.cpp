// The macro recorder on a real App: dispatched commands, the find-again rule on the find bar's
// state, named templates, the editor's keys and text through whole headless frames.
#include <gtest/gtest.h>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/exit.hpp"
#include "app/editor_focus.hpp"
#include "app/frame_update.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/recorder.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "dispatch_test_app.hpp"
#include "find/find_state.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

namespace st = automation::steps;
using automation::MacroStep;
using automation::MacroSteps;

// The text is opened before the recording is set, so each test starts with a document and an empty
// step list.
struct RecordingWindow : commands::testing::TestWindow {
  RecordingWindow() {
    open_text("abc abc\n");
    app.automation->recording = Recording{"rec", {}, std::nullopt, automation::OnFindFailure::stop};
  }
  // Dereferences the recording, so it must not be called once a test has reset it.
  MacroSteps& steps() { return app.automation->recording->steps; }
};

automation::FindFlags flags(std::initializer_list<bool automation::FindFlags::*> set) {
  automation::FindFlags f;
  for (auto member : set) f.*member = true;
  return f;
}

TEST(Recorder, FindAgainCommandsRecordTheFindBarsSearch) {
  using F = automation::FindFlags;
  // The first fields set up the find bar, id is the command to run, and expected is the whole step
  // list it must leave.
  struct Case {
    const char* name;
    std::string bar_text;
    std::optional<std::string> last_search;
    search::Dialect dialect;
    bool match_case, whole_word, in_selection;
    std::string id;
    MacroSteps expected;
  };
  // A regular expression records its dialect as a step before the Find, because the RegExp flag
  // alone does not tell which dialect is meant. A literal search has neither. With no text to
  // search for, not even the dialect step is recorded, although the other options are set.
  const std::vector<Case> cases = {
      {"perl, match case, backwards selecting", "abc", std::nullopt, search::Dialect::Perl, true, false, false,
       "search.find-previous-select",
       {{st::PerlReOn{}}, {st::Find{"abc", flags({&F::MatchCase, &F::RegExp, &F::Up, &F::Select})}}}},
      {"empty bar: the last search's text", "", "x", search::Dialect::Literal, false, false, false,
       "search.find-next", {{st::Find{"x", {}}}}},
      {"empty bar, no search yet: nothing", "", std::nullopt, search::Dialect::Unix, true, true, true,
       "search.find-next", {}},
      {"literal: no dialect step, whole word, in selection", "a b", "old", search::Dialect::Literal, false, true, true,
       "search.find-next-select", {{st::Find{"a b", flags({&F::MatchWord, &F::Select, &F::InSelection})}}}},
      {"caret", "a%", std::nullopt, search::Dialect::Caret, false, false, false, "search.find-previous",
       {{st::LegacyReOn{}}, {st::Find{"a%", flags({&F::RegExp, &F::Up})}}}},
      {"unix", "a.c", std::nullopt, search::Dialect::Unix, false, false, false, "search.find-next",
       {{st::UnixReOn{}}, {st::Find{"a.c", flags({&F::RegExp})}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow w;
    find::FindState& bar = *w.app.find_bar;
    bar.find_text = c.bar_text;
    // last_query stays empty unless the case names a search, so "no search yet" differs from a
    // search with empty text.
    if (c.last_search) {
      bar.last_query.emplace();
      bar.last_query->pattern = *c.last_search;
    }
    bar.dialect = c.dialect;
    bar.match_case = c.match_case;
    bar.whole_word = c.whole_word;
    bar.in_selection = c.in_selection;
    w.run(c.id);
    EXPECT_EQ(w.steps(), c.expected);
  }
}

TEST(Recorder, OnlyRecordableCommandsBecomeSteps) {
  for (const char* id : {"tools.macro.stop-recording", "view.toolbars-windows.macro-list", "help.about",
                         "project.new-group", "file.save-as", "search.find", "file.exit", "search.replace-in-files",
                         "edit.insert-template.modify-templates"})
    EXPECT_FALSE(is_recordable(id)) << id;
  // Compared as bytes: a different case or a longer id is another id.
  for (const char* id : {"file.save", "edit.copy", "Tools.macro.x", "search.find-symbol", "no.such.command"})
    EXPECT_TRUE(is_recordable(id)) << id;

  // The two commands that are not recordable leave no trace. Of the others, file.save and
  // edit.copy have step forms of their own, while file.print falls back to a Command step with its
  // id and null arguments.
  RecordingWindow w;
  w.run("file.save-as");
  w.run("help.about");
  w.run("file.save");
  w.run("edit.copy");
  // Refused by the dispatcher (not in this build), recorded all the same.
  w.run("file.print");
  EXPECT_EQ(w.steps(), (MacroSteps{{st::Save{}},
                                   {st::Simple{"Copy"}},
                                   {st::Command{"file.print", nullptr}}}));
}

TEST(Recorder, NamedTemplateNeedsAWholeNonNegativeIndex) {
  RecordingWindow w;
  w.run("edit.insert-template.named-templates", R"({"index": 3})");
  for (const char* args : {R"({"index": -1})", R"({"index": 2.5})", R"({"index": "3"})", R"({"slot": 3})", "[3]"})
    w.run("edit.insert-template.named-templates", args);
  // Without arguments the command names no template. Like the five malformed calls it records
  // nothing, not even a general Command step, so template 3 is the single step.
  w.run("edit.insert-template.named-templates");
  EXPECT_EQ(w.steps(), MacroSteps{{st::Template{3}}});
}

TEST(Recorder, NothingIsRecordedDuringAHostCallOrWithoutARecording) {
  RecordingWindow w;
  {
    // The host's lifetime marks the call in progress, which is why it has a block of its own.
    AppHost host(w.app, w.ui);  // a macro's or a script's operation in progress
    w.run("file.save");
    record_editor_events(w.app, std::vector<view::RecorderEvent>{{view::RecorderEvent::Kind::Text, "x"}});
  }
  EXPECT_TRUE(w.steps().empty());
  // With no recording set, neither entry point may create one.
  w.app.automation->recording.reset();
  w.run("file.save");
  record_editor_events(w.app, std::vector<view::RecorderEvent>{{view::RecorderEvent::Kind::Text, "x"}});
  EXPECT_FALSE(w.app.automation->recording);
}

TEST(Recorder, SelectingKeysJoinOneRunAndOtherStepsCloseIt) {
  using E = view::RecorderEvent::Kind;
  RecordingWindow w;
  // The two Right keys share one StartSelect and EndSelect pair, which the typed "x" closes. Left
  // opens a new run; Ctrl+PageUp adds no step to it.
  record_editor_events(w.app, std::vector<view::RecorderEvent>{
                                  {E::SelectingKey, "Right"}, {E::SelectingKey, "Right"}, {E::Text, "x"},
                                  {E::SelectingKey, "Left"}, {E::SelectingKey, "Ctrl+PageUp"}, {E::Text, "a"}});
  // A second call stands for the next frame: its "b" joins the "a" of the frame before into one
  // Text step. Ctrl+Backspace, Ctrl+Delete and the empty text add nothing, while plain Delete is
  // recorded.
  record_editor_events(w.app, std::vector<view::RecorderEvent>{
                                  {E::Text, "b"}, {E::Key, "Ctrl+Backspace"}, {E::Key, "Ctrl+Delete"},
                                  {E::Key, "Delete"}, {E::Key, "Home"}, {E::Key, "Ctrl+End"}, {E::Text, ""}});
  EXPECT_EQ(w.steps(), (MacroSteps{{st::StartSelect{}}, {st::Key{"Right"}}, {st::Key{"Right"}}, {st::EndSelect{}},
                                   {st::Text{"x"}},
                                   {st::StartSelect{}}, {st::Key{"Left"}}, {st::EndSelect{}},
                                   {st::Text{"ab"}},
                                   {st::Key{"Delete"}}, {st::Key{"Home"}}, {st::Key{"Ctrl+End"}}}));
}

// The editor's keys, typed text and toolkit clipboard requests of one frame, through the App's own
// frame, become steps in the order they were typed.
TEST(Recorder, AFramesKeysTextAndPasteRecordInOrder) {
  brisa::ui::HeadlessDriver driver{1120, 760};
  app::App app;
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  app::new_untitled_document(app);
  app::WindowFrame window;
  const auto frame = [&](std::vector<brisa::ui::Event> events) {
    // A fresh frame record each time, so nothing asked for in one frame carries over into the
    // next.
    window = app::WindowFrame{};
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  };
  // These frames run before the recording is set, so they cannot add steps to it.
  frame({});
  frame({});
  app.automation->recording = Recording{"rec", {}, std::nullopt, automation::OnFindFailure::stop};
  using K = brisa::ui::ToolkitKey;
  const auto press = [](K key, brisa::ui::Modifiers m = {}) { return brisa::ui::KeyEvent{key, key, true, false, m}; };
  // Mixes the kinds of event in a single frame to show that they keep their order. The copy
  // request closes the selecting run, the paste is recorded as a Paste step and not as its text
  // "b", and the input method's "é" joins the Enter key into "é\n".
  frame({brisa::ui::TextEvent{"ab"}, press(K::ArrowLeft, {.shift = true}), brisa::ui::CopyEvent{},
         press(K::ArrowRight), brisa::ui::PasteEvent{"b"}, brisa::ui::ImeEvent{"é"}, press(K::Enter)});
  frame({});
  ASSERT_TRUE(app.automation->recording);
  EXPECT_EQ(app.automation->recording->steps,
            (MacroSteps{{st::Text{"ab"}}, {st::StartSelect{}}, {st::Key{"Left"}}, {st::EndSelect{}},
                        {st::Simple{"Copy"}}, {st::Key{"Right"}}, {st::Simple{"Paste"}}, {st::Text{"é\n"}}}));
}

TEST(UnsavedMacros, AskedForARecordingOrChangedMacrosWhenWarned) {
  struct Case {
    bool warn, recording, dirty, any_macro, asks;
  };
  // A recording asks even when it has no steps and no macro is loaded. Changed macros ask only if
  // at least one is still loaded, and with the warning off nothing asks.
  for (const Case& c : std::vector<Case>{{true, true, false, false, true},
                                         {true, false, true, true, true},
                                         {true, false, true, false, false},
                                         {true, false, false, true, false},
                                         {false, true, true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.warn << c.recording << c.dirty << c.any_macro);
    commands::testing::TestWindow w;
    AutomationState& a = *w.app.automation;
    a.stored.warn_unsaved = c.warn;
    a.stored.macros_dirty = c.dirty;
    if (c.recording) a.recording = Recording{"r", {}, std::nullopt, {}};
    if (c.any_macro) a.macros.push_back({"m", {{st::Simple{"Copy"}}}, std::nullopt, {}});
    app::WindowFrame window;
    window.close_requested = true;
    // The hook returns false in all cases, so the outcome has to be read from the app: either the
    // question is pending and the close queue has not started, or the queue has started and this
    // question is not pending.
    EXPECT_FALSE(app::close_request_hook(w.app, window));
    EXPECT_EQ(w.app.pending_modal && std::holds_alternative<app::UnsavedMacros>(*w.app.pending_modal), c.asks);
    EXPECT_EQ(w.app.close_queue.has_value(), !c.asks);
  }
}

}  // namespace
}  // namespace penwright::automation_ui
