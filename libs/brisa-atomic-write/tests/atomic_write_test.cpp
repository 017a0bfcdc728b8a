// Tests of the atomic writer on real files: naming, links, permissions, messages, exclusive creation.
#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "brisa-atomic-write/write_batch.hpp"
#include "platform/testing/support.hpp"

namespace {

namespace aw = brisa::atomic_write;
namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;
using platform::testing::write_text;

// The counter value the next temporary name will carry.
std::uint64_t next_counter() {
  // Uses up one counter value to learn the next: in `.x.<pid>-7.brisa_tmp` the digits after the
  // last dash give 7, stoull stops at the dot, and 8 is returned. Any temporary name made between
  // this call and the check makes the prediction wrong.
  std::string name = aw::temp_file_name("x");
  auto dash = name.rfind('-');
  return std::stoull(name.substr(dash + 1)) + 1;
}

// A failed stat makes value() throw, which fails the test instead of comparing a made-up mode.
mode_t mode_of(const fs::path& path) { return platform::stat(path).value().permissions(); }

// A chain of `count` links link0 -> link1 -> ... -> target, alternating relative and absolute targets.
fs::path make_chain(const TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    // With a count of 3, link0 points to `link1`, link1 to `<dir>/link2` and link2 to `target`.
    // The target itself is not created, so the chain dangles until something is written through
    // it.
    fs::path next = i + 1 == count ? fs::path("target") : fs::path(fmt::format("link{}", i + 1));
    if (i % 2) next = dir.path() / next;
    EXPECT_EQ(::symlink(next.c_str(), (dir / fmt::format("link{}", i)).c_str()), 0);
  }
  return dir / "link0";
}

TEST(TempFileName, NamesCarryTheProcessAndAProcessWideCounter) {
  // Both expected names rest on this one reading, so the two calls below must come directly after
  // it and in this order.
  const std::uint64_t n = next_counter();
  EXPECT_EQ(aw::temp_file_name("notes.txt"), fmt::format(".notes.txt.{}-{}.brisa_tmp", ::getpid(), n));
  EXPECT_EQ(aw::temp_file_name("notes.txt"), fmt::format(".notes.txt.{}-{}.brisa_tmp", ::getpid(), n + 1));
}

// Names are cut by two limits, 64 characters and a number of bytes, and the cut must not split a
// character. The cases reach the limits separately: ASCII and three-byte characters stop at 64
// characters, four-byte ones stop earlier because of their bytes.
TEST(TempFileName, LongNamesKeep64CharactersAndFitTheNameLimit) {
  std::string emoji;  // 4 bytes each
  for (int i = 0; i < 70; ++i) emoji += "\xF0\x9F\x98\x80";
  std::string cjk;  // 3 bytes each
  for (int i = 0; i < 70; ++i) cjk += "\xE6\xBC\xA2";
  struct Case {
    std::string name;
    std::string kept;
  } cases[] = {
      {std::string(100, 'a'), std::string(64, 'a')},
      {std::string(64, 'a'), std::string(64, 'a')},
      {cjk, cjk.substr(0, 64 * 3)},      // 192 bytes: within the byte limit
      {emoji, emoji.substr(0, 53 * 4)},  // 64 characters are 256 bytes: cut at 215, back to a boundary
      {"ab\xFF", "ab\xFF"},
  };
  for (const auto& c : cases) {
    std::string name = aw::temp_file_name(c.name);
    // Position 0 holds the leading dot. Comparing one byte more than the kept text, which must be
    // the next dot, shows that nothing beyond it was kept.
    EXPECT_EQ(name.substr(1, c.kept.size() + 1), c.kept + ".") << c.name;
    EXPECT_LE(name.size(), 255u);
  }

  // A name at the limit is saved, its temporary sibling fitting beside it.
  TempDir dir;
  // 63 characters of 4 bytes and "txt" make 252 + 3 = 255 bytes, the longest file name common
  // Linux file systems take. A temporary name that carried this name whole would be too long to
  // create.
  const std::string longest = emoji.substr(0, 63 * 4) + "txt";
  ASSERT_EQ(longest.size(), 255u);
  auto written = aw::atomic_write(dir / longest, "x");
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(read_text(dir / longest), "x");
}

