// The Remote Files panel's prompts, Upload Files, Download To and the Uploads/Downloads window,
// drawn headless against sshd and pyftpdlib: what reaches the server, and where.
#include <cstdio>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "editor/tab.hpp"
#include "remote_ui/remote_panel.hpp"
#include "remote_ui/remote_panel_view.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/tests/remote_servers.hpp"
#include "remote_ui/transfers_window.hpp"

namespace penwright::remote_ui {
namespace {

using namespace testing;
using brisa::ui::PointerButtonEvent;
using brisa::ui::PointerMoved;

// What a command line prints on its standard output.
std::string output_of(const std::string& command) {
  // Stays empty when the command cannot be started. The exit status is not looked at, so a caller
  // has to check the text itself.
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Draws the floating windows without the panel, so the tests open prompts by calling the functions
// behind the panel's controls or by setting the state. Prompts are answered with real pointer and
// key events, and the outcome is read from the server's folders on disk, the status text and the
// remote state.
class RemotePrompts : public RemoteServers {
protected:
  brisa::ui::HeadlessDriver driver_{1000, 700};

  const char* front_ = nullptr;  // brought in front of the other prompts, which open at the same place

  void frame(std::vector<brisa::ui::Event> events = {}) {
    driver_.frame(std::move(events), [&](brisa::ui::Ui& ui) {
      show_remote_windows(app_, ui);
      // Done after the windows are drawn, so the prompt exists by name and is in front from the
      // next frame on.
      if (front_) ImGui::SetWindowFocus(front_);
    });
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& n : driver_.ui().access_nodes())
      if (n.role == "text") out.push_back(n.label);
    return out;
  }
  // The prompt's confirm button, at the right of its last row.
  void confirm(const char* title) {
    front_ = title;
    frame();  // a new window takes two frames to fit its content
    frame();
    // Released before the click, so that the click's own frames run without a forced focus.
    front_ = nullptr;
    const ImGuiWindow* w = ImGui::FindWindowByName(title);
    ASSERT_NE(w, nullptr) << title;
    // Aims a little inside the lower right corner. For a window at x 100 that is 300 wide with a
    // padding of 8, x is 100 + 300 - 8 - 20 = 372.
    const float x = w->Pos.x + w->Size.x - w->WindowPadding.x - 20, y = w->Pos.y + w->Size.y - w->WindowPadding.y - 14;
    frame({PointerMoved{x, y}});
    frame({PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
    frame({PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  }
  void escape() {
    frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, std::nullopt, true}});
    frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Escape, std::nullopt, false}});
  }
  bool listed(const std::string& name) {
    // Looks in the stored listing, not in drawn rows, so no frame is needed first.
    return std::ranges::find(remote().entries, name, &remote::RemoteEntry::name) != remote().entries.end();
  }
  // Connected to `account` in `folder`, its listing in.
  void connect(const std::string& account, const std::string& folder) {
    // Only "s" means the first account; any other id changes the start folder of the second, the
    // FTP one.
    app_.remote->account_file.accounts[account == "s" ? 0 : 1].account.initial_remote_dir = folder;
    // Known beforehand so that the FTP account connects without a password prompt. It has no
    // bearing on the SFTP account.
    remote().session_passwords["f"] = "wonder";
    remote().browser_account_id = account;
    connect_browser_account(app_);
    // The folder is compared as a whole string, so it must be given just as the server reports it.
    ASSERT_TRUE(pump_until(app_, [&] { return !remote().listing_pending && remote().current_folder == folder; })) << status();
  }
  // Pumps until the Browser connection has listed its folder again after an answer.
  bool relisted(const std::function<bool()>& done) {
    // The condition is tried only while no listing is under way, so it sees complete entries. When
    // the request before it does not start a listing at once, the condition must be something that
    // is not true yet. Nothing is drawn here.
    return pump_until(app_, [&] { return !remote().listing_pending && done(); });
  }
  // The FTP home is the server's root: the folder made here for "names" is /names to the panel.
  static fs::path ftp_folder(const std::string& name) {
    fs::create_directories(ftp_home() / name);
    return ftp_home() / name;
  }
};

