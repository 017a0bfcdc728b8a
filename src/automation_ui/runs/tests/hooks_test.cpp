// The load and save hooks on a real App with real macro runs: the hook table, the deferred save
// going where Save As pointed it, the close queue and Save All waiting for the hook's end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/hooks.hpp"
#include "automation_ui/store.hpp"
#include "dispatch_test_app.hpp"
#include "editor/tab.hpp"
#include "penwright-automation/macro_text.hpp"

namespace penwright::automation_ui {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

automation::Macro macro(std::string name, std::string_view text) {
  auto steps = automation::parse_macro(text);
  EXPECT_TRUE(steps) << text;
  return {std::move(name), steps ? std::move(*steps) : automation::MacroSteps{}, std::nullopt,
          automation::OnFindFailure::stop};
}

struct HookWindow : commands::testing::TestWindow {
  TempDir dir;

  HookWindow() {
    AutomationState& a = *app.automation;
    a.files_loaded = true;
    a.macros = {macro("OnSave", "Key Ctrl+Home\n\"saved \"\n"), macro("OnLoad", "Key Ctrl+End\n\"loaded\"\n"),
                macro("Fails", "PlayMacro 1 \"missing\"\n")};
    a.stored.save_hook = "OnSave";
    a.stored.load_hook = "OnLoad";
    a.gui_context = GuiContext{&ui};
  }
  // A modified document with a file on disk, in a new active tab.
  std::uint64_t open_file(std::string_view name, std::string_view text) {
    write_text(dir / name, "old\n");
    const std::uint64_t id = open_text(text);
    doc::Document& d = app.documents->at(id).document;
    d.path = dir / name;
    d.forced_modified = true;
    return id;
  }
  // Frames until the macro run has ended (a few seconds at most).
  void play_out() {
    for (int i = 0; i < 500 && app.automation->macro_run; ++i) {
      poll_automation(app, ui);
      if (app.automation->macro_run) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app.automation->macro_run) << "the hook's run did not end";
  }
  std::string text_of(std::uint64_t id) { return app.documents->at(id).document.text.to_string(); }
};

TEST(SaveHook, DefersTheSaveUntilTheRunEndsAndSavesOnce) {
  HookWindow w;
  const std::uint64_t other = w.open_file("other.txt", "other\n");
  const std::uint64_t id = w.open_file("a.txt", "text\n");
  w.app.active_tab = 0;
  EXPECT_FALSE(app::save_document(w.app, id, w.dir / "a.txt", false));
  EXPECT_FALSE(w.app.status);  // not saved, without a message
  EXPECT_EQ((*w.app.tabs)[w.app.active_tab].document_id, id);  // the hook plays on the document
  EXPECT_EQ(read_text(w.dir / "a.txt"), "old\n");
  EXPECT_TRUE(save_hook_running(*w.app.automation, id));
  w.play_out();
  EXPECT_EQ(read_text(w.dir / "a.txt"), "saved text\n");
  EXPECT_TRUE(w.app.automation->hooks_running.empty());
  // The deferred save did not play the hook a second time.
  EXPECT_FALSE(w.app.automation->macro_run);
  EXPECT_EQ(w.text_of(id), "saved text\n");
  EXPECT_EQ(w.text_of(other), "other\n");
}

// Save As: the hook's end writes the chosen file, never the old path; an untitled document is
// written where its Save As pointed, with no second dialog.
TEST(SaveHook, TheDeferredSaveGoesToTheChosenPath) {
  HookWindow w;
  const std::uint64_t named = w.open_file("a.txt", "text\n");
  app::apply_save_as_answer(w.app, named, false, w.dir / "b.txt");
  w.play_out();
  EXPECT_EQ(read_text(w.dir / "b.txt"), "saved text\n");
  EXPECT_EQ(read_text(w.dir / "a.txt"), "old\n");
  EXPECT_EQ(w.app.documents->at(named).document.path, w.dir / "b.txt");

  const std::uint64_t untitled = w.open_text("new");
  app::apply_save_as_answer(w.app, untitled, false, w.dir / "c.txt");
  w.play_out();
  EXPECT_EQ(read_text(w.dir / "c.txt"), "saved new");
  EXPECT_EQ(w.app.dialog_queue->queued(), 0u);
}

// What the save hook's end does, by how its run ended; the load hook's end only leaves the set.
TEST(HookEnd, SavesOnlyAfterARunThatWasNotStoppedOrFailed) {
  using automation::macro_end::stopped;
  struct Case {
    const char* name;
    MacroRunKind kind;
    MacroRunEnd result;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"normal end", MacroRunKind::SaveHook, automation::MacroRunOutcome{3, 1, automation::macro_end::all_runs}, true},
      {"a search found nothing", MacroRunKind::SaveHook, automation::MacroRunOutcome{1, 1, automation::macro_end::search_failed}, true},
      {"stopped", MacroRunKind::SaveHook, automation::MacroRunOutcome{1, 3, stopped}, false},
      {"failed", MacroRunKind::SaveHook, automation::MacroRunError{}, false},
      {"vanished", MacroRunKind::SaveHook, UnexpectedEnd{std::string(macro_vanished_text)}, false},
      {"load hook", MacroRunKind::LoadHook, automation::MacroRunOutcome{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookWindow w;
    const std::uint64_t id = w.open_file("a.txt", "text\n");
    w.app.automation->hooks_running.push_back({id, c.kind, w.dir / "b.txt", false});
    end_hook_run(w.app, id, c.kind, c.result);
    EXPECT_TRUE(w.app.automation->hooks_running.empty());
    EXPECT_FALSE(w.app.automation->macro_run);  // the save's own hook check let it through
    EXPECT_EQ(fs::exists(w.dir / "b.txt"), c.saved);
    EXPECT_EQ(app::document_is_modified(w.app.documents->at(id)), !c.saved);
    const bool says_not_saved = !c.saved && c.kind == MacroRunKind::SaveHook;
    EXPECT_EQ(w.app.status && w.app.status->text == save_hook_failed_text, says_not_saved);
  }
}

TEST(SaveHook, SavesAtOnceWhenTheHookCannotOrNeedNotPlay) {
  struct Case {
    const char* name;
    void (*setup)(HookWindow&);
  };
  const std::vector<Case> cases = {
      {"no hook", [](HookWindow& w) { w.app.automation->stored.save_hook.reset(); }},
      {"not loaded", [](HookWindow& w) { w.app.automation->stored.save_hook = "gone"; }},
      {"before the first frame", [](HookWindow& w) { w.app.automation->gui_context.reset(); }},
      {"inside a host call", [](HookWindow& w) { w.app.automation->host_call_depth = 1; }},
      {"while recording (cannot start)",
       [](HookWindow& w) { w.app.automation->recording = Recording{"r", {}, std::nullopt, {}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookWindow w;
    const std::uint64_t id = w.open_file("a.txt", "text\n");
    c.setup(w);
    EXPECT_TRUE(app::save_document(w.app, id, w.dir / "a.txt", false));
    EXPECT_EQ(read_text(w.dir / "a.txt"), "text\n");
    EXPECT_FALSE(w.app.automation->macro_run);
    EXPECT_TRUE(w.app.automation->hooks_running.empty());
  }
}

TEST(SaveHook, AStoppedOrFailedHookLeavesTheDocumentUnsaved) {
  HookWindow w;
  const std::uint64_t id = w.open_file("a.txt", "text\n");
  w.app.automation->stored.save_hook = "Fails";
  EXPECT_FALSE(app::save_document(w.app, id, w.dir / "a.txt", false));
  w.play_out();
  EXPECT_EQ(w.app.status->text, save_hook_failed_text);
  EXPECT_EQ(read_text(w.dir / "a.txt"), "old\n");
  EXPECT_TRUE(app::document_is_modified(w.app.documents->at(id)));
}

// While the hook runs, a save by hand goes at once; the hook's end saves again.
TEST(SaveHook, ASaveDuringTheHooksRunIsNotDeferred) {
  HookWindow w;
  const std::uint64_t id = w.open_file("a.txt", "text\n");
  EXPECT_FALSE(app::save_or_save_as(w.app, id));
  EXPECT_TRUE(app::save_or_save_as(w.app, id));
  w.play_out();
  EXPECT_EQ(read_text(w.dir / "a.txt"), "saved text\n");
}

// The close queue waits for the hook's end: the document closes after the save, and the queue is
// dropped when the hook did not finish.
TEST(SaveHook, TheCloseQueueWaitsForTheHook) {
  for (const bool finishes : {true, false}) {
    SCOPED_TRACE(finishes ? "hook finishes" : "hook fails");
    HookWindow w;
    if (!finishes) w.app.automation->stored.save_hook = "Fails";
    const std::uint64_t id = w.open_file("a.txt", "text\n");
    w.open_file("b.txt", "b\n");
    app::WindowFrame window;
    app::queue_documents_for_close(w.app, {id}, false);
    app::process_close_queue(w.app, w.ui, window);
    app::answer_unsaved_prompt(w.app, id, app::UnsavedAnswer::Save);
    ASSERT_TRUE(w.app.close_queue);
    EXPECT_TRUE(w.app.close_queue->paused);
    app::process_close_queue(w.app, w.ui, window);
    EXPECT_EQ(w.app.tabs->size(), 2u);
    w.play_out();
    app::process_close_queue(w.app, w.ui, window);
    EXPECT_EQ(w.app.tabs->size(), finishes ? 1u : 2u);
    EXPECT_FALSE(w.app.close_queue);
    EXPECT_EQ(read_text(w.dir / "a.txt"), finishes ? "saved text\n" : "old\n");
  }
}

TEST(SaveHook, SaveAllCountsADeferredSaveNeitherWay) {
  HookWindow w;
  const std::uint64_t a = w.open_file("a.txt", "a\n");
  w.open_file("b.txt", "b\n");
  app::save_all_documents(w.app);
  // The first document's hook started; the second saved at once while it ran.
  EXPECT_EQ(w.app.status->text, "Saved 1 files");
  EXPECT_EQ(read_text(w.dir / "b.txt"), "b\n");
  w.play_out();
  EXPECT_EQ(read_text(w.dir / "a.txt"), "saved a\n");
  EXPECT_FALSE(app::document_is_modified(w.app.documents->at(a)));
}

TEST(LoadHook, PlaysOnAFileOpenedIntoANewTabOnly) {
  HookWindow w;
  write_text(w.dir / "a.txt", "text\n");
  ASSERT_TRUE(app::open_path(w.app, w.dir / "a.txt", std::nullopt, false));
  const std::uint64_t id = (*w.app.tabs)[w.app.active_tab].document_id;
  w.play_out();
  EXPECT_EQ(w.text_of(id), "text\nloaded");
  EXPECT_TRUE(w.app.automation->hooks_running.empty());
  EXPECT_FALSE(w.app.status);  // a load hook that ends normally leaves the status bar alone
  // Focusing the open document plays nothing.
  ASSERT_TRUE(app::open_path(w.app, w.dir / "a.txt", std::nullopt, false));
  EXPECT_FALSE(w.app.automation->macro_run);
  // Opening while a macro plays: no hook, and none later.
  write_text(w.dir / "b.txt", "b\n");
  run_load_hook(w.app, id);
  ASSERT_TRUE(w.app.automation->macro_run);
  ASSERT_TRUE(app::open_path(w.app, w.dir / "b.txt", std::nullopt, false));
  const std::uint64_t b = (*w.app.tabs)[w.app.active_tab].document_id;
  EXPECT_EQ(w.app.automation->hooks_running, (std::vector<HookRun>{{id, MacroRunKind::LoadHook, {}, false}}));
  w.play_out();
  EXPECT_TRUE(w.app.automation->hooks_running.empty());
  poll_automation(w.app, w.ui);
  EXPECT_FALSE(w.app.automation->macro_run);  // nothing was queued for b
  EXPECT_NE(b, id);
}

TEST(LoadHook, AHookThatCannotStartSaysWhy) {
  HookWindow w;
  w.app.automation->recording = Recording{"r", {}, std::nullopt, {}};
  write_text(w.dir / "a.txt", "text\n");
  ASSERT_TRUE(app::open_path(w.app, w.dir / "a.txt", std::nullopt, false));
  ASSERT_TRUE(w.app.status);
  EXPECT_EQ(w.app.status->text, "Stop recording before playing a macro");
  EXPECT_TRUE(w.app.automation->hooks_running.empty());
}

}  // namespace
}  // namespace penwright::automation_ui
