// Remote documents against sshd: opened into tabs, edited and saved back byte for byte as Python
// encodes the text; conflicts on the server, edits during an upload, the close queue, and the
// bindings that end.
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/close.hpp"
#include "app/close_queue.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "remote_ui/remote_documents.hpp"
#include "remote_ui/tests/remote_servers.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;

// Runs remote documents through a real download, edit and upload, then compares status, prompts
// and server bytes. Opening and saving only start work; pumping the app carries it on, so a test
// checks the outcome after the wait, and what holds in mid-upload before it. The helpers share
// app_ and its remote state, where uploads, connections, prompts and recent files are kept.
class RemoteDocuments : public RemoteServers {
protected:
  // Opens the file over a Transfer connection and pumps until its tab is there.
  app::DocumentEntry& open(const std::string& name) {
    // Taken before the request, because the new tab is noticed by the count growing. A file that
    // is already open adds no tab, so this helper is for files not open yet.
    const std::size_t tabs = app_.tabs->size();
    open_remote_file(app_, sftp_account("s"), name);
    EXPECT_TRUE(pump_until(app_, [&] { return app_.tabs->size() > tabs || status().starts_with("Could not open"); }))
        << status();
    return app_.documents->at((*app_.tabs)[app_.active_tab].document_id);
  }
  void replace(app::DocumentEntry& entry, std::string_view from, std::string_view to) {
    std::string text = entry.document.text.to_string();
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // word is not replaced again. The searched word must not be empty, as an empty one matches at
    // every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    doc::set_text(entry.document, text, {doc::Selection{}});
  }
  void save(const app::DocumentEntry& entry) {
    // TakenOver does not mean saved: a refused read-only document gets the same answer. What came
    // of it shows after the pumping.
    EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::TakenOver);
    // Waits for the connections to go as well as the upload, so the next step starts with none
    // left over.
    EXPECT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && remote().connections.empty(); }));
  }
};

TEST_F(RemoteDocuments, SavedBackAsPythonEncodesTheText) {
  // The files differ in encoding and line ends: CRLF, lone CR, and UTF-16 behind a byte order
  // mark. The length of 10 keeps the zero bytes, and the literal is split because the c would
  // otherwise be read as another hex digit of the escape.
  const std::vector<std::pair<std::string, std::string>> files{
      {"utf8.txt", "the cat\r\nsat on the mat — é\r\n"},
      {"cp1252.txt", "caf\xe9 cat\rmat\r"},
      {"utf16.txt", std::string("\xff\xfe" "c\0a\0t\0\n\0", 10)},
  };
  TempDir expected;
  std::vector<fs::path> originals;
  for (const auto& [name, bytes] : files) {
    write_text(expected.path() / ("orig-" + name), bytes);
    originals.push_back(expected.path() / ("orig-" + name));
  }
  // Run once all originals are written. They lie in the output directory, so afterwards the orig-
  // files hold the expected bytes.
  app::testing::python_expectation(originals, expected.path(), "cat", "dog");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    put_sftp_file(name, bytes);
    app::DocumentEntry& entry = open(name);
    EXPECT_EQ(status(), fmt::format("Opened {} from {}@{}", name, user_->name, sshd_->address()));
    ASSERT_TRUE(entry.remote_origin);
    EXPECT_EQ(remote_document_name(entry), fmt::format("{}:{}", sshd_->address(), name));
    EXPECT_FALSE(app::document_is_modified(entry));
    replace(entry, "cat", "dog");
    save(entry);
    EXPECT_EQ(status(), fmt::format("Saved {} to {}@{}", name, user_->name, sshd_->address()));
    EXPECT_FALSE(app::document_is_modified(entry));
    EXPECT_TRUE(app::testing::same_bytes(sftp_root() / name, expected.path() / ("orig-" + name)));
  }
  // The newest comes first, and utf16.txt was the last one opened.
  EXPECT_EQ(remote().account_file.recent.front(), (RecentRemote{"s", "utf16.txt"}));
}

