// The Delete File window in headless frames: its row refuses a document without a file, Escape and
// Cancel keep the file, Tab then Enter moves it to a private Trash and closes the tab, a Trash that
// cannot be written keeps both, and the last tab closed may open a new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "dispatch_test_app.hpp"
#include "extras_frames.hpp"
#include "doc/history.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "settings/store.hpp"

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using brisa::ui::ToolkitKey;
using commands::DispatchResult;

// The environment variable and the file are both built from dir, so dir has to be declared before
// them.
class DeleteFile : public ::testing::Test, public testing::ExtrasFrames {
protected:
  platform::testing::TempDir dir;
  platform::testing::EnvVar data{"XDG_DATA_HOME", (dir / "data").c_str()};
  fs::path file = dir.write("note.txt", "abc\n");

  // The text is put in the tab directly and the path attached afterwards; it equals what is on
  // disk, so the document starts unmodified.
  void open_file() {
    w.open_text("abc\n");
    w.document().path = file;
  }
  // A failed ASSERT here leaves this helper but not the test that called it. The frames let the
  // window be drawn before a key is pressed.
  void open_window() {
    ASSERT_EQ(w.run("file.delete-active-file"), DispatchResult::Done);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(w.app.extras->delete_file_open);
  }
  // Tab from Cancel to Move to Trash, then Enter.
  void confirm_by_keyboard() {
    open_window();
    press(ToolkitKey::Tab);
    press(ToolkitKey::Enter);
  }
};

// Two situations give the same refusal: no document opened yet, and an untitled one without a
// path.
TEST_F(DeleteFile, RefusesWithoutAFile) {
  EXPECT_EQ(w.run("file.delete-active-file"), DispatchResult::Refused);
  EXPECT_EQ(w.status_text(), "This document has no file on disk");
  w.open_text("untitled");
  EXPECT_EQ(w.run("file.delete-active-file"), DispatchResult::Refused);
  EXPECT_EQ(w.status_text(), "This document has no file on disk");
  EXPECT_FALSE(w.app.extras->delete_file_open);
}

TEST_F(DeleteFile, EscapeAndEnterOnCancelKeepTheFile) {
  open_file();
  // One document serves both rounds, since neither key may remove it. Enter is pressed without
  // Tab, so it also shows that Cancel holds the focus at first.
  for (const ToolkitKey key : {ToolkitKey::Escape, ToolkitKey::Enter}) {
    open_window();
    press(key);
    EXPECT_FALSE(w.app.extras->delete_file_open);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(w.app.tabs->size(), 1u);
  }
}

TEST_F(DeleteFile, TabThenEnterMovesTheModifiedFileToTheTrashAndClosesTheTab) {
  open_file();
  // The tab now holds "xyz" while the disk still has "abc", so the content found in the Trash
  // tells which of the two was moved.
  ASSERT_TRUE(doc::replace_ranges(w.document(), doc::TransactionKind::Standalone, {{0, 3}}, {"xyz"}));
  ASSERT_TRUE(app::document_is_modified(*app::active_document(w.app)));
  confirm_by_keyboard();
  EXPECT_FALSE(w.app.extras->delete_file_open);
  EXPECT_FALSE(fs::exists(file));
  std::ifstream trashed(dir / "data" / "Trash" / "files" / "note.txt");
  // The file goes to the Trash as it was on disk; the unsaved edit is not written first.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(trashed), {}), "abc\n");
  EXPECT_TRUE(w.app.tabs->empty());
  EXPECT_EQ(w.status_text(), "Moved " + file.string() + " to the Trash");
}

TEST_F(DeleteFile, TheLastTabClosedOpensANewOneWhenTheSettingSaysSo) {
  w.app.settings->prefs.files.last_tab_closed = "new";
  open_file();
  confirm_by_keyboard();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(w.app.tabs->size(), 1u);
  // A count of one could also mean that the old tab stayed; the missing path shows that this is a
  // new document.
  EXPECT_FALSE(app::active_document(w.app)->document.path);
}

TEST_F(DeleteFile, ATrashThatCannotBeWrittenKeepsTheFileAndTheTab) {
  fs::create_directories(dir / "data" / "Trash" / "files");
  fs::create_directories(dir / "elsewhere");
  // The link leads to an existing folder, so the refusal comes from info being a link and not from
  // a missing directory.
  fs::create_directory_symlink(dir / "elsewhere", dir / "data" / "Trash" / "info");
  open_file();
  confirm_by_keyboard();
  EXPECT_TRUE(fs::exists(file));
  // The tab must outlive a failed move, or the user would lose the document while its file stays.
  EXPECT_EQ(w.app.tabs->size(), 1u);
  EXPECT_EQ(w.status_text(), "The Trash is not available here, so the file was not deleted");
}

}  // namespace
}  // namespace penwright::extras
