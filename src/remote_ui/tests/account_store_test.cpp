// remote-accounts.json on disk: read once, saved whole, damaged and unreadable files kept aside.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/tests/app_test_support.hpp"
#include "remote_ui/account_store.hpp"
#include "remote_ui/remote_pump.hpp"
#include "remote_ui/remote_state.hpp"

namespace penwright::remote_ui {
namespace {

using namespace app::testing;  // fs, TempDir, read_text, write_text, folder_app

// Runs the account store against temporary folders: each test builds an app on a folder, loads or
// pumps, changes the accounts in memory and saves. FolderApp owns the app and exposes its status
// text, through which the store reports trouble with both loading and saving. A load happens once
// per app, and the first save after a failed load moves the bad file to the .damaged name before
// writing. If that move or the conversion to text fails, nothing is written.
struct FolderApp {
  explicit FolderApp(const fs::path& folder) : app(folder_app(folder)) {}
  std::string status() const { return app.status ? app.status->text : std::string(); }
  void add_account(const std::string& id) {
    StoredAccount stored;
    stored.account.id = id;
    app.remote->account_file.accounts.push_back(stored);
  }
  app::App app;
};

TEST(RemoteAccountStore, MissingFileThenSaveAndReadBack) {
  TempDir dir;
  FolderApp f(dir.path());
  // The first pump loads the accounts by itself, and a missing file is a normal start: loaded,
  // with no status.
  pump_remote_events(f.app);
  EXPECT_TRUE(f.app.remote->accounts_loaded);
  EXPECT_EQ(f.status(), "");
  f.add_account("a");
  f.app.remote->account_file.default_id = "a";
  save_remote_accounts(f.app);
  EXPECT_EQ(f.status(), "");
  const std::string text = read_text(dir / "remote-accounts.json");
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"default_id\": \"a\",\n  \"accounts\": [\n    {\n      \"account\": {"));
  EXPECT_TRUE(text.ends_with("\n}"));

  // A second app on the same folder plays the next run, since the first has already loaded.
  FolderApp g(dir.path());
  load_remote_accounts(g.app);
  EXPECT_EQ(g.app.remote->account_file, f.app.remote->account_file);
  // Read once per run: a later change of the file is not seen.
  write_text(dir / "remote-accounts.json", "{}");
  load_remote_accounts(g.app);
  EXPECT_EQ(g.app.remote->account_file.accounts.size(), 1u);
}

TEST(RemoteAccountStore, DamagedFileIsKeptAsideByTheNextSave) {
  TempDir dir;
  const std::string damaged = "{\n  \"default_id\": null,\n  \"default_id\": null\n}";
  write_text(dir / "remote-accounts.json", damaged);
  write_text(dir / "remote-accounts.json.damaged", "older");
  FolderApp f(dir.path());
  load_remote_accounts(f.app);
  EXPECT_EQ(f.status(), "The remote accounts file could not be read: duplicate field `default_id` at line 3 column 14");
  // Loading leaves the bad file where it is; the next save moves it, replacing the older .damaged
  // file.
  EXPECT_EQ(read_text(dir / "remote-accounts.json"), damaged);
  f.add_account("b");
  save_remote_accounts(f.app);
  EXPECT_EQ(f.status(), "remote-accounts.json could not be read; it was kept as remote-accounts.json.damaged");
  EXPECT_EQ(read_text(dir / "remote-accounts.json.damaged"), damaged);
  EXPECT_NE(read_text(dir / "remote-accounts.json").find("\"id\": \"b\""), std::string::npos);
  // Kept once: the next save only writes.
  f.app.status.reset();
  save_remote_accounts(f.app);
  EXPECT_EQ(f.status(), "");
  EXPECT_EQ(read_text(dir / "remote-accounts.json.damaged"), damaged);
}

TEST(RemoteAccountStore, UnreadableFileIsReportedAndKept) {
  TempDir dir;
  // A folder in the file's place cannot be read, even by root.
  fs::create_directories(dir / "remote-accounts.json/inside");
  FolderApp f(dir.path());
  load_remote_accounts(f.app);
  EXPECT_TRUE(f.status().starts_with("The remote accounts file could not be read: ")) << f.status();
  f.add_account("c");
  save_remote_accounts(f.app);
  EXPECT_TRUE(fs::exists(dir / "remote-accounts.json.damaged/inside"));
  EXPECT_NE(read_text(dir / "remote-accounts.json").find("\"id\": \"c\""), std::string::npos);
}

TEST(RemoteAccountStore, FailedKeepingWritesNothing) {
  TempDir dir;
  write_text(dir / "remote-accounts.json", "[");
  fs::create_directories(dir / "remote-accounts.json.damaged/full");  // a folder that is not empty cannot be replaced
  FolderApp f(dir.path());
  load_remote_accounts(f.app);
  f.add_account("d");
  save_remote_accounts(f.app);
  EXPECT_TRUE(f.status().starts_with("Could not save the remote accounts: ")) << f.status();
  // The save has to stop when the move fails, because writing on would destroy the sole copy of
  // the unread content.
  EXPECT_EQ(read_text(dir / "remote-accounts.json"), "[");
}

TEST(RemoteAccountStore, InvalidKeyPathWritesNothing) {
  TempDir dir;
  FolderApp f(dir.path());
  f.add_account("e");
  // The byte 0xfe never occurs in UTF-8, so this path cannot become JSON text. The failure comes
  // before the file is created, so not even an empty one is left.
  f.app.remote->account_file.accounts[0].account.auth = remote::Auth::KeyFile{"/\xfe"};
  save_remote_accounts(f.app);
  EXPECT_EQ(f.status(), "Could not save the remote accounts: path contains invalid UTF-8 characters");
  EXPECT_FALSE(fs::exists(dir / "remote-accounts.json"));
}

}  // namespace
}  // namespace penwright::remote_ui