TEST_F(RemotePrompts, DeleteActsInTheFolderItOpenedOnEvenAfterBrowsing) {
  for (const char* folder : {"kept", "kept/a", "kept/b"}) {
    fs::create_directories(sftp_root() / folder);
    own(sftp_root() / folder);
  }
  // Both folders hold a file of the same name with different text, so a delete sent to the wrong
  // folder would show.
  put_sftp_file("kept/a/x", "in a\n");
  put_sftp_file("kept/b/x", "in b\n");
  connect("s", (sftp_root() / "kept" / "a").string());
  remote().selection = {"x"};
  open_delete_prompt(remote(), selected_listing_entries(remote()));
  frame();
  EXPECT_EQ(texts().front(), "Delete x from the server? This cannot be undone.");

  // Browses away while the prompt is still open. The listing now shown has an x of its own, which
  // the answer must not touch.
  list_remote_folder(app_, (sftp_root() / "kept" / "b").string());
  ASSERT_TRUE(relisted([&] { return remote().current_folder.ends_with("/b"); }));
  confirm("Delete");
  EXPECT_FALSE(remote().delete_prompt);
  ASSERT_TRUE(pump_until(app_, [&] { return status() == "Deleted x"; })) << status();
  EXPECT_FALSE(fs::exists(sftp_root() / "kept" / "a" / "x"));
  EXPECT_EQ(read_text(sftp_root() / "kept" / "b" / "x"), "in b\n");
  // The deleted names do not stay selected, although another folder is shown by now.
  EXPECT_TRUE(remote().selection.empty());
}

TEST_F(RemotePrompts, RenameNewFolderAndDeleteOverFtpEachRefreshed) {
  const fs::path dir = ftp_folder("names");
  write_text(dir / "a.txt", "a\n");
  write_text(dir / "b.txt", "b\n");
  connect("f", "/names");

  // Onto a name in the listing: refused before anything is sent.
  open_rename_prompt(remote(), "a.txt");
  // The blanks around the typed name are cut off, so it is compared as b.txt and found in the
  // listing.
  remote().rename_prompt->new_name = " b.txt ";
  confirm("Rename");
  EXPECT_EQ(status(), "Not renamed: b.txt already exists");
  EXPECT_EQ(read_text(dir / "b.txt"), "b\n");

  struct Case {
    std::string typed, problem;
  };
  // Both prompts give the same messages. The refusal is set at once, so the status is read without
  // pumping.
  for (const Case& c : std::vector<Case>{{"", "Enter a name"},
                                         {"..", "The name cannot contain / or be . or .."},
                                         {"x/y", "The name cannot contain / or be . or .."}}) {
    open_rename_prompt(remote(), "a.txt");
    remote().rename_prompt->new_name = c.typed;
    confirm("Rename");
    EXPECT_EQ(status(), c.problem) << c.typed;
    open_new_folder_prompt(remote());
    remote().new_folder_prompt->name = c.typed;
    confirm("New Folder");
    EXPECT_EQ(status(), c.problem) << c.typed;
  }

  // Emptied first, so that any status found after the next answer must come from it.
  app_.status.reset();
  open_rename_prompt(remote(), "a.txt");
  remote().rename_prompt->new_name = "  a.txt";  // the same name: nothing at all
  confirm("Rename");
  EXPECT_FALSE(app_.status);

  open_rename_prompt(remote(), "a.txt");
  remote().rename_prompt->new_name = "c.txt";
  confirm("Rename");
  // Waits for the listing made after the rename, which shows that the panel refreshes without
  // being asked.
  ASSERT_TRUE(relisted([&] { return listed("c.txt"); })) << status();
  EXPECT_EQ(status(), "Renamed a.txt to c.txt");
  EXPECT_EQ(read_text(dir / "c.txt"), "a\n");
  EXPECT_FALSE(listed("a.txt"));

  open_new_folder_prompt(remote());
  frame();
  EXPECT_EQ(texts().front(), "Create a folder in /names");
  remote().new_folder_prompt->name = "made";
  confirm("New Folder");
  ASSERT_TRUE(relisted([&] { return listed("made"); })) << status();
  EXPECT_TRUE(fs::is_directory(dir / "made"));

  // One of the two is a folder, which brings up the second line about folders having to be empty.
  remote().selection = {"made", "c.txt"};
  open_delete_prompt(remote(), selected_listing_entries(remote()));
  frame();
  EXPECT_EQ(texts()[0], "Delete 2 items (c.txt, made) from the server? This cannot be undone.");
  EXPECT_EQ(texts()[1], "Folders must be empty.");
  confirm("Delete");
  // Both names must be gone from the new listing: one answer removes the file and the folder
  // alike.
  ASSERT_TRUE(relisted([&] { return !listed("made") && !listed("c.txt"); })) << status();
  EXPECT_FALSE(fs::exists(dir / "made"));
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
}

