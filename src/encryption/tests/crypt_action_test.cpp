// Tests of the window's action on real files: the checks in order, what a run writes, deletes and
// leaves alone, and the job that runs it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <fmt/format.h>

#include <thread>

#include "encryption/container.hpp"
#include "encryption/crypt_dialog.hpp"
#include "platform/fs.hpp"
#include "platform/testing/support.hpp"

namespace {

using namespace penwright::encryption;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

mode_t mode_of(const std::filesystem::path& path) { return platform::stat(path).value().permissions(); }

// A temporary folder with the requests made in it. Names are joined to the folder's path, so a
// test can compare list_dir with exactly the files it made itself.
struct Folder {
  TempDir dir;
  std::string path(std::string_view name) const { return (dir / name).string(); }
  CryptRequest request(std::string_view in, std::string_view out, bool decrypt = false) const {
    CryptRequest r;
    r.input = path(in);
    r.output = path(out);
    r.passphrase = r.again = "secret";
    r.decrypt = decrypt;
    return r;
  }
  // Checks and runs with a low count, as the window does with 600,000.
  CryptOutcome run(const CryptRequest& r) const {
    // A refused check becomes a failed outcome with the check's text, so callers compare one text
    // whether the request was refused before the run or failed during it.
    auto task = check_crypt_request(r);
    if (!task) return {false, task.error()};
    task->iterations = 1000;
    return run_crypt_task(*task);
  }
};

// The first row fails several checks at once and must give the passphrase text, which pins the
// order. The two decrypt rows leave the second passphrase empty and get past that check, since it
// is compared only for encrypting. The last row shows that an existing output is reported before a
// missing input.
TEST(CryptChecks, TheFirstFailingCheckGivesItsText) {
  Folder f;
  write_text(f.dir / "a.txt", "plain");
  write_text(f.dir / "taken", "x");
  // The symbolic and the hard link are other names of the same file. Comparing path text would
  // take them for different files, and writing the output through one of them would overwrite the
  // input.
  ASSERT_EQ(::symlink((f.dir / "a.txt").c_str(), (f.dir / "link").c_str()), 0);
  ASSERT_EQ(::link((f.dir / "a.txt").c_str(), (f.dir / "hard").c_str()), 0);
  const std::string a = f.path("a.txt");
  struct Case {
    std::string input, output, passphrase, again;
    bool decrypt, replace;
    std::string text;
  } cases[] = {
      {"", "", "", "", false, false, "Enter a passphrase"},
      {a, f.path("o"), "p", "q", false, false, "The two passphrases differ"},
      {"", "", "p", "p", false, false, "Choose different input and output files"},
      {" " + a + " ", a, "p", "p", false, true, "Choose different input and output files"},
      {a, f.path("./a.txt"), "p", "p", false, true, "Choose different input and output files"},
      {a, f.path("link"), "p", "p", false, true, "Choose different input and output files"},
      {a, f.path("hard"), "p", "", true, true, "Choose different input and output files"},
      {a, f.path("taken"), "p", "p", false, false, "The output file exists; tick Replace to overwrite it"},
      {f.path("missing"), f.path("taken"), "p", "", true, false, "The output file exists; tick Replace to overwrite it"},
  };
  for (const Case& c : cases) {
    // The fixed true asks for the input to be deleted, so the read after the loop also shows that
    // a refused request leaves its input alone.
    CryptRequest r{c.input, c.output, c.passphrase, c.again, c.decrypt, true, c.replace};
    auto task = check_crypt_request(r);
    // error() may be read only when there is no task, so this has to stop the test before the
    // comparison.
    ASSERT_FALSE(task) << c.input << " -> " << c.output;
    EXPECT_EQ(task.error(), c.text) << c.input << " -> " << c.output;
  }
  EXPECT_EQ(read_text(f.dir / "a.txt"), "plain");
}

TEST(CryptRun, EncryptsToA0600FileThatDecryptsBackAndDeletesTheInputWhenAsked) {
  Folder f;
  write_text(f.dir / "notes.txt", "my notes\n");
  // The input gets a mode other than 0600, so the mode check below cannot pass merely because the
  // input's mode was copied.
  ASSERT_EQ(::chmod((f.dir / "notes.txt").c_str(), 0644), 0);
  CryptRequest enc = f.request("notes.txt", "notes.txt.enc");
  enc.delete_input = true;
  const CryptOutcome sealed = f.run(enc);
  EXPECT_TRUE(sealed.succeeded) << sealed.text;
  EXPECT_EQ(sealed.text, "Encrypted to " + f.path("notes.txt.enc"));
  EXPECT_FALSE(platform::stat(f.dir / "notes.txt"));
  EXPECT_EQ(mode_of(f.dir / "notes.txt.enc"), 0600u);
  // The container adds 58 bytes to the 9 bytes of text, 67 in all.
  EXPECT_EQ(read_text(f.dir / "notes.txt.enc").size(), 9u + 58u);

  // The first run deleted notes.txt, so its name is free again and this request does not need the
  // replace option.
  const CryptOutcome opened = f.run(f.request("notes.txt.enc", "notes.txt", true));
  EXPECT_TRUE(opened.succeeded) << opened.text;
  EXPECT_EQ(opened.text, "Decrypted to " + f.path("notes.txt"));
  EXPECT_EQ(read_text(f.dir / "notes.txt"), "my notes\n");
  EXPECT_EQ(mode_of(f.dir / "notes.txt"), 0600u);
}

TEST(CryptRun, AWrongPassphraseOrACutFileWritesNothingAndKeepsAReplacedOutput) {
  Folder f;
  // Three whole pieces and 5 bytes more: the byte missing from cut.enc lies behind several pieces
  // that are intact, so the damage is at the very end of a long input.
  const std::string big(3 * stream_piece + 5, 'z');
  write_text(f.dir / "in.enc", encrypt_file_bytes(big, "secret", 1000).value());
  const std::string sealed = read_text(f.dir / "in.enc");
  write_text(f.dir / "cut.enc", sealed.substr(0, sealed.size() - 1));

  CryptRequest wrong = f.request("in.enc", "out", true);
  // Differs from the right passphrase only in the case of one letter.
  wrong.passphrase = "Secret";
  wrong.delete_input = true;
  EXPECT_EQ(f.run(wrong).text, "Wrong passphrase, or the file is damaged");
  EXPECT_EQ(list_dir(f.dir.path()).size(), 2u);  // no output, no temporary file, the input kept

  write_text(f.dir / "out", "earlier output");
  // Neither the 0600 of a new output nor a common default, so the last check can tell a kept mode
  // from a fresh one.
  ASSERT_EQ(::chmod((f.dir / "out").c_str(), 0640), 0);
  CryptRequest cut = f.request("cut.enc", "out", true);
  cut.replace_output = true;
  EXPECT_EQ(f.run(cut).text, "Wrong passphrase, or the file is damaged");
  EXPECT_EQ(read_text(f.dir / "out"), "earlier output");
  EXPECT_EQ(list_dir(f.dir.path()).size(), 3u);

  CryptRequest right = f.request("in.enc", "out", true);
  right.replace_output = true;
  EXPECT_TRUE(f.run(right).succeeded);
  EXPECT_EQ(read_text(f.dir / "out"), big);
  EXPECT_EQ(mode_of(f.dir / "out"), 0640u);  // a replaced file keeps its mode
}

// Every entry made or taken away in a folder while it is watched: creations, links, renames and
// removals. (Writes to a file without a name are reported too, as "#" and its inode number: there is
// no such entry.)
class FolderWatch {
 public:
  // Without IN_NONBLOCK the read in changes() would wait for more events once the queue is empty.
  // Only changes after construction are seen, so a test writes its own files first.
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
  }
  ~FolderWatch() { ::close(fd_); }
  // Reading takes the events out of the queue: a second call returns only what happened since the
  // first.
  std::vector<std::string> changes() const {
    std::vector<std::string> names;
    // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        // Events vary in length: a fixed header, then len bytes of name including its zero
        // padding. With a 16-byte header and len 16, the next event starts 32 bytes on.
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        // An event without a name has len 0 and no name bytes to read, so it is recorded as an
        // empty string and still counts as a change.
        names.emplace_back(event->len ? event->name : "");
        p += sizeof(inotify_event) + event->len;
      }
    return names;
  }

 private:
  int fd_;
};

