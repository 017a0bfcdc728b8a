// The close queue, the Unsaved Changes answers, close_document and the close-request hook.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/document_entry.hpp"
#include "app/exit.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"

namespace penwright::app {
namespace {

// The tests drive the closing by hand. frame() runs just the close queue's step, and the window is
// kept from one frame to the next, so a flag set on it stays visible to later checks.
class CloseQueueTest : public ::testing::Test {
protected:
  App app;
  brisa::ui::Ui ui;
  WindowFrame window;

  // n untitled documents; the ones listed are modified.
  std::vector<std::uint64_t> open(std::size_t n, std::initializer_list<std::size_t> modified = {}) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < n; ++i) {
      new_untitled_document(app);
      // A new document's tab is added at the end, so the last tab gives its id.
      ids.push_back(app.tabs->back().document_id);
    }
    // The flag makes a document count as modified without any edit, so its text stays empty.
    for (std::size_t m : modified) app.documents->at(ids[m]).document.forced_modified = true;
    return ids;
  }
  std::vector<std::uint64_t> tab_ids() const {
    std::vector<std::uint64_t> out;
    for (const editor::Tab& t : *app.tabs) out.push_back(t.document_id);
    return out;
  }
  void frame() { process_close_queue(app, ui, window); }
};

// The resident size in KiB, from /proc/self/status.
std::int64_t resident_kib() {
  // The number follows the label after some blanks, which stoll skips, and it stops at the unit. A
  // result of -1 means the line was not found.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
  return -1;
}

TEST_F(CloseQueueTest, ClosingABigDocumentGivesItsMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#else
  const auto ids = open(1);
  {
    // The source string lives in an inner block and is freed before the first measurement, so that
    // measurement does not include it.
    std::string line(79, 'x');
    line += '\n';
    std::string text;
    text.reserve(64u << 20);
    while (text.size() < (64u << 20)) text += line;
    app.documents->at(ids[0]).document.text = rope::Rope(text);
  }
  open(1);  // allocated after the text, as the rest of a session is
  const std::int64_t with = resident_kib();
  close_document(app, ids[0]);
  const std::int64_t after = resident_kib();
  // Of the 64 MiB of text at least 48 must go back to the system; the margin allows for what the
  // allocator keeps.
  EXPECT_GT(with - after, 48 * 1024) << "resident " << with << " KiB with the document, " << after << " KiB after";
#endif
}

// Only the middle one of three documents is modified. The first frame closes the first and stops
// with a prompt, the answer closes the second at once, and the next frame closes the third.
TEST_F(CloseQueueTest, StopsAtModifiedDocumentAndGoesOnAfterDontSave) {
  const auto ids = open(3, {1});
  queue_documents_for_close(app, ids, false);
  frame();
  EXPECT_EQ(tab_ids(), (std::vector{ids[1], ids[2]}));
  EXPECT_EQ(app.active_tab, 0u);
  ASSERT_TRUE(app.pending_modal);
  const auto& prompt = std::get<UnsavedChanges>(*app.pending_modal);
  EXPECT_EQ(prompt.document_id, ids[1]);
  EXPECT_EQ(prompt.name, doc::document_title(app.documents->at(ids[1]).document));

  frame();  // the prompt keeps the queue waiting
  EXPECT_EQ(app.tabs->size(), 2u);

  answer_unsaved_prompt(app, ids[1], UnsavedAnswer::DontSave);
  EXPECT_FALSE(app.pending_modal);
  EXPECT_EQ(tab_ids(), (std::vector{ids[2]}));
  frame();
  EXPECT_TRUE(app.tabs->empty());
  EXPECT_TRUE(app.documents->empty());
  // One more frame passes before the queue is expected to be gone. It was started without exit, so
  // the window must not be asked to close.
  frame();
  EXPECT_FALSE(app.close_queue);
  EXPECT_FALSE(window.request_close);
}

TEST_F(CloseQueueTest, ExitWithUnmodifiedDocumentsClosesAllInOneFrame) {
  open(3);
  window.close_requested = true;
  // False holds the window open while the queue runs. Once the queue has closed everything and
  // confirmed the exit, the same hook answers true.
  EXPECT_FALSE(close_request_hook(app, window));
  ASSERT_TRUE(app.close_queue);
  EXPECT_TRUE(app.close_queue->exit_when_done);
  frame();
  EXPECT_TRUE(app.tabs->empty());
  EXPECT_TRUE(app.exit_confirmed);
  EXPECT_TRUE(window.request_close);
  EXPECT_TRUE(close_request_hook(app, window));
}