TEST_F(RemotePrompts, AnAnswerAfterTheConnectionChangedSendsNothing) {
  const fs::path dir = ftp_folder("moved");
  write_text(dir / "keep.txt", "keep\n");
  connect("f", "/moved");
  // Three prompts are opened on the first connection and left unanswered until another has taken
  // its place.
  open_rename_prompt(remote(), "keep.txt");
  remote().rename_prompt->new_name = "other.txt";
  remote().selection = {"keep.txt"};
  open_delete_prompt(remote(), selected_listing_entries(remote()));
  open_new_folder_prompt(remote());
  remote().new_folder_prompt->name = "new";
  // The folder is the same as before, so only the change of connection can make the answers void.
  connect("f", "/moved");  // a new Browser connection
  confirm("Rename");
  confirm("Delete");
  confirm("New Folder");
  // The prompts close on their answers even though nothing is sent.
  EXPECT_FALSE(remote().rename_prompt || remote().delete_prompt || remote().new_folder_prompt);
  // A full listing is fetched before the disk is looked at, which gives a wrongly sent request
  // time to show its effect.
  list_remote_folder(app_, "/moved");
  ASSERT_TRUE(relisted([] { return true; }));
  EXPECT_EQ(read_text(dir / "keep.txt"), "keep\n");
  EXPECT_FALSE(fs::exists(dir / "other.txt"));
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST_F(RemotePrompts, UploadOverExistingFilesAsksFirst) {
  const fs::path dir = ftp_folder("up");
  write_text(dir / "old.txt", "server\n");
  fs::create_directories(dir / "dir");
  TempDir local;
  write_text(local.path() / "old.txt", "local version\n");
  write_text(local.path() / "new.txt", "new\n");
  write_text(local.path() / "dir", "a file named as the server's folder\n");
  fs::create_directories(local.path() / "folder");
  connect("f", "/up");
  // The four stand for the four outcomes: a file that is on the server, one that is not, a file
  // whose name is a folder there, and a local folder. The last two are skipped.
  const std::vector<fs::path> chosen{local.path() / "old.txt", local.path() / "new.txt", local.path() / "dir",
                                     local.path() / "folder"};

  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, chosen);
  ASSERT_TRUE(remote().replace_prompt);
  // The prompt holds old.txt and also new.txt, which needs no question: the whole upload waits for
  // the answer.
  EXPECT_EQ(remote().replace_prompt->items.size(), 2u);
  // Two names were skipped, and the status keeps the later one. The message for dir is checked on
  // its own further down.
  EXPECT_EQ(status(), "Skipped folder: folders are not uploaded");
  EXPECT_TRUE(remote().transfers.empty());
  frame();
  EXPECT_EQ(texts().front(), "old.txt already exists in /up on the server. Replace it?");
  escape();
  EXPECT_FALSE(remote().replace_prompt);
  // Escape gives up the whole batch, so new.txt is not sent either.
  EXPECT_EQ(status(), "Nothing was uploaded");
  EXPECT_EQ(read_text(dir / "old.txt"), "server\n");
  EXPECT_FALSE(fs::exists(dir / "new.txt"));

  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, {local.path() / "dir"});
  EXPECT_EQ(status(), "Skipped dir: a folder of that name is on the server");
  EXPECT_FALSE(remote().replace_prompt);

  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, chosen);
  write_text(dir / "new.txt", "appeared meanwhile\n");  // not listed when asked: not replaced
  confirm("Replace Files");
  ASSERT_EQ(remote().transfers.size(), 2u);
  EXPECT_TRUE(remote().transfers_window_open);
  // Waits until no transfer is running, whatever its outcome, because one of the two is expected
  // to fail.
  ASSERT_TRUE(relisted([&] {
    return std::ranges::none_of(remote().transfers, [](const TransferRow& r) {
      return std::holds_alternative<TransferState::Running>(r.state.kind);
    });
  }));
  EXPECT_TRUE(app::testing::same_bytes(dir / "old.txt", local.path() / "old.txt"));
  EXPECT_EQ(read_text(dir / "new.txt"), "appeared meanwhile\n");
  EXPECT_TRUE(std::holds_alternative<TransferState::Done>(remote().transfers[0].state.kind));
  // The file that turned up after the question fails by itself; old.txt in the same batch still
  // goes through.
  const auto* failed = std::get_if<TransferState::Failed>(&remote().transfers[1].state.kind);
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->message.find("already exists on the server"), std::string::npos) << failed->message;

  // Without a name on the server nothing is asked.
  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, {local.path() / "old.txt"});
  EXPECT_TRUE(remote().replace_prompt);
  // Drops the question without an answer, so that the next check starts with no prompt open.
  remote().replace_prompt.reset();
  write_text(local.path() / "fresh.txt", "fresh\n");
  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, {local.path() / "fresh.txt"});
  EXPECT_FALSE(remote().replace_prompt);
  ASSERT_TRUE(relisted([&] { return listed("fresh.txt"); }));
  EXPECT_EQ(read_text(dir / "fresh.txt"), "fresh\n");

  // Replace confirmed, then cancelled at once: the old file stays whole.
  write_text(dir / "big.bin", "old big\n");
  // 8 << 20 is 8388608 bytes, against the few bytes of the file it would replace.
  write_text(local.path() / "big.bin", std::string(8 << 20, 'n'));
  // The file was written to disk directly, and the question depends on the listing, so the folder
  // has to be listed before the upload is asked for.
  list_remote_folder(app_, "/up");
  ASSERT_TRUE(relisted([&] { return listed("big.bin"); }));
  apply_remote_dialog_result(app_, app::RemotePick::UploadFiles, {local.path() / "big.bin"});
  confirm("Replace Files");
  ASSERT_EQ(remote().transfers.back().name, "Upload big.bin");
  // Nothing is pumped between the confirmation and this call. The transfer is named by its id,
  // which is that of the last row.
  cancel_transfer(remote(), remote().transfers.back().id);
  ASSERT_TRUE(pump_until(app_, [&] { return status() == "Upload big.bin: cancelled"; })) << status();
  // The new bytes must not have gone into the old file, not even in part.
  EXPECT_EQ(read_text(dir / "big.bin"), "old big\n");
}

