// The App joined to the native dialog broker (a fake zenity on PATH) and to the crash-recovery
// snapshots in a real settings folder.
#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <platform/process.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/dialog_purpose.hpp"
#include "app/dialog_wiring.hpp"
#include "app/document_entry.hpp"
#include "app/exit.hpp"
#include "app/recovery_wiring.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "files/recovery.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

namespace fs = std::filesystem;
using platform::testing::EnvVar;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string text_of(const doc::Document& document) { return document.text.slice_bytes(0, document.text.len_bytes()); }

// Lists the tabs in their order, looking each document up by the tab's id. The at() call throws if
// a tab points at a document that is gone, so a broken link fails the test. A document without a
// path shows as "(untitled)".
std::vector<std::string> tab_paths(const App& app) {
  std::vector<std::string> out;
  for (const editor::Tab& tab : *app.tabs) {
    const auto& path = app.documents->at(tab.document_id).document.path;
    out.push_back(path ? path->string() : "(untitled)");
  }
  return out;
}

// [SECTION] Dialogs

// A zenity first on PATH that records its arguments and answers with the "answer" file's text and
// the "status" file's exit status.
class DialogJoinTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the fake zenity and its files outlive the other members.
  TempDir dir;
  // Optional because the value can only be set once the script exists, and because a test may
  // replace it with another PATH.
  std::optional<EnvVar> path_var;
  App app;
  brisa::ui::Ui ui;
  WindowFrame window;

  DialogJoinTest() {
    fs::create_directory(dir / "bin");
    // The script writes one argument per line and truncates "args" on each run, so zenity_args()
    // sees the latest dialog only. The paths are fixed in single quotes when the script is
    // written, so spaces in the temporary folder do no harm.
    write_text(dir / "bin" / "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "args").string() + "'\ncat '" +
                                           (dir / "answer").string() + "'\nexit $(cat '" +
                                           (dir / "status").string() + "')\n");
    // The script is written as a plain file; without the execute bit it could not be started by
    // name.
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    // The fake's folder goes in front so it wins over an installed zenity. The old entries stay
    // because the script itself needs cat.
    path_var.emplace("PATH", ((dir / "bin").string() + ":" + (old ? old : "/usr/bin:/bin")).c_str());
  }

  // Call this before run_dialog(): the script reads both files when it runs. The text is printed
  // as it stands, so each chosen path needs its own line feed.
  void answer_with(const std::string& text, int status) {
    write_text(dir / "answer", text);
    write_text(dir / "status", std::to_string(status));
  }
  // Splits at line feeds, so an argument that held one would come back as two entries.
  std::vector<std::string> zenity_args() const {
    std::vector<std::string> out;
    std::istringstream lines(read_text(dir / "args"));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }
  // The end of one frame and the start of the next ones, until the dialog has answered.
  void run_dialog() {
    pump_dialog_requests(app);
    // The limit turns a dialog that never answers into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (native_dialog_running(app) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      app.dialog_queue->poll_dialog_answer();
    }
    // A failed ASSERT returns from this helper only: the answers are not drained, but the calling
    // test goes on.
    ASSERT_FALSE(native_dialog_running(app));
    // The answer takes effect on the App here, so tests check tabs, status and settings after
    // run_dialog() and not before.
    drain_dialog_answers(app, ui);
  }
};

TEST_F(DialogJoinTest, OpenAnswerOpensEveryChosenFileAndRemembersTheFolder) {
  write_text(dir / "a.txt", "alpha\n");
  write_text(dir / "b.txt", "beta\n");
  // Starts at a folder other than the one holding the chosen files, so the check below can tell an
  // updated value from an untouched one.
  app.settings->prefs.session.last_open_dir = (dir / "bin").string();
  answer_with((dir / "a.txt").string() + "\n" + (dir / "b.txt").string() + "\n", 0);
  show_open_dialog(app);
  run_dialog();
  EXPECT_THAT(zenity_args(), Contains("--title=Open"));
  EXPECT_THAT(zenity_args(), Contains("--multiple"));
  EXPECT_THAT(zenity_args(), Contains("--filename=" + (dir / "bin").string() + "/"));
  EXPECT_THAT(tab_paths(app), ElementsAre((dir / "a.txt").string(), (dir / "b.txt").string()));
  EXPECT_EQ(app.settings->prefs.session.last_open_dir, dir.path().string());
  EXPECT_EQ(app.focus_countdown, 3);
  EXPECT_FALSE(app.status);
}