TEST(CryptRun, ADamagedFileOrAWrongPassphraseNeverMakesAnEntryInTheFolder) {
  Folder f;
  const std::string sealed = encrypt_file_bytes(std::string(2 * stream_piece + 7, 'p'), "secret", 1000).value();
  // Returns a copy of the container with the lowest bit of one byte inverted, so each damaged case
  // differs from the good one in a single bit.
  const auto flipped = [&](std::size_t at) {
    std::string s = sealed;
    s[at] = static_cast<char>(s[at] ^ 1);
    return s;
  };
  write_text(f.dir / "out", "earlier output");
  struct Case {
    std::string name, container, passphrase;
  } cases[] = {
      {"last tag byte", flipped(sealed.size() - 1), "secret"},
      {"first tag byte", flipped(sealed.size() - tag_size), "secret"},
      {"ciphertext byte", flipped(header_size + stream_piece), "secret"},
      {"salt byte", flipped(14), "secret"},
      {"passphrase", sealed, "Secret"},
  };
  // Each case runs twice, once to a new name and once over the existing file. The input must
  // survive the first run although its deletion was asked for, or the second would give another
  // error.
  for (const Case& c : cases) {
    write_text(f.dir / "in.enc", c.container);
    for (const bool replace : {false, true}) {
      CryptRequest r = f.request("in.enc", replace ? "out" : "new", true);
      r.passphrase = c.passphrase;
      r.replace_output = replace;
      r.delete_input = true;
      // Made after in.enc is written, so that write is not counted, and anew for each run, so a
      // change is reported for the case that caused it.
      const FolderWatch watch(f.dir.path());
      EXPECT_EQ(f.run(r).text, "Wrong passphrase, or the file is damaged") << c.name;
      EXPECT_EQ(watch.changes(), std::vector<std::string>{}) << c.name << (replace ? ", replacing" : "");
    }
  }
  EXPECT_EQ(read_text(f.dir / "out"), "earlier output");
}