TEST_F(RemotePrompts, DownloadToSkipsNamesUnsafeToCreateLocally) {
  const fs::path dir = ftp_folder("down");
  write_text(dir / "good.txt", std::string(70000, 'g'));
  connect("f", "/down");
  TempDir local;
  // The first two names would lead out of the chosen folder or into another one; only the third
  // may be created there.
  remote().pending_download_names = {"..", "a/b", "good.txt"};
  // No place was recorded for these names, and the download comes from the folder the panel is in,
  // /down.
  apply_remote_dialog_result(app_, app::RemotePick::DownloadTo, {local.path()});
  // The names are used up by the answer, so a later folder choice cannot download them again.
  EXPECT_TRUE(remote().pending_download_names.empty());
  ASSERT_EQ(remote().transfers.size(), 1u);
  EXPECT_EQ(remote().transfers[0].name, "Download good.txt");
  // Two names were skipped, and the status shows the last of them.
  EXPECT_EQ(status(), "Skipped a/b: the name is not safe to create locally");
  ASSERT_TRUE(pump_until(app_, [&] { return status() == "Download good.txt: done"; })) << status();
  EXPECT_TRUE(app::testing::same_bytes(local.path() / "good.txt", dir / "good.txt"));
  // Exactly one entry may be there: no skipped name and no leftover of the transfer.
  EXPECT_EQ(std::distance(fs::directory_iterator(local.path()), fs::directory_iterator()), 1);

  // Asked in /down, answered after browsing to /down/other: from /down still; after a new connection,
  // nothing.
  write_text(ftp_folder("down/other") / "good.txt", "other\n");
  remote().pending_download_names = {"good.txt"};
  // The place is a folder together with a connection. The folder decides where the file is read
  // from, the connection whether the answer still counts.
  remote().pending_download_place = PromptPlace{"/down", remote().browser_connection};
  list_remote_folder(app_, "/down/other");
  ASSERT_TRUE(relisted([&] { return remote().current_folder == "/down/other"; }));
  TempDir again;
  apply_remote_dialog_result(app_, app::RemotePick::DownloadTo, {again.path()});
  ASSERT_TRUE(pump_until(app_, [&] { return fs::exists(again.path() / "good.txt"); })) << status();
  // The two server files of this name differ, so equal bytes show that the one in /down was
  // fetched.
  EXPECT_TRUE(app::testing::same_bytes(again.path() / "good.txt", dir / "good.txt"));
  remote().pending_download_names = {"good.txt"};
  // Holds the connection of this moment. The connect that follows replaces it, so the recorded
  // place no longer matches, though the folder is the same.
  remote().pending_download_place = PromptPlace{"/down/other", remote().browser_connection};
  connect("f", "/down/other");
  TempDir none;
  apply_remote_dialog_result(app_, app::RemotePick::DownloadTo, {none.path()});
  // The two transfers are those of the earlier downloads; the last answer added none.
  EXPECT_EQ(remote().transfers.size(), 2u);
}