TEST_F(CloseQueueTest, CancelDropsTheExitAndASecondCloseAsksAgain) {
  const auto ids = open(2, {0});
  window.close_requested = true;
  close_request_hook(app, window);
  frame();
  ASSERT_TRUE(app.pending_modal);
  answer_unsaved_prompt(app, ids[0], UnsavedAnswer::Cancel);
  // Cancel drops the whole queue along with its exit, so the next frame closes nothing, not even
  // the unmodified document.
  EXPECT_FALSE(app.close_queue);
  frame();
  EXPECT_EQ(app.tabs->size(), 2u);
  EXPECT_FALSE(app.exit_confirmed);

  // close_requested is still set from above, so this stands for a second attempt. It must start a
  // new queue and ask about the same document again.
  EXPECT_FALSE(close_request_hook(app, window));
  frame();
  EXPECT_TRUE(std::holds_alternative<UnsavedChanges>(*app.pending_modal));
}

TEST_F(CloseQueueTest, HookKeepsARunningQueueAndAPendingPromptHoldsIt) {
  const auto ids = open(3);
  queue_documents_for_close(app, {ids[2]}, false);
  // Any pending prompt holds the queue, not only the one about unsaved changes. The hook must also
  // leave the running queue as it is: one id and no exit.
  app.pending_modal = UnsavedWorkFound{1, std::nullopt};
  window.close_requested = true;
  EXPECT_FALSE(close_request_hook(app, window));
  EXPECT_FALSE(app.close_queue->exit_when_done);
  EXPECT_EQ(app.close_queue->ids.size(), 1u);
  frame();
  EXPECT_EQ(app.tabs->size(), 3u);
  app.pending_modal.reset();
  frame();
  EXPECT_EQ(tab_ids(), (std::vector{ids[0], ids[1]}));
}

TEST_F(CloseQueueTest, SaveOfANamedDocumentClosesItNextFrame) {
  platform::testing::TempDir dir;
  const auto ids = open(1, {0});
  doc::Document& d = app.documents->at(ids[0]).document;
  d.path = dir / "a.txt";
  queue_documents_for_close(app, ids, true);
  frame();
  // Saving writes the file but leaves the tab open. The queue stays, and the next frame finds the
  // document unmodified and closes it.
  answer_unsaved_prompt(app, ids[0], UnsavedAnswer::Save);
  EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
  ASSERT_TRUE(app.close_queue);
  frame();
  EXPECT_TRUE(app.tabs->empty());
  EXPECT_TRUE(window.request_close);
}

TEST_F(CloseQueueTest, FailedSaveDropsTheQueue) {
  platform::testing::TempDir dir;
  const auto ids = open(2, {0});
  // The folder is never created, so the save fails. The queue and its exit must then be dropped,
  // or the unsaved document could be closed.
  app.documents->at(ids[0]).document.path = dir / "missing-folder" / "a.txt";
  queue_documents_for_close(app, ids, true);
  frame();
  answer_unsaved_prompt(app, ids[0], UnsavedAnswer::Save);
  EXPECT_FALSE(app.pending_modal);
  EXPECT_FALSE(app.close_queue);
  EXPECT_EQ(app.tabs->size(), 2u);
}

TEST_F(CloseQueueTest, SaveOfAnUnnamedDocumentPausesTheQueue) {
  const auto ids = open(2, {0});
  queue_documents_for_close(app, ids, true);
  frame();
  // Without a path the save has to wait for a Save As answer. The queue is paused, not dropped, so
  // that answer can let it go on.
  answer_unsaved_prompt(app, ids[0], UnsavedAnswer::Save);
  ASSERT_TRUE(app.close_queue);
  EXPECT_TRUE(app.close_queue->paused);
  frame();
  EXPECT_EQ(app.tabs->size(), 2u);
}

TEST_F(CloseQueueTest, LastTabSettingDecidesWhatAnEmptyWindowGets) {
  // The setting takes effect when the queue empties the window. close_document adds no tab of its
  // own, so the loop at the end can clear up before the next setting is tried.
  for (const char* setting : {"new", "empty"}) {
    SCOPED_TRACE(setting);
    app.settings->prefs.files.last_tab_closed = setting;
    const auto ids = open(1);
    queue_documents_for_close(app, ids, false);
    frame();
    EXPECT_EQ(app.tabs->size(), std::string(setting) == "new" ? 1u : 0u);
    if (!app.tabs->empty()) {
      // A different id shows that the tab holds a new document and that the old one did not simply
      // stay open.
      EXPECT_NE((*app.tabs)[0].document_id, ids[0]);
    }
    while (!app.tabs->empty()) close_document(app, (*app.tabs)[0].document_id);
  }
}

