// The SFTP backend on the pipes of OpenSSH's sftp-server in a test folder, checked against Python's
// os.lstat, os.stat and os.readlink; and against a scripted peer for what sftp-server never does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include <penwright-remote/safe_upload.hpp>
#include <penwright-remote/sftp.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "penwright_remote_sftp_tests_paths.hpp"

namespace penwright::remote {

// gtest looks PrintTo up by the argument's namespace and does not see into an unnamed one, so this
// has to stand out here for a failed EXPECT_EQ to print the error's text.
void PrintTo(const RemoteError& error, std::ostream* out) { *out << format_remote_error(error); }

namespace {

using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// Shared by the tests that do not cancel; being const, it cannot be set by one of them for the
// next.
const CancelFlag not_cancelled{false};

// Arguments reach the code as sys.argv[1] onwards, so paths need no quoting inside it. A failed
// run is recorded against the test, which then goes on with an empty string.
std::string python(const std::string& code, const std::vector<std::string>& args = {}) {
  std::vector<std::string> all{"-c", code};
  all.insert(all.end(), args.begin(), args.end());
  auto out = testing::run_program("/usr/bin/python3", all);
  EXPECT_TRUE(out) << out.error();
  return out.value_or("");
}

// A backend on a child speaking SFTP on its standard streams.
struct Peer {
  // Declared first because members are built in this order: `started` is made from the child's
  // descriptors.
  platform::Child child;
  std::unique_ptr<RemoteBackend> backend;
  // Keeps the error when the session could not be started. After a success its pointer has been
  // moved into `backend`, so tests check `backend` and read only the error from here.
  RemoteResult<std::unique_ptr<RemoteBackend>> started;