TEST_F(RemotePrompts, OneEscapeClosesEveryPromptAsCancelled) {
  const fs::path dir = ftp_folder("esc");
  write_text(dir / "e.txt", "e\n");
  connect("f", "/esc");
  remote().selection = {"e.txt"};
  open_delete_prompt(remote(), selected_listing_entries(remote()));
  open_rename_prompt(remote(), "e.txt");
  remote().rename_prompt->new_name = "f.txt";
  open_new_folder_prompt(remote());
  remote().new_folder_prompt->name = "g";
  // Filled by hand instead of through an upload: the local file, its path on the server, its name,
  // and whether it is there already.
  remote().replace_prompt = ReplacePrompt{{{dir / "e.txt", "/esc/e.txt", "e.txt", true}}, {"/esc", remote().browser_connection}};
  frame();
  std::vector<std::string> windows;  // floating windows: they take the keyboard from the text
  for (const auto& n : driver_.ui().access_nodes())
    if (n.role == "window") windows.push_back(n.label);
  EXPECT_EQ(windows, (std::vector<std::string>{"Delete", "Rename", "New Folder", "Replace Files"}));
  escape();
  EXPECT_FALSE(remote().delete_prompt || remote().rename_prompt || remote().new_folder_prompt || remote().replace_prompt);
  // A cancelled delete leaves the selection as it was, unlike a confirmed one.
  EXPECT_EQ(remote().selection, std::set<std::string>{"e.txt"});
  list_remote_folder(app_, "/esc");
  ASSERT_TRUE(relisted([] { return true; }));
  // The single entry is e.txt, so neither the rename nor the new folder was sent.
  EXPECT_EQ(remote().entries.size(), 1u);
  EXPECT_TRUE(remote().transfers.empty());
}

TEST_F(RemotePrompts, CommandsOpenThePanelTheWindowAndSaveToFtp) {
  // Both commands open the same account manager and differ in its console mode. It is reset after
  // each check, so the next one sees what its own command opened.
  EXPECT_EQ(run_remote_panel_command(app_, "view.toolbars-windows.ssh-telnet-account-manager"), true);
  ASSERT_TRUE(remote().account_manager);
  EXPECT_TRUE(remote().account_manager->console_mode);
  remote().account_manager.reset();
  EXPECT_EQ(run_remote_panel_command(app_, "file.ftp.account-manager"), true);
  ASSERT_TRUE(remote().account_manager);
  EXPECT_FALSE(remote().account_manager->console_mode);
  remote().account_manager.reset();
  EXPECT_EQ(run_remote_panel_command(app_, "file.ftp.open-from-ftp"), true);
  EXPECT_TRUE(remote().panel_open);
  // No account had been chosen, so the command takes the first one and starts to connect.
  EXPECT_EQ(remote().browser_account_id, "s");
  EXPECT_TRUE(remote().browser_connection);
  EXPECT_EQ(status(), "Double-click a remote file to open it");
  EXPECT_EQ(run_remote_panel_command(app_, "view.toolbars-windows.uploads-downloads"), true);
  EXPECT_TRUE(remote().transfers_window_open);

  // Without a tab there is nothing to send, and the command answers false.
  app_.tabs->clear();
  EXPECT_EQ(run_remote_panel_command(app_, "file.ftp.save-to-ftp"), false);
  TempDir local;
  write_text(local.path() / "send.txt", "to send\n");
  app::open_path_or_report(app_, (local.path() / "send.txt").string(), std::nullopt, true);
  EXPECT_EQ(run_remote_panel_command(app_, "file.ftp.save-to-ftp"), true);
  ASSERT_TRUE(remote().save_to_prompt);
  struct Case {
    std::optional<std::string> account;
    std::string path, error;
  };
  // A destination of blanks and slashes only has no file name and is refused like an empty one.
  for (const Case& c : std::vector<Case>{{std::nullopt, "/x.txt", "Choose an account"},
                                         {"gone", "/x.txt", "Choose an account"},
                                         {"f", " // ", "Enter the remote path including the file name"},
                                         {"f", "", "Enter the remote path including the file name"}}) {
    remote().save_to_prompt->account_id = c.account;
    remote().save_to_prompt->destination = c.path;
    confirm("Save to FTP");
    // A refused answer keeps the prompt open with its error, so the next case can fill in the same
    // prompt.
    ASSERT_TRUE(remote().save_to_prompt) << c.path;
    EXPECT_EQ(remote().save_to_prompt->error, c.error);
  }
  const fs::path dir = ftp_folder("saved");
  remote().session_passwords["f"] = "wonder";
  // The account is still "f" from the last case of the loop, so only the destination has to be
  // set.
  remote().save_to_prompt->destination = "/saved/sent.txt";
  confirm("Save to FTP");
  EXPECT_FALSE(remote().save_to_prompt);
  // The file can exist before its upload has ended, so the list of uploads must be empty too
  // before the text is compared.
  ASSERT_TRUE(pump_until(app_, [&] { return remote().uploading.empty() && fs::exists(dir / "sent.txt"); })) << status();
  EXPECT_EQ(read_text(dir / "sent.txt"), "to send\n");
}