TEST_F(CloseQueueTest, DocumentInTwoTabsStaysUntilItsLastTabCloses) {
  const auto ids = open(2);
  // The second tab goes to the end, so the order left after the first close shows that the earlier
  // tab was the one removed.
  app.tabs->push_back(editor::new_tab(ids[0]));
  app.back_history = {{ids[0], 1}, {ids[1], 2}, {ids[0], 3}};
  app.forward_history = {{ids[0], 4}};
  close_document(app, ids[0]);
  EXPECT_EQ(tab_ids(), (std::vector{ids[1], ids[0]}));
  EXPECT_TRUE(app.documents->contains(ids[0]));
  EXPECT_EQ(app.back_history.size(), 3u);
  // Only with its last tab does the document go, and with it its entries in both histories: two
  // going back and one going forward.
  close_document(app, ids[0]);
  EXPECT_FALSE(app.documents->contains(ids[0]));
  EXPECT_EQ(app.back_history, (std::vector<NavigationEntry>{{ids[1], 2}}));
  EXPECT_TRUE(app.forward_history.empty());
}

TEST_F(CloseQueueTest, ActiveIndexAfterClosing) {
  struct Case {
    std::size_t active, closed, expected_active;
  };
  // Closing the active last tab moves to the new last one (4 to 3). Closing a tab before the
  // active one shifts the index down (3 to 2), and closing one after it changes nothing. Closing
  // an active middle tab keeps the index, so the next tab takes its place.
  for (const Case c : {Case{4, 4, 3}, Case{3, 1, 2}, Case{1, 3, 1}, Case{2, 2, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.active << " close " << c.closed);
    app.tabs->clear();
    app.documents->clear();
    const auto ids = open(5);
    const std::uint64_t active_id = ids[c.active];
    app.active_tab = c.active;
    close_document(app, ids[c.closed]);
    EXPECT_EQ(app.active_tab, c.expected_active);
    // When another tab was closed, the index must still point to the same document, whatever its
    // new number.
    if (c.active != c.closed) {
      EXPECT_EQ((*app.tabs)[app.active_tab].document_id, active_id);
    }
  }
}

TEST_F(CloseQueueTest, MissingFrontIdIsPassedOver) {
  const auto ids = open(1);
  // The first id belongs to no document, and the queue must go on to the next one within the same
  // frame.
  queue_documents_for_close(app, {999999, ids[0]}, false);
  frame();
  EXPECT_TRUE(app.tabs->empty());
}

TEST(ExitCleanup, OpenFilesKeepTabOrderAndLeaveUntitledOut) {
  App app;
  for (int i = 0; i < 3; ++i) new_untitled_document(app);
  // The paths are deliberately not in alphabetical order, so a sorted list would fail. The
  // untitled document between them has no path to reopen.
  app.documents->at((*app.tabs)[0].document_id).document.path = "/tmp/b.txt";
  app.documents->at((*app.tabs)[2].document_id).document.path = "/tmp/a.txt";
  app_cleanup(app);
  EXPECT_EQ(app.settings->prefs.session.open_files, (std::vector<std::string>{"/tmp/b.txt", "/tmp/a.txt"}));
}

// The exit closes every tab before the clean-up runs; the session must still list them.
TEST_F(CloseQueueTest, TheSessionSavedAtExitHoldsTheTabsTheExitClosed) {
  // The modified last document spreads the exit over several steps: the first two tabs close
  // before the prompt and the third with its answer. A list read from the tabs at any later point
  // would be short.
  const auto ids = open(3, {2});
  app.documents->at(ids[0]).document.path = "/tmp/b.txt";
  app.documents->at(ids[2]).document.path = "/tmp/a.txt";
  window.close_requested = true;
  close_request_hook(app, window);
  frame();
  answer_unsaved_prompt(app, ids[2], UnsavedAnswer::DontSave);
  frame();
  ASSERT_TRUE(app.exit_confirmed);
  // With no tab left here, the clean-up cannot get the list from the tabs.
  ASSERT_TRUE(app.tabs->empty());
  app_cleanup(app);
  EXPECT_EQ(app.settings->prefs.session.open_files, (std::vector<std::string>{"/tmp/b.txt", "/tmp/a.txt"}));
}

}  // namespace
}  // namespace penwright::app