// Exit status 1 is the user's cancel and leaves no message; another failing status, here 5, is
// reported. Neither opens a tab.
TEST_F(DialogJoinTest, CancelOpensNothingAndAFailureIsReported) {
  struct Case {
    int status;
    std::optional<std::string> status_text;
  };
  const Case cases[] = {
      {1, std::nullopt},
      {5, "The file dialog is unavailable: the dialog stopped without an answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Both cases share one App, so a message left from an earlier case must not count for the
    // next.
    app.status.reset();
    answer_with("", c.status);
    show_open_dialog(app);
    run_dialog();
    EXPECT_TRUE(app.tabs->empty());
    // Both sides are optionals, so "no message" is compared as a value of its own and not read
    // through an empty status.
    EXPECT_EQ(app.status ? std::optional(app.status->text) : std::nullopt, c.status_text);
  }
}

TEST_F(DialogJoinTest, WithoutZenityTheDialogIsUnavailable) {
  // Replaces the fixture's value with a single folder that does not exist, so neither the fake nor
  // an installed zenity can be found.
  path_var.emplace("PATH", (dir / "nothing-here").c_str());
  show_open_dialog(app);
  run_dialog();
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "The file dialog is unavailable: the dialog couldn't be shown: zenity was not found on PATH");
  EXPECT_EQ(app.status->kind, StatusKind::Problem);
}

TEST_F(DialogJoinTest, TwoRequestsShowOneAfterTheOther) {
  write_text(dir / "a.txt", "alpha\n");
  answer_with((dir / "a.txt").string() + "\n", 0);
  show_open_dialog(app);
  show_open_dialog(app);
  // Starts the first request and takes it off the queue, which leaves one of the two waiting. Each
  // run_dialog() below then finishes one dialog.
  pump_dialog_requests(app);
  EXPECT_EQ(app.dialog_queue->queued(), 1u);
  run_dialog();
  run_dialog();
  EXPECT_EQ(app.dialog_queue->queued(), 0u);
  EXPECT_THAT(tab_paths(app), ElementsAre((dir / "a.txt").string()));  // the second answer found it open
}

// The close queue asks for Save As of a modified untitled document; the answer decides the queue.
TEST_F(DialogJoinTest, SaveAsAnswerOfTheCloseQueueWritesAndGoesOnOrDropsTheQueue) {
  for (const bool choose : {true, false}) {
    SCOPED_TRACE(choose);
    // A fresh App for each pass: tabs, close queue and exit_confirmed left by the first would
    // falsify the checks of the second.
    app = App{};
    app.settings->prefs.session.last_save_dir = dir.path().string();
    new_untitled_document(app);
    const std::uint64_t id = app.tabs->back().document_id;
    doc::set_text(app.documents->at(id).document, "kept text\n", {doc::Selection{}});
    // The two passes use different names, because saved.txt from the first would still exist when
    // the second checks that nothing was written.
    const fs::path target = dir / (choose ? "saved.txt" : "never.txt");
    answer_with(choose ? target.string() + "\n" : "", choose ? 0 : 1);

    queue_documents_for_close(app, {id}, true);
    // The first call stops at the modified document and raises the prompt. Answering Save leads to
    // Save As, as the document has no path, and the queue stays paused until that dialog answers.
    process_close_queue(app, ui, window);
    ASSERT_TRUE(std::holds_alternative<UnsavedChanges>(*app.pending_modal));
    answer_unsaved_prompt(app, id, UnsavedAnswer::Save);
    ASSERT_TRUE(app.close_queue && app.close_queue->paused);
    run_dialog();
    EXPECT_THAT(zenity_args(), Contains("--save"));
    // The suggestion joins the last save folder and a name made from the document id: id 7 gives
    // "Untitled-7.txt".
    EXPECT_THAT(zenity_args(), Contains("--filename=" + dir.path().string() + "/Untitled-" + std::to_string(id) + ".txt"));

    if (choose) {
      EXPECT_EQ(read_text(target), "kept text\n");
      EXPECT_EQ(app.settings->prefs.session.last_save_dir, dir.path().string());
      ASSERT_TRUE(app.close_queue);
      // The answer only saves the file and resumes the queue. Closing the tab and confirming the
      // exit take another process_close_queue() call.
      EXPECT_FALSE(app.close_queue->paused);
      process_close_queue(app, ui, window);
      EXPECT_TRUE(app.tabs->empty());
      EXPECT_TRUE(app.exit_confirmed);
    } else {
      EXPECT_FALSE(fs::exists(target));
      // Cancelling drops the whole queue, so the tab stays open and the exit is called off.
      EXPECT_FALSE(app.close_queue);
      EXPECT_EQ(app.tabs->size(), 1u);
      EXPECT_FALSE(app.exit_confirmed);
    }
  }
}