TEST_F(RemotePrompts, TransfersWindowRowsCancelAndClearFinished) {
  // Setting the flag is enough to have the window drawn.
  remote().transfers_window_open = true;
  frame();
  EXPECT_EQ(texts(), std::vector<std::string>{"No transfers yet"});
  const auto row = [&](std::string name, TransferState state, bool known, std::uint64_t total, std::uint64_t done) {
    TransferRow r;
    r.name = std::move(name);
    r.state = std::move(state);
    r.total_known = known;
    r.total = total;
    r.done = done;
    r.cancel = std::make_shared<std::atomic<bool>>(false);
    // Ids count up from 1 in the order the rows are added, so "Upload a" has id 1 and 99 belongs
    // to none.
    r.id = remote().transfers.size() + 1;
    remote().transfers.push_back(std::move(r));
  };
  // 1572864 is 1.5 times 1048576, hence 1.5 MB, and 1024 bytes are 1.0 KB. Further down, 1023
  // bytes without a known total show as 1023 B alone.
  row("Upload a", TransferState{TransferState::Running{}}, true, 1572864, 1024);
  row("Download b", TransferState{TransferState::Done{}}, false, 0, 0);
  row("Save c", TransferState{TransferState::Failed{"Transfer \u2014 broken"}}, false, 0, 0);
  row("Upload d", TransferState{TransferState::Cancelled{}}, false, 0, 0);
  row("Download e", TransferState{TransferState::Running{}}, false, 0, 1023);
  frame();
  // The newest transfer is drawn first, so the texts run from the last row added back to the
  // first.
  EXPECT_EQ(texts(), (std::vector<std::string>{"1023 B", "Cancelled", "Transfer \u2014 broken", "Done", "1.0 KB / 1.5 MB"}));
  // Asking twice changes nothing further, and an unknown id is passed over.
  cancel_transfer(remote(), 1);
  cancel_transfer(remote(), 1);
  cancel_transfer(remote(), 99);
  EXPECT_TRUE(remote().transfers[0].cancel->load());
  // Cancelling only raises the flag shared with the transfer; the row counts as running until its
  // state is changed.
  EXPECT_TRUE(std::holds_alternative<TransferState::Running>(remote().transfers[0].state.kind));
  clear_finished_transfers(remote());
  // Done, failed and cancelled rows go. The row with its cancel flag raised stays, because its
  // state is still running.
  ASSERT_EQ(remote().transfers.size(), 2u);
  EXPECT_EQ(remote().transfers[0].name, "Upload a");
  EXPECT_EQ(remote().transfers[1].name, "Download e");
}

