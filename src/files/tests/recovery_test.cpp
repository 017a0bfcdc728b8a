// Recovery snapshots on real files: the record, file names, the writing pass, liveness of the writer
// checked against a real child process, restore and discard.
#include "files/recovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "doc/history.hpp"
#include "files/recovery_doc.hpp"

// Follows recovery snapshots from a document to disk and back. Records are serialised and parsed,
// files are named after the writer's pid, the document and the writer's start time, and those
// whose writer is gone are offered for restoring or discarding. A real `sleep` process plays the
// other writer, spawned with the environment declared here. The snapshot passes run on times
// counted from a fixed start, with RecoverySnapshots carrying the last pass and the revisions on
// disk from one pass to the next.
extern char** environ;

namespace penwright::files {
namespace {

using platform::ProcessIdentity;
using platform::testing::TempDir;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::write_text;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Chosen for what JSON has to escape: quotes in the path, CR, LF, a tab and the control char 0x01
// in the text, next to a non-ASCII letter that may stay as it is.
const Recovery sample{"/home/u/notes \"q\".txt", "line one\r\nzwei \u00e9\t\x01\n", "UTF-16LE", true, "\r\n", "rust"};

std::optional<std::string> recovery_json(const Recovery& record) {
  // The prefix shows that serialize_recovery appends to `out` and leaves what was there; its five
  // bytes are cut off at the end.
  std::string out = "kept:";
  if (!serialize_recovery(record, out)) {
    EXPECT_EQ(out, "kept:");  // nothing appended on failure
    return std::nullopt;
  }
  return out.substr(5);
}

TEST(RecoveryRecord, IsCompactJsonInKeyOrderThatPythonReadsBack) {
  const auto json = recovery_json(sample);
  ASSERT_TRUE(json);
  // The line breaks of the text are in the record as escapes, so the record itself is a single
  // line.
  EXPECT_EQ(json->find('\n'), std::string::npos);
  TempDir dir;
  write_text(dir / "r.json", *json);
  // Python re-serialises compactly in the order it read: equal bytes mean the same keys, order and escapes.
  const std::string command = "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                              "sys.stdout.write(json.dumps(d, ensure_ascii=False, separators=(\",\",\":\")))' " +
                              (dir / "r.json").string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string echoed;
  char buffer[256];
  // Read up to the end before pclose, which closes the pipe; its status of 0 then says that Python
  // could parse the file.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) echoed.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(echoed, *json);
  // A raw string: \" and \r\n are the escapes as they stand in the file, not the chars they mean.
  EXPECT_TRUE(json->starts_with(R"({"path":"/home/u/notes \"q\".txt","text":"line one\r\n)"));
  EXPECT_EQ(parse_recovery(*json), sample);

  Recovery unnamed = sample;
  // An untitled document has no path; the key is still written, with null.
  unnamed.path.reset();
  EXPECT_TRUE(recovery_json(unnamed)->starts_with(R"({"path":null,)"));
  Recovery raw_path = sample;
  raw_path.path = "/tmp/\xff.txt";  // not UTF-8: cannot be written
  EXPECT_FALSE(recovery_json(raw_path));
  std::string out;
  EXPECT_EQ(serialize_recovery(raw_path, out).error(), "path contains invalid UTF-8 characters");
}

TEST(RecoveryRecord, ReadingRequiresEveryKeyButPath) {
  // The last four keys with the closing brace, so each case spells out just the beginning.
  const std::string tail = R"("encoding":"UTF-8","bom":false,"eol":"\n","language":"text"})";
  EXPECT_EQ(parse_recovery(R"({"text":"a",)" + tail)->path, std::nullopt);
  EXPECT_EQ(parse_recovery(R"({"path":null,"text":"a",)" + tail)->path, std::nullopt);
  // In turn: a path that is a number, no text, a bom that is a string, an array with too few
  // elements, and an object that breaks off.
  for (const std::string& bad : {R"({"path":5,"text":"a",)" + tail, "{" + tail,
                                 std::string(R"({"text":"a","encoding":"UTF-8","bom":"no","eol":"\n","language":"text"})"),
                                 std::string(R"(["text"])"), std::string(R"({"text":"a",)")}) {
    EXPECT_FALSE(parse_recovery(bad)) << bad;
  }
  // The reader's own messages with their positions, and the array form of exactly six.
  const struct {
    // The column is where the reader stopped: {"path":null} has 13 chars and is refused at its
    // closing brace. Of several missing keys the first in record order is named, `bom` before
    // `eol` and `language`.
    std::string text, error;
  } refused[] = {
      {R"({"path":null})", "missing field `text` at line 1 column 13"},
      {R"({"text":"a","encoding":"e"})", "missing field `bom` at line 1 column 27"},
      {R"(["/p","a","e",true,"\n"])", "invalid length 5, expected struct Recovery with 6 elements at line 1 column 24"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{\"text\":\"\xe9\"}", "stream did not contain valid UTF-8"},
  };
  for (const auto& [text, error] : refused) EXPECT_EQ(parse_recovery(text).error(), error) << text;
  // In the array form the position stands for the key: path, text, encoding, bom, eol, language.
  const auto array = parse_recovery(R"([null,"a","UTF-8",false,"\n","text"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->text, "a");
}

TEST(RecoveryFileNames, CarryTheWritersPidAndStart) {
  EXPECT_EQ(recovery_file_name({123, 987654}, 10), "123-10-987654.json");
  struct Case {
    const char* name;
    // No value means that the name is not a snapshot's. The pid has to fit 32 bits: 4294967295 is
    // taken, one more is refused. A leading plus sign is accepted, and so is a bare number without
    // the extension.
    std::optional<RecoveryFileWriter> writer;
  };
  const Case cases[] = {
      {"123-10-987654.json", RecoveryFileWriter{123, 987654}},
      {"123-10.json", RecoveryFileWriter{123, std::nullopt}},  // written before names had a start
      {"+7-1.json", RecoveryFileWriter{7, std::nullopt}},
      {"42", RecoveryFileWriter{42, std::nullopt}},
      {"4294967295-1-2.json", RecoveryFileWriter{4294967295u, 2}},
      {"4294967296-1.json", std::nullopt},
      {"notes.json", std::nullopt},
      {"abc-1.json", std::nullopt},
      {"-1.json", std::nullopt},
      {"+-1.json", std::nullopt},
      {"12a-1.json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(recovery_file_writer(c.name), c.writer) << c.name;
}

// The older name without a start time. It cannot tell the writer from a later process with the
// same pid, so such a file is held back while any process has that pid.
std::string fmt_legacy(std::uint32_t pid, std::uint64_t document_id) {
  return std::to_string(pid) + "-" + std::to_string(document_id) + ".json";
}

// A real process for the liveness cases; killed and reaped when the test ends.
class Child {
 public:
  Child() {
    // posix_spawnp takes pointers to writable chars, which string literals are not.
    char arg0[] = "sleep", arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  ~Child() {
    // Killing comes first, or reap() would wait for the sleep to run out. After an earlier reap()
    // both calls do nothing.
    kill();
    reap();
  }
  ProcessIdentity identity() const {
    const auto pid = static_cast<std::uint32_t>(pid_);
    // 0 stands for a start time that could not be read; the test using it checks for that.
    return {pid, platform::process_start_time(pid).value_or(0)};
  }
  void kill() {
    // The check matters: once reap() has set pid_ to -1, ::kill(-1, SIGKILL) would go to every
    // process this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  void reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Waits until the killed child has ended (it stays as a zombie until reaped).
  void wait_ended() const {
    siginfo_t info{};
    // WNOWAIT leaves the ended child waitable, so it remains a zombie and the later reap() still
    // finds it.
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_ = -1;
};

class RecoveryFolderTest : public ::testing::Test {
 protected:
  // Lies below the temporary settings folder and does not exist until put() or a pass creates it.
  fs::path folder() const { return recovery_folder(settings_.path()); }
  void put(const std::string& name, const Recovery& record = sample) {
    fs::create_directories(folder());
    // The result is dereferenced unchecked, so `record` must be one that can be written, with a
    // path in valid UTF-8.
    write_text(folder() / name, *recovery_json(record));
  }
  std::vector<std::string> offered(const ProcessIdentity& self = platform::this_process()) const {
    std::vector<std::string> names;
    for (const RecoveryFile& f : read_recovery_files(folder(), self)) names.push_back(f.path.filename().string());
    return names;
  }

  TempDir settings_;
};

TEST_F(RecoveryFolderTest, OnlyFilesOfWritersThatAreGoneAreOffered) {
  Child child;
  const ProcessIdentity running = child.identity();
  // With a start of 0 the subtraction below would wrap around to a huge number.
  ASSERT_NE(running.start, 0u);
  const ProcessIdentity self = platform::this_process();
  // The same pid with another start time is another process, one that must have ended for the pid
  // to be given out again.
  const ProcessIdentity earlier_run_with_our_pid{self.pid, self.start - 1};
  const ProcessIdentity earlier_run_with_childs_pid{running.pid, running.start - 1};

  put(recovery_file_name(self, 1));
  put(recovery_file_name(earlier_run_with_our_pid, 9));
  put(recovery_file_name(earlier_run_with_our_pid, 10));
  put(recovery_file_name(running, 2));
  put(recovery_file_name(earlier_run_with_childs_pid, 3));
  put(fmt_legacy(running.pid, 4));
  put("notes.json");
  put("abc-1.json");
  // Linux gives out no pid as high as 2^31, so this writer counts as gone, and the file is left
  // out for its broken content alone.
  write_text(folder() / recovery_file_name({1u << 31, 1}, 5), "{broken");

  // While the child runs: its files (with its start, or in the old form) are not offered, nor ours.
  const std::string ours_9 = recovery_file_name(earlier_run_with_our_pid, 9);
  const std::string ours_10 = recovery_file_name(earlier_run_with_our_pid, 10);
  const std::string childs_3 = recovery_file_name(earlier_run_with_childs_pid, 3);
  std::vector<std::string> expected{ours_10, ours_9, childs_3};
  // Files are offered in the order of their names as text, where document 10 comes before document
  // 9.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offered(self), expected);

  // Ended but not reaped yet: it can write no more, so its files are offered already.
  child.kill();
  // The signal takes effect at some later moment; without this wait the child could still count as
  // running.
  child.wait_ended();
  expected.push_back(recovery_file_name(running, 2));
  expected.push_back(fmt_legacy(running.pid, 4));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offered(self), expected);
  // With the zombie gone too, the pid belongs to no process, and the answer stays the same.
  child.reap();
  EXPECT_EQ(offered(self), expected);
}

// A pipe or /dev/zero under a snapshot's name is neither waited on nor read; it is named and left.
TEST_F(RecoveryFolderTest, APipeOrADeviceIsPassedOverAndNamed) {
  const ProcessIdentity gone{1u << 31, 1};
  put(recovery_file_name(gone, 1));
  ASSERT_EQ(::mkfifo((folder() / recovery_file_name(gone, 2)).c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder() / recovery_file_name(gone, 3));
  std::vector<std::string> passed_over;
  // The third argument is optional and collects a line for each file that was passed over.
  const auto found = read_recovery_files(folder(), platform::this_process(), &passed_over);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path.filename(), recovery_file_name(gone, 1));
  std::sort(passed_over.begin(), passed_over.end());  // in the folder's order
  EXPECT_EQ(passed_over, (std::vector<std::string>{
                             (folder() / recovery_file_name(gone, 2)).string() + ": not a regular file",
                             (folder() / recovery_file_name(gone, 3)).string() + ": not a regular file"}));
  EXPECT_TRUE(fs::is_fifo(folder() / recovery_file_name(gone, 2)));
}

TEST_F(RecoveryFolderTest, RestoreDeletesAFileOnlyOnceItsTextIsBack) {
  // Our own pid with a start time that is not ours, so the files count as left by another process.
  const ProcessIdentity gone{platform::this_process().pid, platform::this_process().start + 1};
  Recovery opens = sample, refused = sample;
  opens.text = "comes back";
  refused.text = "large file prompt";
  put(recovery_file_name(gone, 1), opens);
  put(recovery_file_name(gone, 2), refused);
  write_text(folder() / recovery_file_name(gone, 3), "not json");

  std::vector<std::string> seen;
  // The callback answers whether the text was taken over: true deletes the file, false keeps it
  // for another time.
  const auto count = restore_recovery(settings_.path(), true, [&](const Recovery& r) {
    seen.push_back(r.text);
    return r.text == "comes back";
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(count->restored, 1u);
  // Counts the refused document; the file that is not JSON was not offered and appears in neither
  // number.
  EXPECT_EQ(count->kept, 1u);
  EXPECT_THAT(seen, ElementsAre("comes back", "large file prompt"));
  EXPECT_THAT(list_dir(folder()), ElementsAre(recovery_file_name(gone, 2), recovery_file_name(gone, 3)));
  EXPECT_EQ(restored_status(count->restored), "Restored 1 unsaved document(s); they are marked modified until you save");

  // Discarding deletes what is offered; a file that cannot be read was never offered and stays.
  const auto discarded = restore_recovery(settings_.path(), false, [](const Recovery&) -> bool { std::abort(); });
  EXPECT_EQ(discarded->restored, 0u);
  EXPECT_THAT(list_dir(folder()), ElementsAre(recovery_file_name(gone, 3)));
  // Without a settings folder there is nowhere to look, and the call reports an error instead of a
  // count of zero.
  EXPECT_FALSE(restore_recovery(std::nullopt, true, [](const Recovery&) { return true; }));
}

class SnapshotPassTest : public RecoveryFolderTest {
 protected:
  SnapshotDocument document(std::uint64_t id, std::uint64_t revision, bool eligible, std::string text) {
    // The record is made by a function so that a pass can skip the work for documents it does not
    // write; builds_ counts how often it was made.
    return SnapshotDocument{id, revision, eligible, [this, text] {
                              ++builds_;
                              Recovery r = sample;
                              r.text = text;
                              return r;
                            }};
  }
  void pass(std::chrono::seconds at, std::vector<SnapshotDocument> docs, std::uint32_t secs = 30) {
    // `at` is the time since t0_, given by hand, so no test has to wait for an interval.
    write_recovery_snapshots(state_, settings_.path(), secs, t0_ + at, docs, self_);
  }
  std::string file_text(std::uint64_t id) const {
    const auto r = parse_recovery(read_text(folder() / recovery_file_name(self_, id)));
    return r ? r->text : "<none>";
  }

  ProcessIdentity self_ = platform::this_process();
  // Has to stand before state_, whose initialiser reads it: members are initialised in the order
  // they are declared.
  std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
  RecoverySnapshots state_{t0_};
  int builds_ = 0;
};

TEST_F(SnapshotPassTest, WritesOnTheIntervalAndOnlyWhatChanged) {
  pass(29s, {document(5, 1, true, "draft")});
  EXPECT_FALSE(fs::exists(folder()));  // the first pass comes one interval after start

  pass(30s, {document(5, 1, true, "draft"), document(6, 1, false, "saved")});
  EXPECT_THAT(list_dir(folder()), ElementsAre(recovery_file_name(self_, 5)));
  EXPECT_EQ(file_text(5), "draft");
  // One for document 5; document 6 is not eligible, so its text was not even built.
  EXPECT_EQ(builds_, 1);

  // 15 seconds after the pass at 30.
  pass(45s, {document(5, 2, true, "later")});  // not yet due
  pass(60s, {document(5, 1, true, "draft")});  // due, but the revision is the one on disk
  EXPECT_EQ(builds_, 1);
  // 30 seconds after the pass at 60, which counts as a pass although it wrote nothing.
  pass(90s, {document(5, 2, true, "draft 2")});
  EXPECT_EQ(file_text(5), "draft 2");

  // A clock reading before the last pass counts as no time passed.
  pass(10s, {document(5, 3, true, "draft 3")});
  EXPECT_EQ(file_text(5), "draft 2");
  // Interval 0 turns the passes off.
  pass(500s, {document(5, 3, true, "draft 3")}, 0);
  EXPECT_EQ(file_text(5), "draft 2");
}

TEST_F(SnapshotPassTest, FilesGoWhenTheDocumentIsSavedOrClosedAndAtExit) {
  pass(30s, {document(1, 1, true, "a"), document(2, 1, true, "b"), document(3, 1, true, "c")});
  EXPECT_EQ(list_dir(folder()).size(), 3u);
  // Differs from our own file for document 1 in the start time alone, so deleting by pid and
  // document would hit it.
  put(recovery_file_name({self_.pid, self_.start + 1}, 1));  // an earlier run's: never touched

  pass(60s, {document(1, 2, false, "a saved"), document(3, 1, true, "c")});  // 1 saved, 2 closed
  EXPECT_THAT(list_dir(folder()), ElementsAre(recovery_file_name({self_.pid, self_.start + 1}, 1),
                                              recovery_file_name(self_, 3)));
  // Maps a document to the revision on disk. The entries of 1 and 2 go with their files, or a
  // later pass could take a deleted snapshot for an existing one.
  EXPECT_THAT(state_.written, ElementsAre(std::pair<const std::uint64_t, std::uint64_t>(3, 1)));

  // Removes this process's remaining file for document 3 and forgets it; the other run's file
  // stays.
  delete_recovery_files(state_, settings_.path(), self_);
  EXPECT_THAT(list_dir(folder()), ElementsAre(recovery_file_name({self_.pid, self_.start + 1}, 1)));
  EXPECT_THAT(state_.written, IsEmpty());
}

// The unsaved text is the user's alone, whatever the umask lets other files be.
TEST_F(SnapshotPassTest, SnapshotsAre0600InAFolderOf0700AlsoWhereAnEarlierRunLeftThemOpen) {
  // With this mask files would by default come out as 0644 and folders as 0755, so the stricter
  // modes must have been asked for. The mask belongs to the whole process and is put back at the
  // end.
  const mode_t umask_before = ::umask(022);
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits.
    return st.st_mode & 07777;
  };
  pass(30s, {document(1, 1, true, "a")});
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(folder() / recovery_file_name(self_, 1)), 0600u);

  // An earlier version made both readable by everyone: the folder closes at the next write, and a
  // snapshot rewritten over an open file is 0600 again.
  EXPECT_EQ(::chmod(folder().c_str(), 0755), 0);
  EXPECT_EQ(::chmod((folder() / recovery_file_name(self_, 1)).c_str(), 0644), 0);
  pass(60s, {document(1, 1, true, "a")});  // nothing to write: nothing is touched
  EXPECT_EQ(mode(folder()), 0755u);
  // The new revision brings a write, and with it both modes are set right again.
  pass(90s, {document(1, 2, true, "a 2")});
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(folder() / recovery_file_name(self_, 1)), 0600u);
  EXPECT_EQ(file_text(1), "a 2");
  ::umask(umask_before);
}

TEST_F(SnapshotPassTest, AFailedWriteIsTriedAgainAndNoFolderMeansNothingOnDisk) {
  // A plain file under the folder's name makes it impossible to create the folder.
  write_text(folder(), "a file where the folder should be");
  pass(30s, {document(1, 1, true, "a")});
  // The revision must not be noted after a failure, or the next pass would take revision 1 as
  // written and skip it.
  EXPECT_THAT(state_.written, IsEmpty());
  fs::remove(folder());
  pass(60s, {document(1, 1, true, "a")});
  EXPECT_EQ(file_text(1), "a");

  RecoverySnapshots memory_only{t0_};
  write_recovery_snapshots(memory_only, std::nullopt, 30, t0_ + 30s, std::vector{document(1, 1, true, "a")}, self_);
  EXPECT_THAT(memory_only.written, IsEmpty());
  // The pass still counts as done, so the next one is an interval away even with nowhere to write.
  EXPECT_EQ(memory_only.last_pass, t0_ + 30s);
}

TEST(RecoveryDocument, ASnapshotComesBackAsOneUndoableStepThatStaysModified) {
  doc::Document source(doc::LineEnding::Crlf, "UTF-16LE");
  // Setting the text after the document was made leaves it modified, which the eligibility check
  // below depends on.
  doc::set_text(source, "unsaved work\r\n", {});
  source.language = "python";
  source.bom = true;
  source.path = "/srv/gone.py";
  ASSERT_TRUE(snapshot_eligible(source, false));
  EXPECT_FALSE(snapshot_eligible(source, true));
  // Goes through JSON and back, as a snapshot on disk would, so fields lost on the way would show
  // here.
  const Recovery record = *parse_recovery(*recovery_json(recovery_from_document(source)));

  // Into the file's own tab: undo gives back the file's content.
  doc::Document opened = doc::Document::from_text("on disk\n", doc::LineEnding::Lf, "UTF-8");
  opened.path = "/srv/gone.py";
  // Just loaded and not modified, so there is nothing to keep.
  EXPECT_FALSE(snapshot_eligible(opened, false));
  apply_recovery(opened, record);
  EXPECT_EQ(opened.text.slice_bytes(0, opened.text.len_bytes()), "unsaved work\r\n");
  EXPECT_EQ(opened.encoding, "UTF-16LE");
  EXPECT_TRUE(opened.bom);
  EXPECT_EQ(opened.language, "python");
  EXPECT_EQ(opened.line_ending, doc::LineEnding::Crlf);
  // The recovered text is not in the file yet, so the document must not pass for saved.
  EXPECT_TRUE(doc::is_modified(opened));
  // A single undo has to bring back the whole former content, not a part of it.
  ASSERT_TRUE(doc::undo(opened));
  EXPECT_EQ(opened.text.slice_bytes(0, opened.text.len_bytes()), "on disk\n");

  // Into a new untitled document: bound to the path; unknown names fall back.
  Recovery odd = record;
  // None of the three values is known; each is replaced by a usable one and the text is still
  // restored.
  odd.encoding = "no-such-encoding";
  odd.language = "cobol";
  odd.eol = "?";
  doc::Document untitled(doc::LineEnding::Lf, "UTF-8");
  apply_recovery(untitled, odd);
  // This document had no path of its own and takes the record's, so a later save knows its file.
  EXPECT_EQ(untitled.path, fs::path("/srv/gone.py"));
  EXPECT_EQ(untitled.encoding, "UTF-8");
  EXPECT_EQ(untitled.language, "text");
  EXPECT_EQ(untitled.line_ending, doc::LineEnding::Lf);
  EXPECT_TRUE(doc::is_modified(untitled));
}

}  // namespace
}  // namespace penwright::files