// The size of the file without a name that process `pid` holds in `folder`, once it has one.
std::optional<std::uintmax_t> unnamed_file_size(pid_t pid, const std::filesystem::path& folder) {
  // Linux shows an open file without a name as a link to "folder/#inode (deleted)" under
  // /proc/<pid>/fd. The size comes from stat on that link, which reaches the open file itself. A
  // descriptor closed between the listing and the read is passed over.
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
    const auto target = std::filesystem::read_symlink(fd.path(), error).native();
    if (!error && target.starts_with(folder.native() + "/#") && target.ends_with(" (deleted)")) {
      struct stat st {};
      if (::stat(fd.path().c_str(), &st) == 0) return static_cast<std::uintmax_t>(st.st_size);
    }
  }
  return std::nullopt;
}

// Killed partway through the plaintext, by the file size limit or by SIGKILL while it writes: the
// folder never shows a new name, and nothing is left.
TEST(CryptRun, AKilledDecryptLeavesNothingInTheFolderAtAnyTime) {
  Folder f;
  // Long enough for the parent to catch the decrypt while it is still writing.
  const std::string plain(64 * stream_piece, 'k');
  write_text(f.dir / "in.enc", encrypt_file_bytes(plain, "secret", 1000).value());
  const std::vector<std::string> before = list_dir(f.dir.path());
  for (const int signal : {SIGXFSZ, SIGKILL}) {
    const FolderWatch watch(f.dir.path());
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child has to end in _exit: falling out of this block would run the parent's half of the
    // test and its destructors in a second process.
    if (child == 0) {
      // Writing past the size limit of one piece raises SIGXFSZ, which ends the process by
      // default. That signal would also dump core, hence the zero core limit. Both are set in the
      // child so the parent keeps its own limits.
      const rlimit no_core{0, 0}, size{stream_piece, stream_piece};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (signal == SIGXFSZ) ::setrlimit(RLIMIT_FSIZE, &size);
      (void)f.run(f.request("in.enc", "plain.txt", true));
      ::_exit(0);
    }
    if (signal == SIGKILL) {
      std::optional<std::uintmax_t> written;
      // Waits until at least one piece has been written, so the kill lands in the middle of the
      // plaintext. The waitpid result 0 means the child still runs; without that check a decrypt
      // that had ended would keep this loop going for ever.
      while (!(written = unnamed_file_size(child, f.dir.path())) || *written < stream_piece) {
        ASSERT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the decrypt ended before it could be killed";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ASSERT_EQ(::kill(child, SIGKILL), 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that finished normally fails here, so the checks below count only when the intended
    // signal ended it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(watch.changes(), std::vector<std::string>{}) << strsignal(signal);
    EXPECT_EQ(list_dir(f.dir.path()), before);
  }
  // The same container decrypts when left to finish, so the empty folder above was due to the kill
  // and not to a bad input.
  EXPECT_TRUE(f.run(f.request("in.enc", "plain.txt", true)).succeeded);
  EXPECT_EQ(read_text(f.dir / "plain.txt"), plain);
}

TEST(CryptRun, ReportsAnUnreadableInputAndAnInputThatCannotBeDeleted) {
  Folder f;
  EXPECT_EQ(f.run(f.request("missing", "out")).text,
            f.path("missing") + ": No such file or directory (os error 2)");
  write_text(f.dir / "in", "text");
  EXPECT_EQ(f.run(f.request("in", "no/folder/out")).text,
            f.path("no/folder/out") + ": No such file or directory (os error 2)");
  ::mkdir((f.dir / "locked").c_str(), 0700);
  write_text(f.dir / "locked" / "in", "text");
  // Mode 0500 lets the input be opened and read but not removed, while the output goes to the
  // parent folder, which stays writable.
  ASSERT_EQ(::chmod((f.dir / "locked").c_str(), 0500), 0);
  CryptRequest r = f.request("locked/in", "out");
  r.delete_input = true;
  const CryptOutcome outcome = f.run(r);
  ::chmod((f.dir / "locked").c_str(), 0700);
  // Comes after the mode is restored, so a skipped test does not leave a locked folder behind.
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder";
  // The run counts as failed although the output is complete: its 4 bytes of text and the 58 added
  // are all there.
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_EQ(outcome.text, "Wrote " + f.path("out") + " but could not delete the input: Permission denied (os error 13)");
  EXPECT_EQ(read_text(f.dir / "out").size(), 4u + 58u);
}

TEST(CryptJob, RunsOnItsThreadAndADroppedJobStopsAndLeavesNoFile) {
  Folder f;
  write_text(f.dir / "in", std::string(64 * stream_piece, 'a'));
  bool repainted = false;
  {
    auto task = check_crypt_request(f.request("in", "out"));
    ASSERT_TRUE(task);
    // One iteration keeps the key derivation short, so the time goes into the 64 pieces.
    task->iterations = 1;
    // The job is dropped as soon as it has started. The folder is listed right after the block, so
    // the destructor must not return before the run has stopped and cleaned up.
    CryptJob job(std::move(*task), [] {});
  }
  EXPECT_EQ(list_dir(f.dir.path()).size(), 1u);  // stopped: neither output nor temporary file

  write_text(f.dir / "small", "text");
  CryptDialog dialog;
  dialog.request = f.request("small", "out");
  start_crypt(dialog, [&] { repainted = true; });
  ASSERT_TRUE(dialog.job);
  std::optional<std::string> status;
  // The result may come back as the status or be left in the dialog's message with the job gone;
  // the loop ends on either, and the comparison below takes whichever is set.
  while (dialog.job && !status) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    status = poll_crypt(dialog);
  }
  EXPECT_TRUE(repainted);
  EXPECT_EQ(status.value_or(dialog.message.value_or("")), "Encrypted to " + f.path("out"));
}

TEST(CryptDialogOpening, ProposesTheOutputFromTheDocumentPath) {
  // Decrypting strips a final ".enc", matched by case, and otherwise appends ".decrypted". For
  // ".enc" alone stripping would leave no name, so no output is proposed.
  struct Case {
    bool decrypt;
    std::optional<std::string> path;
    std::string input, output;
  } cases[] = {
      {false, "notes.txt", "notes.txt", "notes.txt.enc"},
      {true, "notes.txt.enc", "notes.txt.enc", "notes.txt"},
      {true, "notes.txt", "notes.txt", "notes.txt.decrypted"},
      {true, "NOTES.ENC", "NOTES.ENC", "NOTES.ENC.decrypted"},
      {true, ".enc", ".enc", ""},
      {false, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    auto dialog = open_crypt_dialog(c.decrypt, c.path);
    EXPECT_EQ(dialog->request.input, c.input);
    EXPECT_EQ(dialog->request.output, c.output);
    EXPECT_EQ(dialog->request.decrypt, c.decrypt);
    EXPECT_FALSE(dialog->request.delete_input || dialog->request.replace_output || dialog->message);
  }
}

}  // namespace