TEST_F(RemotePrompts, UnknownHostKeyAcceptedThenKeyPassphraseTyped) {
  // Without this file the server's key is unknown, which brings up the question before any login.
  fs::remove(settings_.path() / "known_hosts");
  app_.remote->account_file.accounts[0] = sftp_account("s", "locked");
  remote().browser_account_id = "s";
  connect_browser_account(app_);
  ASSERT_TRUE(pump_until(app_, [&] { return remote().host_key_prompt.has_value(); })) << status();
  const std::string fingerprint = remote().host_key_prompt->fingerprint;
  // A prompt that comes meanwhile waits for the host key's answer.
  remote().error_details = std::pair{std::string("Earlier"), std::string("Connect \u2014 refused")};
  frame();
  frame();
  const auto shown = texts();
  EXPECT_EQ(shown.front(), fmt::format("The authenticity of {}:{} cannot be established: this server is not in your known hosts.",
                                       sshd_->address(), sshd_->port()));
  EXPECT_EQ(shown[2], fingerprint);
  // The other message is already in the state and must not be drawn while the host key is asked
  // about.
  EXPECT_EQ(std::ranges::count(shown, "Connect \u2014 refused"), 0);
  confirm("Unknown Host Key");
  EXPECT_FALSE(remote().host_key_prompt);
  // Accepting the key lets the same connect attempt go on, up to the passphrase of the private
  // key.
  ASSERT_TRUE(pump_until(app_, [&] { return remote().password_prompt.has_value(); })) << status();
  EXPECT_TRUE(remote().password_prompt->passphrase);
  // The host key was learnt: ssh-keygen reads the same key from the settings' known_hosts.
  const std::string listed = output_of("ssh-keygen -lf " + app::testing::quoted(settings_.path() / "known_hosts"));
  const std::string served = output_of("ssh-keygen -lf " + app::testing::quoted(sshd_->folder() / "ssh_host_ed25519_key.pub"));
  ASSERT_FALSE(served.empty());
  // ssh-keygen prints the key length, the fingerprint, a comment and the type. The search starts
  // at 4, past the blank that follows a three-digit length such as 256, and so finds the blank
  // after the fingerprint. Length and fingerprint are compared and the comments, which may differ,
  // are left out.
  EXPECT_EQ(listed.substr(0, listed.find(' ', 4)), served.substr(0, served.find(' ', 4)));
  EXPECT_NE(listed.find(fingerprint), std::string::npos) << listed;

  // Removed so that the passphrase prompt is the one that Escape reaches.
  remote().error_details.reset();
  escape();  // cancelled: the panel says so
  EXPECT_EQ(remote().panel_error, "Cancelled");
  connect_browser_account(app_);
  // The cancelled attempt left no passphrase behind, so connecting asks for it again.
  ASSERT_TRUE(pump_until(app_, [&] { return remote().password_prompt.has_value(); })) << status();
  for (int i = 0; i < 3; ++i) frame();  // shown, then the field takes the focus by itself
  EXPECT_NE(ImGui::FindWindowByName("Key Passphrase"), nullptr);
  // Sent without a click: the text arrives only if the field has taken the focus.
  frame({brisa::ui::TextEvent{"open sesame"}});
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, true}});
  frame({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, false}});
  EXPECT_FALSE(remote().password_prompt);
  // Kept under the account's id, apart from the session passwords.
  EXPECT_EQ(remote().session_passphrases["s"], "open sesame");
  ASSERT_TRUE(pump_until(app_, [&] { return !remote().listing_pending && remote().browser_encryption; })) << status();
  EXPECT_FALSE(remote().panel_error);
}

TEST_F(RemotePrompts, PasswordFieldIsMaskedAndNeverCopied) {
  std::vector<std::string> written;
  // A driver of its own replaces the fixture's, because the hook that receives text written to the
  // system clipboard is given when the driver is made.
  brisa::ui::HeadlessDriver driver(1000, 700, brisa::ui::PlatformHooks{{}, [&](const std::string& t) { written.push_back(t); }});
  remote().browser_account_id = "f";
  connect_browser_account(app_);
  ASSERT_TRUE(pump_until(app_, [&] { return remote().password_prompt.has_value(); })) << status();
  const auto draw = [&](std::vector<brisa::ui::Event> events) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { show_remote_windows(app_, ui); });
  };
  // The prompt needs a few frames before its field has the focus and can take the typed text.
  for (int i = 0; i < 3; ++i) draw({});
  draw({brisa::ui::TextEvent{"wonder"}});
  const brisa::ui::Modifiers ctrl{.ctrl = true};
  // Ctrl+A selects the whole field, so that Copy and Cut would have something to take.
  draw({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::A, std::nullopt, true, false, ctrl}});
  draw({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::A, std::nullopt, false, false, ctrl}});
  draw({brisa::ui::CopyEvent{}});  // what the text-field menu's Copy and Cut send
  draw({brisa::ui::CutEvent{}});
  EXPECT_TRUE(written.empty());
  ASSERT_TRUE(remote().password_prompt);
  // Cut must not remove the text either, or the prompt would send an empty password.
  EXPECT_EQ(remote().password_prompt->typed, "wonder");
  bool masked = false;
  // Becomes true when a node's label contains the typed password, so false is the good result.
  for (const auto& n : driver.ui().access_nodes()) masked |= n.label.find("wonder") != std::string::npos;
  EXPECT_FALSE(masked);
  // The editor keeps a clipboard history of its own, which must not get the password either.
  EXPECT_EQ(app_.clipboards->history.size(), 0u);
  draw({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, true}});
  draw({brisa::ui::KeyEvent{brisa::ui::ToolkitKey::Enter, std::nullopt, false}});
  // Enter confirms the prompt, and the password used is the one typed, untouched by the copy and
  // cut before.
  EXPECT_EQ(remote().session_passwords["f"], "wonder");
  ASSERT_TRUE(pump_until(app_, [&] { return !remote().listing_pending && remote().browser_encryption; })) << status();
}