TEST_F(RemoteDocuments, BinaryFileOpensInHexAndSavesBackByteForByte) {
  put_sftp_file("bin.dat", std::string("\x00\x01\xff\xfe\r\n\x00zz", 9));
  // Copied before opening, since the save writes over the server's file.
  const fs::path before = settings_.path() / "bin.before";
  write_text(before, read_text(sftp_root() / "bin.dat"));
  app::DocumentEntry& entry = open("bin.dat");
  EXPECT_EQ(status(), fmt::format("Opened bin.dat from {}@{} in the hex view", user_->name, sshd_->address()));
  EXPECT_TRUE(entry.hex_mode);
  save(entry);
  EXPECT_TRUE(app::testing::same_bytes(sftp_root() / "bin.dat", before));
}

TEST_F(RemoteDocuments, UndecodableFileOpensReadOnlyAndIsNotUploaded) {
  // Byte 0x81 is not valid UTF-8 in this place and has no character in Windows-1252.
  put_sftp_file("bad.txt", "ok \x81 bad\n");
  app::DocumentEntry& entry = open("bad.txt");
  EXPECT_TRUE(entry.document.read_only);
  EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::TakenOver);
  EXPECT_EQ(status(), "bad.txt is read-only; turn read-only off to save it");
  EXPECT_TRUE(remote().uploading.empty());
}

TEST_F(RemoteDocuments, ChangedOnServerAndExistingDestinationOpenTheConflictPrompt) {
  put_sftp_file("c.txt", "one\n");
  app::DocumentEntry& entry = open("c.txt");
  const std::uint64_t id = entry.document.id;
  // Rewritten behind the open document's back, so the server no longer holds what was downloaded.
  put_sftp_file("c.txt", "changed by another\n");
  replace(entry, "one", "two");
  app_.close_queue = app::CloseQueue{{id}, false, false};
  EXPECT_EQ(upload_saved_remote_document(app_, id), RemoteSaveAnswer::TakenOver);
  // The queue is paused as soon as the upload starts, before any pumping; the conflict then ends
  // it, so the edited document is not closed.
  EXPECT_TRUE(app_.close_queue->paused);
  EXPECT_EQ(remote_status_items(app_),
            (std::vector<RemoteStatusItem>{{fmt::format("SFTP · {}", sshd_->address()), false}, {"Uploading…", false}}));
  ASSERT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && remote().connections.empty(); }));
  ASSERT_TRUE(remote().conflict_prompt);
  // False means the document's own file has changed; true, further down, means that another
  // destination is already taken.
  EXPECT_FALSE(remote().conflict_prompt->exists);
  EXPECT_EQ(remote().conflict_prompt->remote_path, "c.txt");
  EXPECT_FALSE(app_.close_queue);
  EXPECT_TRUE(app::document_is_modified(entry));
  EXPECT_EQ(read_text(sftp_root() / "c.txt"), "changed by another\n");

  // Saved to another path where a file exists: File Exists, nothing written.
  put_sftp_file("other.txt", "theirs\n");
  // Cleared so that the prompt checked below can only come from the second upload.
  remote().conflict_prompt.reset();
  upload_active_document(app_, id, sftp_account("s"), "other.txt", std::nullopt, true);
  ASSERT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && remote().connections.empty(); }));
  ASSERT_TRUE(remote().conflict_prompt);
  EXPECT_TRUE(remote().conflict_prompt->exists);
  EXPECT_EQ(read_text(sftp_root() / "other.txt"), "theirs\n");
}

TEST_F(RemoteDocuments, EditsDuringTheUploadKeepTheDocumentModified) {
  put_sftp_file("e.txt", "start\n");
  app::DocumentEntry& entry = open("e.txt");
  replace(entry, "start", "first");
  app_.close_queue = app::CloseQueue{{entry.document.id}, false, false};
  EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::TakenOver);
  // A second save while the first is on its way only says so.
  EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::TakenOver);
  EXPECT_EQ(status(), "This document is already being uploaded");
  // Edited before the first pump, so the upload under way still carries "first", and that is what
  // the server must hold.
  replace(entry, "first", "second");
  ASSERT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && remote().connections.empty(); }));
  EXPECT_EQ(status(), fmt::format("Saved e.txt to {}@{} (edits made during the upload are not saved yet)", user_->name,
                                  sshd_->address()));
  EXPECT_TRUE(app::document_is_modified(entry));
  // The document is still modified after its save, so the queue is dropped rather than closing it
  // with unsaved edits.
  EXPECT_FALSE(app_.close_queue);
  EXPECT_EQ(read_text(sftp_root() / "e.txt"), "first\n");
  // Saved again unedited: the close queue goes on.
  app_.close_queue = app::CloseQueue{{entry.document.id}, false, false};
  save(entry);
  EXPECT_EQ(read_text(sftp_root() / "e.txt"), "second\n");
  ASSERT_TRUE(app_.close_queue);
  EXPECT_FALSE(app_.close_queue->paused);
}