  // The child's output is what the backend reads, its input what the backend writes. Standard
  // error gets a pipe only on request: a pipe that nobody empties would fill up and block the
  // child.
  Peer(const std::string& program, std::vector<std::string> args, bool log = false)
      : child(*platform::start_child({.program = program, .args = std::move(args), .input = platform::ChildStream::pipe,
                                      .output = platform::ChildStream::pipe,
                                      .error = log ? platform::ChildStream::pipe : platform::ChildStream::null_device})),
        started(sftp_on_descriptors(child.output_fd(), child.input_fd())) {
    if (started) backend = std::move(*started);
  }
  // What the child has written to its standard error so far.
  std::string log() const {
    std::string text;
    char buffer[4096];
    // Stops at end of file or at a failed read, so with the child still running it relies on a
    // descriptor that does not block. What has been read is gone from the pipe: a second call
    // returns only later output.
    for (ssize_t n; (n = ::read(child.error_fd(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  ~Peer() {
    // The backend goes first, while its descriptors are still open. Closing the input then gives
    // the child an end of file, the signal ends one that ignores it, and the wait reaps it.
    backend.reset();
    child.close_input();
    child.signal_group(SIGTERM);
    (void)child.wait();
  }
};

class SftpServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(root());
    // -d makes the test folder the starting folder, so relative names in the tests resolve there.
    // -e with -l INFO sends the log of opened files to standard error, which the final `true` puts
    // on a pipe for log().
    peer_ = std::make_unique<Peer>("/usr/lib/openssh/sftp-server",
                                    std::vector<std::string>{"-e", "-l", "INFO", "-d", root().string()}, true);
    // A fatal failure in SetUp keeps gtest from running the test body, so backend() never
    // dereferences a null pointer.
    ASSERT_TRUE(peer_->backend) << format_remote_error(peer_->started.error());
  }
  std::filesystem::path root() const { return dir_.path() / "root"; }
  RemoteBackend& backend() { return *peer_->backend; }

  // Declared before the peer and so destroyed after it: the server has ended before its folder
  // goes.
  TempDir dir_;
  std::unique_ptr<Peer> peer_;
};

TEST_F(SftpServerTest, ListingMatchesLstat) {
  // One entry of each sort. The link's own size is 1 and its target's 5, so following the link
  // would show; `b` gets different access and modification times, so mixing them up would too. The
  // times are set last, because writing would change them.
  python(R"(import os, socket, sys
r = sys.argv[1]
open(os.path.join(r, 'b'), 'w').write('12345')
open(os.path.join(r, 'B'), 'w').write('')
os.mkdir(os.path.join(r, 'a'))
os.symlink('b', os.path.join(r, 'a.txt'))
os.mkfifo(os.path.join(r, 'fifo'))
socket.socket(socket.AF_UNIX).bind(os.path.join(r, 'sock'))
os.chmod(os.path.join(r, 'b'), 0o640)
os.utime(os.path.join(r, 'b'), (1000000000, 1234567890)))",
         {root().string()});
  // Gives one line for each entry, such as "b File 5 1234567890 rw-r-----"; the slice drops the
  // type letter of filemode. Sorting by bytes puts B before a, and list_dir has to return the same
  // order.
  const std::string expected = python(R"(import os, stat, sys
r = sys.argv[1]
for n in sorted(os.listdir(r), key=lambda n: n.encode()):
  s = os.lstat(os.path.join(r, n))
  k = 'Folder' if stat.S_ISDIR(s.st_mode) else 'Symlink' if stat.S_ISLNK(s.st_mode) else 'File' if stat.S_ISREG(s.st_mode) else 'Other'
  size = '-' if k == 'Folder' else str(s.st_size)
  print(n, k, size, int(s.st_mtime), stat.filemode(s.st_mode)[1:]))",
                                      {root().string()});
  auto entries = backend().list_dir("");
  ASSERT_TRUE(entries) << format_remote_error(entries.error());
  std::string got;
  // Indexed by the number of the EntryKind, so the names must stay in the order of that enum.
  constexpr const char* kinds[] = {"File", "Folder", "Symlink", "Other"};
  for (const RemoteEntry& e : *entries) {
    // A listing leaves the target unset even for the link a.txt; file_facts is the call that fills
    // it in.
    EXPECT_FALSE(e.link_target);
    got += fmt::format("{} {} {} {} {}\n", e.name, kinds[static_cast<int>(e.kind)],
                       e.size ? std::to_string(*e.size) : "-", e.modified->time_since_epoch().count(),
                       e.permissions.value_or("?"));
  }
  EXPECT_EQ(got, expected);
}

TEST_F(SftpServerTest, TransfersKeepEveryByteAndReportProgress) {
  // The sizes sit around the 32768-byte chunk: nothing, one byte, one short of a chunk, exactly
  // one, two and a part, and 153 chunks.
  for (const std::size_t size : {0u, 1u, 32767u, 32768u, 70000u, 5000000u}) {
    std::string bytes(size, '\0');
    // Any 2048 bytes in a row hold every byte value, so a conversion of line ends or a stop at a
    // zero byte would show. Byte 1, for example, is 7919 >> 3 = 989, stored as 221.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    const std::string name = fmt::format("f{}", size);
    std::vector<TransferProgress> up;
    auto put = backend().write_file(name, bytes, [&](const TransferProgress& p) { up.push_back(p); }, not_cancelled);
    ASSERT_TRUE(put) << format_remote_error(put.error());
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of data.
    EXPECT_TRUE(read_text(root() / name) == bytes) << size;
    EXPECT_EQ(up.back(), (TransferProgress{size, size}));
    std::vector<TransferProgress> down;
    auto got = backend().read_file(name, [&](const TransferProgress& p) { down.push_back(p); }, not_cancelled);
    ASSERT_TRUE(got) << format_remote_error(got.error());
    EXPECT_TRUE(*got == bytes) << size;
    // The two directions differ for an empty file: a write still reports once, with 0 of 0, while
    // a read makes no call.
    if (size == 0) {
      EXPECT_TRUE(down.empty());
      EXPECT_EQ(up, (std::vector<TransferProgress>{{0, 0}}));
    }
    if (size == 70000) {
      // 70000 is 32768 + 32768 + 4464, and each call carries the running total, not the size of
      // its chunk.
      const std::vector<TransferProgress> steps{{32768, 70000}, {65536, 70000}, {70000, 70000}};
      EXPECT_EQ(down, steps);
      EXPECT_EQ(up, steps);
    }
  }
}

TEST_F(SftpServerTest, CancelBeforeAndAfterTheFirstChunk) {
  const std::string bytes(70000, 'x');
  write_text(root() / "big", bytes);
  CancelFlag cancel{true};
  EXPECT_EQ(backend().read_file("big", {}, cancel), std::unexpected(RemoteError::Cancelled{}));
  EXPECT_EQ(backend().write_file("up", bytes, {}, cancel), std::unexpected(RemoteError::Cancelled{}));
  // A write cancelled from the start has sent none of its bytes, and the file reads as empty.
  EXPECT_EQ(read_text(root() / "up"), "");
  cancel = false;
  // Sets the flag from inside the first progress call, so the transfer has to notice it between
  // chunks. The upload therefore leaves exactly one chunk, 32768 bytes, behind.
  auto stop = [&](const TransferProgress&) { cancel = true; };
  EXPECT_EQ(backend().read_file("big", stop, cancel), std::unexpected(RemoteError::Cancelled{}));
  cancel = false;
  EXPECT_EQ(backend().write_file("up", bytes, stop, cancel), std::unexpected(RemoteError::Cancelled{}));
  EXPECT_EQ(read_text(root() / "up").size(), 32768u);
  // The session is still in step after the dropped answers.
  cancel = false;
  EXPECT_EQ(backend().read_file("big", {}, cancel), bytes);
}

TEST_F(SftpServerTest, FailuresAndFolders) {
  write_text(root() / "a", "1");
  write_text(root() / "b", "2");
  std::filesystem::create_directory(root() / "sub");
  std::filesystem::create_directory_symlink("sub", root() / "to-sub");
  const std::string r = root().string();
  auto moved = backend().rename("a", "b");
  ASSERT_FALSE(moved);
  // sftp-server's message repeats the status text: said once.
  EXPECT_EQ(moved, std::unexpected(RemoteError::Protocol{r + "/a: Failure"}));
  // A bare Failure is told by what is there: the name is taken, the folder holds entries.
  EXPECT_EQ(backend().make_dir("sub"), std::unexpected(RemoteError::Protocol{r + "/sub: already exists"}));
  // A file in the way gives the same answer as a folder in the way.
  EXPECT_EQ(backend().make_dir("a"), std::unexpected(RemoteError::Protocol{r + "/a: already exists"}));
  write_text(root() / "sub" / "inner", "3");
  EXPECT_EQ(backend().remove_dir("sub"), std::unexpected(RemoteError::Protocol{r + "/sub: the folder is not empty"}));
  std::filesystem::remove(root() / "sub" / "inner");
  EXPECT_EQ(backend().stat("missing"), std::unexpected(RemoteError::NotFound{r + "/missing"}));
  EXPECT_EQ(backend().read_file("missing", {}, not_cancelled), std::unexpected(RemoteError::NotFound{r + "/missing"}));
  EXPECT_EQ(backend().write_file("no/such", "x", {}, not_cancelled), std::unexpected(RemoteError::NotFound{r + "/no/such"}));
  EXPECT_EQ(backend().change_dir("a"), std::unexpected(RemoteError::Protocol{r + "/a is not a folder"}));
  EXPECT_EQ(backend().current_dir(), r);
  ASSERT_TRUE(backend().change_dir("to-sub"));
  // The folder is reported by its real path, not by the link's name. Comparing with `r` therefore
  // needs a test folder whose own path has no links in it.
  EXPECT_EQ(backend().current_dir(), r + "/sub");
  ASSERT_TRUE(backend().change_dir(".."));
  EXPECT_EQ(backend().current_dir(), r);
  // Each of these four steps needs the one before: the folder takes the file, and can be removed
  // only once the file is deleted.
  EXPECT_TRUE(backend().make_dir("new"));
  EXPECT_TRUE(backend().rename("a", "new/a"));
  EXPECT_TRUE(backend().delete_file("new/a"));
  EXPECT_TRUE(backend().remove_dir("new"));
  EXPECT_FALSE(std::filesystem::exists(root() / "new"));
  // The modification time cannot be known beforehand, so it is taken from a second stat; what is
  // checked is the size, the one byte written to b.
  EXPECT_EQ(backend().stat("b"), (RemoteStat{1, backend().stat("b")->modified}));
}

TEST_F(SftpServerTest, FileFactsAndModesMatchPython) {
  write_text(root() / "f", "x");
  std::filesystem::create_directory(root() / "d");
  // One relative and one absolute target: both must come back as stored, not resolved against the
  // link's folder.
  std::filesystem::create_symlink("../f", root() / "d" / "rel");
  std::filesystem::create_symlink(root() / "f", root() / "abs");
  for (const char* link : {"d/rel", "abs"}) {
    auto facts = backend().file_facts(link);
    ASSERT_TRUE(facts) << format_remote_error(facts.error());
    EXPECT_EQ(facts->kind, EntryKind::Symlink);
    EXPECT_EQ(facts->link_target, python("import os, sys; print(os.readlink(sys.argv[1]), end='')",
                                         {(root() / link).string()}));
  }
  ASSERT_TRUE(backend().set_mode("f", 0640));
  EXPECT_EQ(python("import os, sys; print(oct(os.stat(sys.argv[1]).st_mode), end='')", {(root() / "f").string()}),
            "0o100640");
  // Only the permission bits are given, without the 0o100000 that marks a regular file in Python's
  // st_mode above.
  EXPECT_EQ(backend().file_facts("f"), (FileFacts{EntryKind::File, 0640, std::nullopt}));
  EXPECT_EQ(backend().file_facts("none"), std::unexpected(RemoteError::NotFound{root().string() + "/none"}));
  // A new file takes its mode at creation, less the server's umask; a save's temporary too.
  ASSERT_TRUE(backend().write_file("new", "x", {}, not_cancelled, 0600));
  ASSERT_TRUE(safe_upload(backend(), "f", "saved", std::nullopt, {}, not_cancelled));
  // The finished file cannot tell a mode given at creation from one set afterwards, so the
  // server's log is the witness. The 0640 expected there is the mode that set_mode gave f.
  const std::string log = peer_->log();
  EXPECT_NE(log.find(fmt::format("open \"{}/.f.penwright-upload\" flags WRITE,CREATE,TRUNCATE mode 0640", root().string())),
            std::string::npos) << log;
  EXPECT_EQ(read_text(root() / "f"), "saved");
  // The usual umasks take nothing from the owner, so 0600 comes through unchanged.
  EXPECT_EQ(std::filesystem::status(root() / "new").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace penwright::remote

namespace penwright::remote {
namespace {

// Each call starts a process of its own, so no scenario inherits the session state of another.
std::unique_ptr<Peer> scripted(const std::string& scenario) {
  return std::make_unique<Peer>("/usr/bin/python3", std::vector<std::string>{PENWRIGHT_REMOTE_SFTP_PEER, scenario});
}

std::string peer_data(std::size_t size) {
  std::string data(size, '\0');
  // 251 is prime, so pieces cut at powers of two begin with different bytes: offset 16384 holds 69
  // and offset 32768 holds 138. Pieces in the wrong order cannot pass for the right ones.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i % 251);
  return data;
}

TEST(SftpScriptedPeer, ReadsFollowTheLimitsAndShortAnswers) {
  struct Case {
    const char* scenario;
    std::size_t size;
    // Zero means that neither the size nor the number of the pieces is checked.
    std::size_t step;  // of the progress calls
  };
  for (const Case& c : {Case{"limits16k", 100000, 16384}, Case{"short", 100000, 0}, Case{"bigstat", 10, 0},
                        Case{"reversed", 100000, 32768}}) {
    auto peer = scripted(c.scenario);
    ASSERT_TRUE(peer->backend) << c.scenario;
    std::vector<std::uint64_t> done;
    auto got = peer->backend->read_file("/data", [&](const TransferProgress& p) { done.push_back(p.done); }, not_cancelled);
    ASSERT_TRUE(got) << c.scenario << ": " << format_remote_error(got.error());
    EXPECT_TRUE(*got == peer_data(c.size)) << c.scenario << " " << got->size();
    if (c.step != 0) {
      // Leaves out the last call, which carries the rest: with steps of 16384 the sixth reports
      // 98304 and the seventh 100000. Writing i + 1 < size also keeps an empty list from wrapping
      // around.
      for (std::size_t i = 0; i + 1 < done.size(); ++i) EXPECT_EQ(done[i], (i + 1) * c.step);
    }
    // Handed out as it comes: the pieces in file order, however the answers came.
    auto streamed = scripted(c.scenario);
    ASSERT_TRUE(streamed->backend) << c.scenario;
    std::string pieces;
    std::size_t count = 0;
    auto read = streamed->backend->read_file_to("/data", {}, not_cancelled, [&](std::string_view piece) {
      pieces += piece;
      ++count;
    });
    ASSERT_TRUE(read) << c.scenario << ": " << format_remote_error(read.error());
    EXPECT_TRUE(pieces == peer_data(c.size)) << c.scenario << " " << pieces.size();
    if (c.step != 0) {
      // Division rounded up: 100000 bytes make 7 pieces of at most 16384, or 4 of at most 32768.
      EXPECT_EQ(count, (c.size + c.step - 1) / c.step) << c.scenario;
    }
  }
}

TEST(SftpScriptedPeer, HostileNamesAndLengthsAreRefused) {
  auto lister = scripted("normal");
  ASSERT_TRUE(lister->backend);
  auto entries = lister->backend->list_dir("/");
  ASSERT_TRUE(entries) << format_remote_error(entries.error());
  // The listing as a whole succeeds, and a single entry comes through.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().name, "ok");

  auto huge = std::make_unique<Peer>("/usr/bin/python3", std::vector<std::string>{PENWRIGHT_REMOTE_SFTP_PEER, "huge"});
  // The failure comes while the session is being set up, so there is no backend and the error is
  // read from `started`.
  ASSERT_FALSE(huge->backend);
  EXPECT_EQ(huge->started.error(), RemoteError::Protocol{".: Limit exceeded: packet too long"});
}

TEST(SftpScriptedPeer, SilenceTimesOutAfterTenSeconds) {
  auto silent = scripted("silent");
  auto silent_read = scripted("silent-read");
  // Checked before the thread starts: a fatal assertion returns from the test, and destroying a
  // thread that has not been joined ends the whole program.
  ASSERT_TRUE(silent->backend);
  ASSERT_TRUE(silent_read->backend);
  // Both waits at once, so that the test lasts ten seconds, not twenty.
  std::thread stat([&] {
    EXPECT_EQ(silent->backend->stat("/data"), std::unexpected(RemoteError::ConnectionLost{"the server stopped answering"}));
  });
  EXPECT_EQ(silent_read->backend->read_file("/data", {}, not_cancelled),
            std::unexpected(RemoteError::ConnectionLost{"the server stopped answering"}));
  // The thread uses `silent` by reference, so it must be done before the peers are destroyed.
  stat.join();
}

}  // namespace
}  // namespace penwright::remote