TEST(RemotePromptTexts, NamesTheFirstEight) {
  const auto names = [](int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(fmt::format("n{}", i));
    return out;
  };
  struct Case {
    int count;
    std::string replace, remove;
  };
  // Up to eight names are written out. With nine the count still says 9, but the ninth name is
  // replaced by an ellipsis.
  for (const Case& c : std::vector<Case>{
           {1, "n1 already exists in /f on the server. Replace it?", "n1"},
           {2, "2 files already exist in /f on the server (n1, n2). Replace them?", "2 items (n1, n2)"},
           {8, "8 files already exist in /f on the server (n1, n2, n3, n4, n5, n6, n7, n8). Replace them?",
            "8 items (n1, n2, n3, n4, n5, n6, n7, n8)"},
           {9, "9 files already exist in /f on the server (n1, n2, n3, n4, n5, n6, n7, n8, \u2026). Replace them?",
            "9 items (n1, n2, n3, n4, n5, n6, n7, n8, \u2026)"}}) {
    ReplacePrompt replace{{}, {"/f", 1}};
    DeletePrompt remove{{}, {"/f", 1}};
    for (const std::string& name : names(c.count)) {
      replace.items.push_back({name, "/f/" + name, name, true});
      remove.items.push_back({name, "/f/" + name, false});
    }
    // With a count of 1 the prompt then holds two items and still asks about a single file, since
    // only those on the server are counted.
    replace.items.push_back({"other", "/f/other", "other", false});  // not on the server: not named
    EXPECT_EQ(replace_question(replace), c.replace);
    EXPECT_EQ(delete_subject(remove), c.remove);
  }
}

TEST(RemotePanelSelection, NamesStillListedWithTheirFolderFlag) {
  RemoteUiState remote;
  std::vector<remote::RemoteEntry> entries(4);
  entries[0].name = "d";
  entries[0].kind = remote::EntryKind::Folder;
  entries[1].name = "f";
  entries[2].name = "l";
  entries[2].kind = remote::EntryKind::Symlink;
  // The slash at the end of the target marks the link as one to a folder. The target of m has
  // none, so m is reported as a file.
  entries[2].link_target = "/srv/l/";
  entries[3].name = "m";
  entries[3].kind = remote::EntryKind::Symlink;
  entries[3].link_target = "/srv/m";
  replace_remote_entries(remote, entries);
  using Entries = std::vector<std::pair<std::string, bool>>;
  struct Case {
    std::set<std::string> selection;
    Entries selected;
  };
  // A selected name that is not listed is left out without an error, and the folder flag is taken
  // from the entry.
  for (const Case& c : std::vector<Case>{{{}, {}},
                                         {{"gone"}, {}},
                                         {{"l", "gone", "d"}, {{"d", true}, {"l", true}}},
                                         {{"m", "f", "d"}, {{"d", true}, {"f", false}, {"m", false}}}}) {
    remote.selection = c.selection;
    EXPECT_EQ(selected_listing_entries(remote), c.selected);
  }
  // A new listing: the names are looked up in it, not in the one before.
  entries.erase(entries.begin());
  // The selection is still d, f and m from the last case. As d is no longer listed, only the other
  // two come back.
  replace_remote_entries(remote, entries);
  EXPECT_EQ(selected_listing_entries(remote), (Entries{{"f", false}, {"m", false}}));
}

TEST(RemotePanelRoom, KeepsRoomForFourTransfersAndEightRecentFiles) {
  struct Case {
    std::size_t transfers;
    bool expanded;
    std::size_t recent;
    float room;
  };
  // The numbers fit 30, plus 24 for each of up to four transfers, plus 20 for each of up to eight
  // recent files when expanded. One transfer and twelve files give 30 + 24 + 160 = 214. An
  // expanded but empty list still takes one line of 20, so four transfers give 146, while a
  // collapsed list adds nothing.
  for (const Case& c : std::vector<Case>{{0, false, 5, 30}, {6, false, 0, 126}, {4, true, 0, 146}, {1, true, 12, 214},
                                         {0, true, 3, 90}})
    EXPECT_EQ(listing_room(c.transfers, c.expanded, c.recent), c.room) << c.transfers << " " << c.recent;
}

}  // namespace
}  // namespace penwright::remote_ui