TEST_F(DialogJoinTest, SaveAsOfANamedDocumentStartsAtItsPath) {
  write_text(dir / "named.txt", "old\n");
  ASSERT_TRUE(open_path(app, dir / "named.txt", std::nullopt, false));
  const std::uint64_t id = app.tabs->back().document_id;
  answer_with((dir / "copy.txt").string() + "\n", 0);
  save_document_as(app, id, false);
  run_dialog();
  EXPECT_THAT(zenity_args(), Contains("--filename=" + (dir / "named.txt").string()));
  EXPECT_EQ(read_text(dir / "copy.txt"), "old\n");
  // The same document id now carries the new path: Save As moves the open document to the copy and
  // opens no second one.
  EXPECT_EQ(app.documents->at(id).document.path, dir / "copy.txt");
}

// [SECTION] Recovery snapshots

class RecoveryJoinTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Must follow dir, which its initializer uses. It is set before a test body builds an App, so
  // settings and snapshots land in the temporary folder.
  EnvVar config{"PENWRIGHT_CONFIG_DIR", (dir / "conf").c_str()};
  const platform::ProcessIdentity self = platform::this_process();
  // A run that had this process id before, and is gone.
  const platform::ProcessIdentity earlier{self.pid, self.start + 1};

  fs::path folder() const { return files::recovery_folder(dir / "conf"); }

  // A run that wrote snapshots of a modified untitled and a modified named document, then crashed:
  // its files are named as an earlier run's.
  void crashed_run() {
    write_text(dir / "named.txt", "on disk\n");
    App app = new_app({}, std::nullopt);
    app.settings->prefs.files.recovery_secs = 1;
    doc::set_text(active_document_view(app)->entry.document, "unsaved untitled", {doc::Selection{}});
    ASSERT_TRUE(open_path(app, dir / "named.txt", std::nullopt, false));
    doc::set_text(active_document_view(app)->entry.document, "unsaved named\n", {doc::Selection{}});
    // Moves the last pass two seconds back, past the one-second interval, so a snapshot is due
    // without sleeping.
    app.recovery_snapshots->last_pass -= std::chrono::seconds(2);
    write_recovery_snapshots(app);
    ASSERT_EQ(list_dir(folder()).size(), 2u);
    // Renaming makes the files look left behind; under this process's own identity they would
    // count as a running writer's and not be offered. app_cleanup() is not called, since it would
    // delete them as a normal exit does.
    for (const auto& [id, revision] : app.recovery_snapshots->written)
      fs::rename(folder() / files::recovery_file_name(self, id), folder() / files::recovery_file_name(earlier, id));
  }
  // Writes a snapshot by hand for a path that cannot take its text back. Call it after
  // crashed_run(), which creates the folder, and with an id that run did not use, or its file is
  // overwritten.
  void put_record(std::uint64_t id, const fs::path& path) {
    const files::Recovery record{path.string(), "lost?", "UTF-8", false, "\n", "text"};
    std::string json;
    ASSERT_TRUE(files::serialize_recovery(record, json));
    write_text(folder() / files::recovery_file_name(earlier, id), json);
  }
};