TEST(SplitTargetPath, FolderAndNameText) {
  auto parts = aw::split_target_path("a/b/notes.txt");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->folder, "a/b");
  EXPECT_EQ(parts->name, "notes.txt");
  // A bare name gets "." as its folder, not an empty path, so the folder can be opened and used
  // like any other.
  EXPECT_EQ(aw::split_target_path("notes.txt")->folder, ".");
  // The literal is split because `\xFF` would otherwise take the `a` as another hex digit. The
  // lone FF and the cut-off sequence E6 BC become one U+FFFD each.
  EXPECT_EQ(aw::split_target_path("/x/\xFF"
                                  "a\xE6\xBC")
                ->name,
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
  // None of these ends in a name a file could be saved under: the last part is empty, `..` or `.`.
  for (const char* bad : {"/", "a/", "a/..", "."}) {
    auto error = aw::split_target_path(bad);
    ASSERT_FALSE(error) << bad;
    EXPECT_EQ(error.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(error.error().text, fmt::format("{}: not a file path", bad));
  }
}

TEST(ResolveTargetPath, FollowsUpTo39LinksAndRefusesTheFortieth) {
  {
    TempDir dir;
    // The links are link0 to link38, so the 39th leads to the target; one link more, as in the
    // block below, is refused.
    fs::path link = make_chain(dir, 39);
    EXPECT_EQ(aw::resolve_target_path(link).value(), dir / "target");
    ASSERT_TRUE(aw::atomic_write(link, "through"));
    EXPECT_EQ(read_text(dir / "target"), "through");
    // The rename must land on the resolved target. Renaming over the path as given would turn the
    // link into a plain file.
    EXPECT_TRUE(fs::is_symlink(link));
  }
  {
    TempDir dir;
    fs::path link = make_chain(dir, 40);
    // Resolving and writing must report the same error, so the writer is held to the same limit
    // and wording as the resolver.
    for (auto result : {aw::resolve_target_path(link).error(), aw::atomic_write(link, "x").error()}) {
      EXPECT_EQ(result.kind, ErrorKind::InvalidInput);
      EXPECT_EQ(result.text, fmt::format("cannot save {}: too many levels of symbolic links", link.string()));
    }
    EXPECT_FALSE(fs::exists(dir / "target"));
  }
}

TEST(ResolveTargetPath, RelativeTargetsAreTakenFromTheLinksFolder) {
  TempDir dir;
  fs::create_directories(dir / "a/b");
  ASSERT_EQ(::symlink("../real.txt", (dir / "a/b/link").c_str()), 0);
  // The link's text is joined to the link's own folder and `..` stays in the result. Dropping
  // `b/..` as text would give another file if `b` were itself a link.
  EXPECT_EQ(aw::resolve_target_path(dir / "a/b/link").value(), dir / "a/b/../real.txt");
  EXPECT_EQ(aw::resolve_target_path(dir / "missing").value(), dir / "missing");
  // A dangling link is written through: its target is created.
  ASSERT_TRUE(aw::atomic_write(dir / "a/b/link", "new"));
  EXPECT_EQ(read_text(dir / "a/real.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "a/b/link"));
}

TEST(AtomicWrite, ReplacesTheContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(aw::atomic_write(dir / "a.txt", "first"));
  EXPECT_EQ(read_text(dir / "a.txt"), "first");
  // The sizes go from small to large to empty, so content left over from an earlier write would
  // show in the comparison.
  ASSERT_TRUE(aw::atomic_write(dir / "a.txt", std::string(100000, 'z')));
  EXPECT_EQ(read_text(dir / "a.txt"), std::string(100000, 'z'));
  ASSERT_TRUE(aw::atomic_write(dir / "a.txt", ""));
  EXPECT_EQ(read_text(dir / "a.txt"), "");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(AtomicWrite, KeepsTheModeOfTheFileItReplaces) {
  TempDir dir;
  // Mode 0444 belongs here because a rename needs write permission on the folder, not on the file
  // it replaces. The temporary file must therefore take the read-only mode without hindering its
  // own writing.
  for (mode_t mode : {0600, 0755, 0640, 0444}) {
    const fs::path path = dir / fmt::format("f{:o}", mode);
    write_text(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    auto written = aw::atomic_write_bytes(false, aw::FsOps{}, aw::RetryPolicy{}, path, "new");
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_TRUE(written->owner_kept);
    EXPECT_EQ(mode_of(path), mode) << fmt::format("{:o}", mode);
    EXPECT_EQ(read_text(path), "new");
  }
}

TEST(AtomicWrite, NewFilesFollowTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before the modes are compared. The
  // expected 0640 is 0666 without the bits of 027, for the replacing and the exclusive way alike.
  const mode_t saved = ::umask(027);
  ASSERT_TRUE(aw::atomic_write(dir / "new", "x"));
  ASSERT_TRUE(aw::atomic_create_new(dir / "exclusive", "x"));
  ::umask(saved);
  EXPECT_EQ(mode_of(dir / "new"), 0640u);
  EXPECT_EQ(mode_of(dir / "exclusive"), 0640u);
}

TEST(AtomicWrite, GivenOwnershipWins) {
  TempDir dir;
  write_text(dir / "f", "old");
  // The ids are the test's own, so setting them needs no privilege. The unusual mode 0604 shows
  // that the given value was used and not that of the old file.
  auto written = aw::atomic_write_bytes(false, aw::FsOps{}, aw::RetryPolicy{}, dir / "f", "new",
                                        aw::Ownership{0604, ::geteuid(), ::getegid()});
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(dir / "f"), 0604u);
}

// Replacing gives the target a new inode: its other names keep the old content.
TEST(AtomicWrite, DetachesATargetFromItsOtherHardLinks) {
  TempDir dir;
  write_text(dir / "a", "old");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  ASSERT_TRUE(aw::atomic_write(dir / "a", "new"));
  EXPECT_EQ(read_text(dir / "a"), "new");
  EXPECT_EQ(read_text(dir / "b"), "old");
}

// Through a link too.
TEST(AtomicWrite, NeverReplacesAPipeOrADevice) {
  TempDir dir;
  // A rename would succeed on a pipe or a link to a device, so the writer has to look at the file
  // type itself. The two links check that the type is taken from the resolved target and not from
  // the link.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
  for (const char* name : {"fifo", "link", "null"}) {
    const auto written = aw::atomic_write(dir / name, "x");
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error().kind, ErrorKind::NotRegularFile);
    EXPECT_EQ(written.error().text,
              fmt::format("cannot save {}: not a regular file; the original file was not changed", (dir / name).string()));
  }
  // The unchanged list shows that no temporary file stayed behind and that the links are still
  // there.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"fifo", "link", "null"}));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(AtomicWrite, SkipsTemporaryNamesThatAreTaken) {
  TempDir dir;
  // Predicts the writer's first temporary name so that it can be occupied; the writer then has to
  // go on to the next counter value.
  const std::uint64_t n = next_counter();
  const std::string taken = fmt::format(".a.txt.{}-{}.brisa_tmp", ::getpid(), n);
  write_text(dir / taken, "leftover");
  ASSERT_TRUE(aw::atomic_write(dir / "a.txt", "saved"));
  EXPECT_EQ(read_text(dir / "a.txt"), "saved");
  // The occupying file stays although it looks like a leftover: it carries the id of this running
  // process and was made just now.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{taken, "a.txt"}));

  const std::uint64_t m = next_counter();
  // Eight names in a row are taken and the write fails, so at most eight are tried; a ninth would
  // have been free. The error then names the folder, since the target is not at fault.
  for (std::uint64_t i = m; i < m + 8; ++i) write_text(dir / fmt::format(".a.txt.{}-{}.brisa_tmp", ::getpid(), i), "");
  auto error = aw::atomic_write(dir / "a.txt", "lost");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().kind, ErrorKind::AlreadyExists);
  EXPECT_EQ(error.error().text, fmt::format("{}: could not create a temporary file", dir.path().string()));
  EXPECT_EQ(read_text(dir / "a.txt"), "saved");
}

// Temporary files of killed writers are removed before the next write, also one under this process's
// id that is older than this process; files of running writers, of this process, of other targets and
// other names stay.
TEST(AtomicWrite, RemovesTheTemporaryFilesOfGoneWriters) {
  TempDir dir;
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  const std::uint32_t parent = static_cast<std::uint32_t>(::getppid());  // started before this test
  const std::uint32_t no_such = 99999999;  // above every pid_max
  struct Case {
    std::string name;
    bool old_mtime;  // modified before the machine booted, so any process with the id came later
    bool stays;
  };
  // The first five rows turn on whether a process running now could have written the file: an
  // unknown id or a time before the boot rules that out. The other rows do not match this target's
  // temporary names: another target, a counter that is no number or is absent, an extra name part,
  // id 0, and leading zeros in the id or counter.
  const Case cases[] = {
      {fmt::format(".a.txt.{}-3.brisa_tmp", no_such), false, false},
      {fmt::format(".a.txt.{}-0.brisa_tmp", parent), true, false},
      {fmt::format(".a.txt.{}-1.brisa_tmp", parent), false, true},
      {fmt::format(".a.txt.{}-2.brisa_tmp", self), true, false},
      {fmt::format(".a.txt.{}-4.brisa_tmp", self), false, true},
      {fmt::format(".b.txt.{}-0.brisa_tmp", no_such), false, true},
      {fmt::format(".a.txt.{}-x.brisa_tmp", no_such), false, true},
      {fmt::format(".a.txt.{}.brisa_tmp", no_such), false, true},
      {fmt::format(".a.txt.x.{}-0.brisa_tmp", no_such), false, true},
      {".a.txt.0-5.brisa_tmp", true, true},
      {fmt::format(".a.txt.0{}-5.brisa_tmp", no_such), false, true},
      {fmt::format(".a.txt.{}-05.brisa_tmp", no_such), false, true},
  };
  std::vector<std::string> expected = {"a.txt"};
  for (const Case& c : cases) {
    write_text(dir / c.name, "partial");
    if (c.old_mtime) {
      // 1000000 seconds after the epoch falls in January 1970, before the start of any process now
      // running, so the id in the name must have been used again since.
      const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
    }
    if (c.stays) expected.push_back(c.name);
  }
  // The rows are not in name order, while the listing they are compared with is.
  std::sort(expected.begin(), expected.end());
  ASSERT_TRUE(aw::atomic_write(dir / "a.txt", "saved"));
  EXPECT_EQ(list_dir(dir.path()), expected);
}

// Every way of saving tells a folder that is missing from one that is there but refuses the name
// (/proc answers "not found" for any new file).
TEST(AtomicWrite, MissingFolderIsToldFromARefusingOne) {
  TempDir dir;
  const aw::FsOps ops;
  using Save = std::function<std::optional<platform::IoError>(const fs::path&)>;
  // The ways of saving return different success types; reducing them to an optional error lets one
  // table hold them, with nullopt standing for a save that worked.
  const auto failed = [](const auto& result) { return result ? std::nullopt : std::optional<platform::IoError>(result.error()); };
  const std::pair<const char*, Save> saves[] = {
      {"atomic_write", [&](const fs::path& p) { return failed(aw::atomic_write(p, "x")); }},
      {"atomic_create_new", [&](const fs::path& p) { return failed(aw::atomic_create_new(p, "x")); }},
      {"atomic_write_checked",
       [&](const fs::path& p) {
         const auto written = aw::atomic_write_checked(
             ops, {}, p, [](const aw::ChunkSink& sink) -> std::expected<void, platform::IoError> { sink("x"); return {}; },
             aw::Existing::replace, 0644);
         // This error wraps the I/O error together with a flag for its source, so `failed` does
         // not fit and the inner error is taken out here.
         return written ? std::nullopt : std::optional<platform::IoError>(written.error().error);
       }},
      {"WriteBatch", [&](const fs::path& p) {
         // Staging already creates the temporary file, so the error shows without a commit, and
         // the batch can be destroyed at once.
         aw::WriteBatch batch(ops);
         return failed(batch.stage(p, aw::bytes_producer("x")));
       }}};
  const std::pair<fs::path, std::string> targets[] = {
      {dir / "nope/a.txt", fmt::format("the folder {} does not exist", (dir / "nope").string())},
      {"/proc/penwright-save.txt", "the folder /proc does not take new files"}};
  for (const auto& [name, save] : saves) {
    for (const auto& [path, cause] : targets) {
      const auto error = save(path);
      ASSERT_TRUE(error) << name << " " << path;
      // Both causes have the same kind and system error, so only the text can tell a missing
      // folder from a refusing one.
      EXPECT_EQ(error->kind, ErrorKind::NotFound) << name;
      EXPECT_EQ(error->text, fmt::format("cannot save {}: {} (No such file or directory (os error 2))", path.string(), cause))
          << name;
    }
  }
}

TEST(Messages, ChosenByKindWithTheSuffixWhenAFileWasThere) {
  const fs::path p = "/d/f.txt";
  const std::string kept = "; the original file was not changed";
  // One system error reads differently by the step it came from. EACCES while saving blames the
  // folder, where the temporary file could not be made; while replacing it blames the target.
  // EXDEV has a special meaning only for the rename.
  struct Case {
    int errnum;
    std::string save;
    std::string replace;
  } cases[] = {
      {ENOENT, "cannot save /d/f.txt: the folder /d does not exist (No such file or directory (os error 2))",
       "cannot save /d/f.txt: No such file or directory (os error 2)"},
      {EACCES, "cannot save /d/f.txt: the folder /d is not writable (Permission denied (os error 13))",
       "cannot save /d/f.txt: the file is locked or read-only (Permission denied (os error 13))"},
      {EROFS, "cannot save /d/f.txt: the folder /d is not writable (Read-only file system (os error 30))",
       "cannot save /d/f.txt: Read-only file system (os error 30)"},
      {EEXIST, "cannot save /d/f.txt: the file already exists", "cannot save /d/f.txt: File exists (os error 17)"},
      {ENOSPC, "cannot save /d/f.txt: the disk is full (No space left on device (os error 28))",
       "cannot save /d/f.txt: No space left on device (os error 28)"},
      {EXDEV, "cannot save /d/f.txt: Invalid cross-device link (os error 18)",
       "cannot save /d/f.txt: the temporary file is on a different volume than the destination (Invalid "
       "cross-device link (os error 18))"},
      {EIO, "cannot save /d/f.txt: Input/output error (os error 5)",
       "cannot save /d/f.txt: Input/output error (os error 5)"},
  };
  for (const auto& c : cases) {
    const auto cause = platform::os_error(c.errnum);
    // Whether a file was there may change nothing but the suffix: the same cause must give the
    // same sentence, with the promise about the original added only when there was one.
    for (bool existed : {false, true}) {
      auto save = aw::save_error_for(cause, p, "/d", existed);
      auto replace = aw::replace_error_for(cause, p, existed);
      EXPECT_EQ(save.text, c.save + (existed ? kept : ""));
      EXPECT_EQ(replace.text, c.replace + (existed ? kept : ""));
      EXPECT_EQ(save.kind, cause.kind);
      // The system's error number must survive the rewording, so that callers can still tell
      // causes apart without reading the text.
      EXPECT_EQ(replace.os_code, c.errnum);
    }
  }
}

TEST(AtomicCreateNew, NeverReplacesAnExistingFile) {
  TempDir dir;
  write_text(dir / "a.txt", "mine");
  // An exclusive creation has to fail here and leave both the old content and a clean folder,
  // which the listing below checks.
  auto error = aw::atomic_create_new(dir / "a.txt", "theirs");
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().kind, ErrorKind::AlreadyExists);
  EXPECT_EQ(error.error().text,
            fmt::format("cannot save {}: the file already exists; the original file was not changed",
                        (dir / "a.txt").string()));
  EXPECT_EQ(read_text(dir / "a.txt"), "mine");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.txt"});

  ASSERT_TRUE(aw::atomic_create_new(dir / "b.txt", "fresh"));
  EXPECT_EQ(read_text(dir / "b.txt"), "fresh");
  // A file published by a hard link has two names until its temporary one is removed; a count of 1
  // shows that no second name is left.
  EXPECT_EQ(platform::stat(dir / "b.txt")->links, 1u);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