TEST_F(RemoteDocuments, ClosingWaitsForTheUpload) {
  put_sftp_file("q.txt", "queued\n");
  app::DocumentEntry& entry = open("q.txt");
  replace(entry, "queued", "closed");
  app::queue_documents_for_close(app_, {entry.document.id}, false);
  // Answering Save starts the upload within this call, which is why the pause and the upload show
  // without pumping.
  app::answer_unsaved_prompt(app_, entry.document.id, app::UnsavedAnswer::Save);
  ASSERT_TRUE(app_.close_queue);
  EXPECT_TRUE(app_.close_queue->paused);
  EXPECT_TRUE(remote().uploading.contains(entry.document.id));
  ASSERT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && remote().connections.empty(); }));
  ASSERT_TRUE(app_.close_queue);
  // The finished upload releases the queue but does not remove it.
  EXPECT_FALSE(app_.close_queue->paused);
  EXPECT_EQ(read_text(sftp_root() / "q.txt"), "closed\n");
}

TEST_F(RemoteDocuments, RecentRemoteFilesOpenByIndex) {
  put_sftp_file("r.txt", "recent\n");
  // The second entry names an account that does not exist: its label falls back to the bare path
  // and it cannot be opened, just like index 2, which is past the end.
  remote().account_file.recent = {{"s", "r.txt"}, {"gone", "/old.txt"}};
  EXPECT_EQ(recent_remote_labels(remote()),
            (std::vector<std::string>{fmt::format("r.txt — {}@{}", user_->name, sshd_->address()), "/old.txt"}));
  EXPECT_FALSE(open_recent_remote_file(app_, 2));
  EXPECT_FALSE(open_recent_remote_file(app_, 1));
  ASSERT_TRUE(open_recent_remote_file(app_, 0));
  EXPECT_EQ(status(), "Downloading r.txt…");
  ASSERT_TRUE(pump_until(app_, [&] { return !app_.tabs->empty(); }));
  const app::DocumentEntry& entry = app_.documents->at((*app_.tabs)[app_.active_tab].document_id);
  EXPECT_EQ(entry.document.text.to_string(), "recent\n");
  EXPECT_EQ(remote_status_items(app_), (std::vector<RemoteStatusItem>{{fmt::format("SFTP · {}", sshd_->address()), false}}));
}

TEST_F(RemoteDocuments, BindingsThatEnd) {
  put_sftp_file("b.txt", "bound\n");
  app::DocumentEntry& entry = open("b.txt");
  // Open again: the tab comes forward, nothing is read.
  app::new_untitled_document(app_);
  // The untitled document has just taken the front, so coming back to b.txt shows that the tab was
  // switched.
  open_remote_file(app_, sftp_account("s"), "b.txt");
  EXPECT_EQ((*app_.tabs)[app_.active_tab].document_id, entry.document.id);
  EXPECT_TRUE(remote().connections.empty());

  // The account is gone: a destination is asked for.
  remote().account_file.accounts.erase(remote().account_file.accounts.begin());
  EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::TakenOver);
  EXPECT_EQ(status(), "The account for b.txt no longer exists; choose a destination");
  ASSERT_TRUE(remote().save_to_prompt);
  EXPECT_EQ(remote().save_to_prompt->destination, "b.txt");
  // With the first account erased, the prompt keeps the old path and offers the account "f"
  // instead.
  EXPECT_EQ(remote().save_to_prompt->account_id, "f");

  // Given a local file: saved locally from now on.
  entry.document.path = settings_.path() / "b.txt";
  EXPECT_EQ(upload_saved_remote_document(app_, entry.document.id), RemoteSaveAnswer::NotRemote);
  // The save call itself drops the binding once the document has a local path; NotRemote tells the
  // caller that the upload side did not take the save.
  EXPECT_FALSE(entry.remote_origin);
}

}  // namespace
}  // namespace penwright::remote_ui