TEST_F(RecoveryJoinTest, ThisRunsSnapshotsAreWrittenOnTheIntervalNotOfferedAndGoneAtExit) {
  App app = new_app({}, std::nullopt);
  app.settings->prefs.files.recovery_secs = 1;
  doc::set_text(active_document_view(app)->entry.document, "typed", {doc::Selection{}});
  write_recovery_snapshots(app);
  EXPECT_FALSE(fs::exists(folder()));  // not a second since the App was built
  app.recovery_snapshots->last_pass -= std::chrono::seconds(2);
  write_recovery_snapshots(app);
  const std::string name = files::recovery_file_name(self, active_document(app)->document.id);
  EXPECT_THAT(list_dir(folder()), ElementsAre(name));
  // Compares the whole file, so field names and their order are fixed too. An untitled document
  // has a null path, and in this raw string \r\n is the JSON escape, not real line-end bytes.
  EXPECT_EQ(read_text(folder() / name),
            R"({"path":null,"text":"typed","encoding":"UTF-8","bom":false,"eol":"\r\n","language":"text"})");

  EXPECT_FALSE(new_app({}, std::nullopt).pending_modal);  // a running writer's files are not offered
  app_cleanup(app);
  EXPECT_THAT(list_dir(folder()), IsEmpty());
}

TEST_F(RecoveryJoinTest, RestoreBringsTheTextsBackAndKeepsWhatCouldNotBeRestored) {
  crashed_run();
  fs::create_directory(dir / "a-folder");
  put_record(900, dir / "a-folder");  // opening fails: the file must stay
  // The explicit length keeps the zero byte and what follows; built from the literal alone, the
  // string would end after "ab".
  write_text(dir / "binary.bin", std::string("ab\0cd", 5));
  put_record(901, dir / "binary.bin");  // now shown as bytes: the text would be lost behind them

  App app = new_app({"-r", (dir / "other.txt").string()}, std::nullopt);
  ASSERT_TRUE(app.pending_modal);
  ASSERT_TRUE(std::holds_alternative<UnsavedWorkFound>(*app.pending_modal));
  // Two snapshots from crashed_run() plus records 900 and 901. The count covers what is offered,
  // including records that later fail to restore.
  EXPECT_EQ(std::get<UnsavedWorkFound>(*app.pending_modal).count, 4u);

  app.pending_modal.reset();
  restore_recovery(app, true);
  EXPECT_EQ(app.status->text, "Restored 2 unsaved document(s); they are marked modified until you save");
  // Only the files of restored records are deleted; the two that failed remain on disk with their
  // text.
  EXPECT_THAT(list_dir(folder()),
              ElementsAre(files::recovery_file_name(earlier, 900), files::recovery_file_name(earlier, 901)));

  std::vector<std::string> restored;
  for (const auto& [id, entry] : *app.documents)
    if (document_is_modified(entry)) restored.push_back(text_of(entry.document));
  EXPECT_THAT(restored, ::testing::UnorderedElementsAre("unsaved untitled", "unsaved named\n"));
  // The named record went into its file's tab, so undo gives the file's content back.
  for (auto& [id, entry] : *app.documents) {
    if (entry.document.path != dir / "named.txt") continue;
    // One undo is enough, because the restored text is a single history step on top of the content
    // read from disk.
    doc::undo(entry.document);
    EXPECT_EQ(text_of(entry.document), "on disk\n");
  }
}

TEST_F(RecoveryJoinTest, DiscardDeletesEveryOfferedFile) {
  crashed_run();
  App app = new_app({}, std::nullopt);
  ASSERT_TRUE(app.pending_modal);
  EXPECT_EQ(std::get<UnsavedWorkFound>(*app.pending_modal).count, 2u);
  // Counted after start-up, so the check does not depend on how many tabs a new App opens with.
  const std::size_t tabs = app.tabs->size();
  // With false the offered files are deleted without opening a tab or setting a status message.
  restore_recovery(app, false);
  EXPECT_THAT(list_dir(folder()), IsEmpty());
  EXPECT_EQ(app.tabs->size(), tabs);
  EXPECT_FALSE(app.status);
}

}  // namespace
}  // namespace penwright::app
