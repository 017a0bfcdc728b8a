// Safe upload on the folder backend: call orders, the change check, a failure at every call, links
// followed, modes kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <penwright-remote/safe_upload.hpp>
#include <penwright-remote/testing/folder_backend.hpp>
#include <platform/testing/support.hpp>

namespace penwright::remote {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;
using testing::FolderBackend;
using testing::FolderBackendOptions;
using Calls = std::vector<std::string>;

// The backend's write_file call, with the mode the temporary had before any byte.
std::string write_call(const FolderBackend& backend) {
  // The log holds one line per call, "name path mode", and the first match is the upload of the
  // temporary. When nothing was written, the fallback text makes the caller's comparison fail with
  // a readable value.
  for (const auto& call : backend.calls())
    if (call.starts_with("write_file")) return call;
  return "no write_file";
}

// Every test gets a fresh folder that plays the server's root, so the server path "/a.txt" is
// root_ / "a.txt" on disk. Tests make a new FolderBackend for each save whose calls they check,
// because the call log belongs to the backend while the files stay in the folder.
class SafeUpload : public ::testing::Test {
protected:
  // The modes below are what the folder makes of them under the umask a server commonly has.
  void SetUp() override { old_umask_ = ::umask(022); }
  // The umask belongs to the whole process, so leaving 022 in place would change the modes of
  // files that later tests create.
  void TearDown() override { ::umask(old_umask_); }

  // The mode is set after the bytes because creation is cut by the umask and a chmod is not: 0666
  // would otherwise arrive as 0644. The name must be relative, since joining an absolute path
  // would drop root_.
  fs::path write(const std::string& name, std::string_view bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories((root_ / name).parent_path());
    const fs::path path = root_.write(name, bytes);
    fs::permissions(path, mode);
    return path;
  }
  // The target is stored as given and never checked, so a test can make dangling links and loops.
  void link(const std::string& name, const std::string& target) {
    fs::create_directories((root_ / name).parent_path());
    fs::create_symlink(target, root_ / name);
  }
  // Passes the fixture's progress_ and cancel_, so a test changes either one before calling.
  // Without a seen stamp the save has nothing to compare with the server's file.
  RemoteResult<SafeUploadResult> save(FolderBackend& backend, std::string_view path, std::string_view bytes,
                                      std::optional<RemoteStat> seen = std::nullopt) {
    return safe_upload(backend, path, bytes, seen, progress_, cancel_);
  }
  // Uses a backend of its own, so this look-up does not appear in the call log of the backend
  // under test.
  RemoteStat stat_of(const std::string& name) {
    FolderBackend backend(root_.path());
    return backend.stat(name).value();
  }
  // fs::status follows links, so for a link this is the mode of the file behind it.
  unsigned mode_of(const std::string& name) { return static_cast<unsigned>(fs::status(root_ / name).permissions()); }
  // Every name in the folder and below it, links as links.
  std::vector<std::string> tree() {
    // Directory iteration has no fixed order, hence the sort. Names starting with a dot are listed
    // too, so a forgotten temporary or backup makes a comparison fail.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
      names.push_back(entry.path().lexically_relative(root_.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir root_;
  CancelFlag cancel_{false};
  std::vector<TransferProgress> reported_;
  ProgressCallback progress_ = [this](const TransferProgress& p) { reported_.push_back(p); };

private:
  mode_t old_umask_ = 0;
};

TEST(SafeUploadNames, BesideTheTarget) {
  // The folder part stays and only the last name gets a dot in front and a suffix behind. The
  // root's slash is not doubled, and a bare name gains no folder.
  EXPECT_EQ(upload_temporary_path("/a.txt"), "/.a.txt.penwright-upload");
  EXPECT_EQ(upload_temporary_path("a.txt"), ".a.txt.penwright-upload");
  EXPECT_EQ(upload_temporary_path("/srv/x/a"), "/srv/x/.a.penwright-upload");
  EXPECT_EQ(upload_backup_path("/srv/x/a"), "/srv/x/.a.penwright-old");
  EXPECT_EQ(upload_backup_path("docs/a"), "docs/.a.penwright-old");
}

TEST_F(SafeUpload, CallOrders) {
  // A new file: one rename, no backup, rename_replaces not asked, even with a stamp seen.
  FolderBackend fresh(root_.path(), {.rename_replaces = false});
  auto saved = save(fresh, "/new.txt", "fresh", RemoteStat{1, std::nullopt});
  ASSERT_TRUE(saved) << format_remote_error(saved.error());
  // A file that does not exist yet has no mode to copy, so it is created with 0644 and there is no
  // set_mode call.
  EXPECT_EQ(fresh.calls(), (Calls{"file_facts /new.txt", "stat /new.txt", "write_file /.new.txt.penwright-upload 0644",
                                  "rename /.new.txt.penwright-upload /new.txt", "stat /new.txt"}));
  EXPECT_EQ(read_text(root_ / "new.txt"), "fresh");
  // The returned stamp describes the file under its final name, so a caller can pass it as the
  // seen stamp of the next save.
  EXPECT_EQ(saved->stat, stat_of("/new.txt"));
  EXPECT_TRUE(saved->mode_kept);

  write("docs/a.txt", "old");
  FolderBackend replacing(root_.path());
  ASSERT_TRUE(save(replacing, "/docs/a.txt", "new"));
  // The mode is set while the file still has its temporary name, so the target never shows up with
  // the wrong one. One rename is enough where a rename may replace an existing file.
  EXPECT_EQ(replacing.calls(),
            (Calls{"file_facts /docs/a.txt", "stat /docs/a.txt", "write_file /docs/.a.txt.penwright-upload 0644",
                   "set_mode /docs/.a.txt.penwright-upload 0644", "rename_replaces",
                   "rename /docs/.a.txt.penwright-upload /docs/a.txt", "stat /docs/a.txt"}));

  // A backup left by an earlier failed save is deleted before the new one is made.
  write("docs/.a.txt.penwright-old", "stale");
  // Without a replacing rename the old file has to step aside first. Between the two renames the
  // target's name is free and the backup holds the only copy of the old bytes, so the backup may
  // be deleted only after the second rename.
  FolderBackend moving(root_.path(), {.rename_replaces = false});
  ASSERT_TRUE(save(moving, "/docs/a.txt", "newer"));
  EXPECT_EQ(moving.calls(),
            (Calls{"file_facts /docs/a.txt", "stat /docs/a.txt", "write_file /docs/.a.txt.penwright-upload 0644",
                   "set_mode /docs/.a.txt.penwright-upload 0644", "rename_replaces", "delete_file /docs/.a.txt.penwright-old",
                   "rename /docs/a.txt /docs/.a.txt.penwright-old", "rename /docs/.a.txt.penwright-upload /docs/a.txt",
                   "delete_file /docs/.a.txt.penwright-old", "stat /docs/a.txt"}));
  EXPECT_EQ(read_text(root_ / "docs/a.txt"), "newer");
  EXPECT_EQ(tree(), (std::vector<std::string>{"docs", "docs/a.txt", "new.txt"}));

  // A path without "/" is relative to the current folder, and so are its side names.
  FolderBackend relative(root_.path());
  ASSERT_TRUE(relative.change_dir("/docs"));
  ASSERT_TRUE(save(relative, "a.txt", "relative"));
  EXPECT_EQ(write_call(relative), "write_file .a.txt.penwright-upload 0644");
  EXPECT_EQ(read_text(root_ / "docs/a.txt"), "relative");
}

TEST_F(SafeUpload, ChangedOnServer) {
  write("a.txt", "old!");
  const RemoteStat now = stat_of("/a.txt");
  const RemoteTime other_time = *now.modified + std::chrono::seconds(1);
  // "old!" has 4 bytes, so the first case has seen 5 against 4 now. A field missing from the seen
  // stamp is not compared. The order matters: a case that saves may give the file a new time, so
  // the one relying on now.modified has to be the first that writes.
  const std::pair<RemoteStat, bool> cases[] = {
      {{*now.size + 1, std::nullopt}, true},  // seen 100, now 101
      {{now.size, other_time}, true},         // equal sizes, other times
      {{std::nullopt, now.modified}, false},
      {{now.size, std::nullopt}, false},
      {{std::nullopt, std::nullopt}, false},  // nothing to compare: unchanged
  };
  for (const auto& [seen, changed] : cases) {
    FolderBackend backend(root_.path());
    const auto saved = save(backend, "/a.txt", "old!", seen);
    if (changed) {
      EXPECT_EQ(saved.error(), RemoteError(RemoteError::ChangedOnServer{"/a.txt"}));
      // The log ends after the two look-ups, which shows that the comparison comes before the
      // temporary is made.
      EXPECT_EQ(backend.calls(), (Calls{"file_facts /a.txt", "stat /a.txt"})) << "nothing written";
    } else {
      EXPECT_TRUE(saved);
    }
  }
}

TEST_F(SafeUpload, AFailureAtAnyCallLeavesTheTargetWholeAndNoTemporary) {
  for (const bool replaces : {true, false}) {
    // Each round lets call number n fail, so every step of the save gets its turn without a list
    // of steps here. The loop has no bound of its own and ends with the first round in which no
    // call failed.
    for (int n = 1;; ++n) {
      write("a.txt", "old");
      FolderBackend backend(root_.path(), {.rename_replaces = replaces, .fail_call = n});
      const auto saved = save(backend, "/a.txt", "new");
      // Calls made after the failure, such as the clean-up, are logged as well, so the failed one
      // need not be the last entry.
      const auto failed = std::find_if(backend.calls().begin(), backend.calls().end(),
                                       [](const std::string& c) { return c.ends_with(" (failed)"); });
      if (failed == backend.calls().end()) break;  // past the last call
      const std::string call = *failed;
      // Clean-up outcomes are ignored, and so is a mode the server will not set (the file shows it).
      const bool ignored = call.starts_with("delete_file /.a.txt.penwright-old") || call.starts_with("set_mode");
      if (ignored) {
        EXPECT_TRUE(saved) << call;
      } else {
        EXPECT_EQ(saved.error(), RemoteError(RemoteError::Protocol{"injected"})) << call;
      }
      // stat runs twice in a save. The second call of all comes before the write, while a later
      // one comes after the rename: if that one fails the save reports an error although the
      // target already holds the new bytes.
      const bool written = saved.has_value() || (call.starts_with("stat") && n > 2);
      EXPECT_EQ(read_text(root_ / "a.txt"), written ? "new" : "old") << call;
      EXPECT_FALSE(fs::exists(root_ / ".a.txt.penwright-upload")) << call;
      // The same delete is logged twice, first for a stale backup and later for the one just made.
      // n > 5 picks the later one, whose failure leaves the backup behind.
      const bool backup_kept = call == "delete_file /.a.txt.penwright-old (failed)" && n > 5;
      EXPECT_EQ(fs::exists(root_ / ".a.txt.penwright-old"), backup_kept) << call;
      // Keeps this round's backup from answering the next round's existence check. Removing a
      // missing file is no error.
      fs::remove(root_ / ".a.txt.penwright-old");
    }
  }
}

TEST_F(SafeUpload, CancelledWriteLeavesTheTarget) {
  write("a.txt", "old");
  const std::string big(100 * 1024, 'x');
  // Sets the flag from inside the transfer, after the first chunk. All 102400 bytes would take
  // four reports, so a single one shows that the write stopped there.
  progress_ = [this](const TransferProgress& p) {
    reported_.push_back(p);
    cancel_ = true;
  };
  FolderBackend backend(root_.path(), {.rename_replaces = false});
  EXPECT_EQ(save(backend, "/a.txt", big).error(), RemoteError(RemoteError::Cancelled{}));
  EXPECT_EQ(reported_, (std::vector<TransferProgress>{{32 * 1024, big.size()}}));
  EXPECT_EQ(read_text(root_ / "a.txt"), "old");
  // cancel_ is still set while the partial temporary is removed, so clean-up must not give way to
  // the flag.
  EXPECT_EQ(tree(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(SafeUpload, LinksStayAndTheirFileGetsTheBytes) {
  // The chain runs from dir/first over other/second to other/file. Each relative target counts
  // from the folder of the link that holds it, not from the folder of the first link.
  write("other/file", "old", fs::perms(0600));
  link("dir/first", "../other/second");
  link("other/second", "file");
  FolderBackend backend(root_.path(), {.rename_replaces = false});
  const auto saved = save(backend, "/dir/first", "new");
  ASSERT_TRUE(saved) << format_remote_error(saved.error());
  EXPECT_EQ(fs::read_symlink(root_ / "dir/first"), "../other/second");
  EXPECT_EQ(fs::read_symlink(root_ / "other/second"), "file");
  EXPECT_EQ(read_text(root_ / "other/file"), "new");
  EXPECT_EQ(mode_of("other/file"), 0600u);
  EXPECT_EQ(tree(), (std::vector<std::string>{"dir", "dir/first", "other", "other/file", "other/second"}));
  // The link's folder and its target are joined without being tidied, which leaves "/dir/.." in
  // the path. The temporary lies beside the real file, not beside the link.
  EXPECT_EQ(write_call(backend), "write_file /dir/../other/.file.penwright-upload 0600") << "0600 from the start";

  // An absolute target is a path on the server.
  link("abs", "/other/file");
  // On the local disk this link points outside root_, so the test reads the real file by its own
  // name and only reads the text of the link.
  FolderBackend absolute(root_.path());
  ASSERT_TRUE(save(absolute, "/abs", "absolute"));
  EXPECT_EQ(read_text(root_ / "other/file"), "absolute");
  EXPECT_EQ(fs::read_symlink(root_ / "abs"), "/other/file");
}

TEST_F(SafeUpload, LinksThatCannotBeFollowedWriteNothing) {
  link("loop-a", "loop-b");
  link("loop-b", "loop-a");
  link("dangling", "gone/file");
  write("end", "old");
  // Makes chain0 to chain40, each pointing to the next and the last to "end". Starting at chain0
  // passes 41 links, starting at chain1 passes 40.
  for (int i = 0; i < 41; ++i) link("chain" + std::to_string(i), i == 40 ? "end" : "chain" + std::to_string(i + 1));
  const auto before = tree();
  // Too many links are reported under the path the caller gave, a missing file under the path the
  // link led to.
  const std::pair<std::string, std::string> cases[] = {
      {"/loop-a", "Protocol error: /loop-a: too many levels of symbolic links"},
      {"/chain0", "Protocol error: /chain0: too many levels of symbolic links"},  // 41 links
      {"/dangling", "/gone/file was not found on the server"},
  };
  for (const auto& [path, text] : cases) {
    FolderBackend backend(root_.path());
    const auto saved = save(backend, path, "new");
    EXPECT_EQ(saved ? "saved" : format_remote_error(saved.error()), text);
  }
  // This backend does not tell where a link leads, so the save can only name the link itself.
  FolderBackend hidden(root_.path(), {.hide_link_targets = true});
  EXPECT_EQ(save(hidden, "/dangling", "new").error(),
            RemoteError(RemoteError::Protocol{"/dangling: the symbolic link cannot be followed"}));
  EXPECT_EQ(tree(), before);
  // Comes after the tree comparison because this save does write.
  FolderBackend forty(root_.path());
  ASSERT_TRUE(save(forty, "/chain1", "new")) << "40 links are followed";
  EXPECT_EQ(read_text(root_ / "end"), "new");
}

TEST_F(SafeUpload, ModesAreKept) {
  write("run.sh", "#!/bin/sh\n", fs::perms(0755));
  write("secret", "old", fs::perms(0600));
  write("shared", "old", fs::perms(0666));
  // The new bytes arrive in a new file, so the old mode has to be carried over. 0755 differs from
  // the 0644 of a new file in its execute bits, 0600 in being narrower.
  for (const auto& [name, mode] : {std::pair<std::string, unsigned>{"run.sh", 0755}, {"secret", 0600}}) {
    FolderBackend backend(root_.path(), {.rename_replaces = false});
    const auto saved = save(backend, "/" + name, "new");
    ASSERT_TRUE(saved) << format_remote_error(saved.error());
    EXPECT_TRUE(saved->mode_kept);
    EXPECT_EQ(mode_of(name), mode) << name;
  }
  // Where set_mode is refused, what the new file was created with decides: 0600 survives, but
  // 0666 cannot pass the umask.
  for (const auto& [name, kept] : {std::pair<std::string, bool>{"secret", true}, {"shared", false}}) {
    FolderBackend refusing(root_.path(), {.refuse_set_mode = true});
    const auto saved = save(refusing, "/" + name, "saved anyway");
    ASSERT_TRUE(saved) << format_remote_error(saved.error());
    EXPECT_EQ(saved->mode_kept, kept) << name;
    EXPECT_EQ(read_text(root_ / name), "saved anyway");
  }
  EXPECT_EQ(mode_of("shared"), 0644u);
  EXPECT_EQ(tree(), (std::vector<std::string>{"run.sh", "secret", "shared"}));
}

TEST_F(SafeUpload, EmptyUploadReportsOnce) {
  FolderBackend backend(root_.path());
  ASSERT_TRUE(save(backend, "/empty", ""));
  // With no chunk to send there is still one report, 0 of 0, so a progress display hears of the
  // upload.
  EXPECT_EQ(reported_, (std::vector<TransferProgress>{{0, 0}}));
  EXPECT_EQ(read_text(root_ / "empty"), "");
}

}  // namespace
}  // namespace penwright::remote
