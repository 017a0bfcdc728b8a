// Backups and restores on real files: the round trip, the refusals, and what a stop leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/fs.hpp"
#include "platform/testing/support.hpp"
#include "workspace/backup.hpp"
#include "workspace/backup_paths.hpp"
#include "workspace/restore.hpp"

namespace penwright::workspace {
namespace {

using platform::testing::list_dir;
using platform::testing::read_text;
using platform::testing::TempDir;

// A project named demo whose file path lies in its own folder. The project file is not written to
// disk here: a backup puts the serialized project in as the first entry and does not count it in
// `files`.
Project project_in(const fs::path& folder, std::vector<fs::path> includes) {
  Project project = default_project();
  project.name = "demo";
  project.project_folder = folder;
  project.file_path = folder / "demo.zevararuzovar";
  project.backup_include = std::move(includes);
  return project;
}

// The archive's bytes are held by a shared pointer, the form in which both read_backup_archive and
// restore_backup take them, so one read of the file can serve both.
std::shared_ptr<const std::string> read_archive(const fs::path& path) {
  return std::make_shared<const std::string>(read_text(path));
}

TEST(Backup, RestoresWhatItBackedUp) {
  TempDir dir;
  fs::create_directories(dir / "project/sub/deeper");
  dir.write("project/a.txt", "alpha");
  dir.write("project/sub/deeper/b.txt", std::string(100'000, 'b'));
  dir.write("project/\u00fcber.txt", "umlaut");
  dir.write("project/empty", "");
  // The includes cover a plain name, one with a leading "./" and subfolders, one outside ASCII and
  // an empty file.
  const Project project = project_in(dir / "project", {"a.txt", "./sub/deeper/b.txt", "\u00fcber.txt", "empty"});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  JobControl control{.progress = [&](std::uint64_t done, std::uint64_t all) { reports.emplace_back(done, all); }};
  ASSERT_EQ(backup_project(project, dir / "out.zip", control)->files, 4u);
  ASSERT_FALSE(reports.empty());
  // Progress ends at 5 of 5: the four includes and the project file.
  const std::pair<std::uint64_t, std::uint64_t> last{5, 5};
  EXPECT_EQ(reports.back(), last);

  const auto bytes = read_archive(dir / "out.zip");
  const auto entries = read_backup_archive(bytes);
  ASSERT_TRUE(entries) << entries.error();
  // The project file comes first, then the includes in their listed order. Names are stored as
  // listed, so "./" stays in the entry name, and sizes are those of the unpacked data.
  const std::vector<BackupEntry> expected = {{"demo.zevararuzovar", serialize_project(project)->size(), false},
                                             {"a.txt", 5, false},
                                             {"./sub/deeper/b.txt", 100'000, false},
                                             {"\u00fcber.txt", 6, false},
                                             {"empty", 0, false}};
  EXPECT_EQ(*entries, expected);

  std::vector<std::string> names;
  for (const BackupEntry& e : *entries) names.push_back(e.name);
  // Neither this folder nor its parent exists yet, so the restore has to create both.
  const fs::path target = dir / "restored/here";
  auto outcome = restore_backup(bytes, names, target, false);
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(outcome->restored.size(), 5u);
  // Index 2 is the second include, since the project file takes index 0. The "./" of the entry
  // name is gone from the path on disk.
  EXPECT_EQ(outcome->restored[2], target / "sub/deeper/b.txt");
  EXPECT_EQ(read_text(target / "sub/deeper/b.txt"), std::string(100'000, 'b'));
  EXPECT_EQ(read_text(target / "demo.zevararuzovar"), *serialize_project(project));
  EXPECT_EQ(read_text(target / "\u00fcber.txt"), "umlaut");
  struct stat st;
  ASSERT_EQ(::stat((target / "a.txt").c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the restored file must have mode 0644, as any newly created file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // Without replacing, a file that already exists is reported in `kept` and its content stays.
  // "not listed" names no entry of the archive: it turns up in neither list and does not fail the
  // restore.
  dir.write("restored/here/a.txt", "changed");
  outcome = restore_backup(bytes, std::vector<std::string>{"a.txt", "empty", "not listed"}, target, false);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->restored.empty());
  EXPECT_EQ(outcome->kept, (std::vector<fs::path>{target / "a.txt", target / "empty"}));
  EXPECT_EQ(read_text(target / "a.txt"), "changed");
  outcome = restore_backup(bytes, std::vector<std::string>{"a.txt"}, target, true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->restored, std::vector<fs::path>{target / "a.txt"});
  EXPECT_EQ(read_text(target / "a.txt"), "alpha");
  // With no names chosen there is nothing to write, and the target folder is not even created.
  EXPECT_EQ(restore_backup(bytes, {}, dir / "never", false)->restored.size(), 0u);
  EXPECT_FALSE(fs::exists(dir / "never"));
}

TEST(Backup, RefusesIncludesItCannotTakeAndLeavesTheArchiveAlone) {
  TempDir dir;
  fs::create_directories(dir / "project");
  dir.write("project/a.txt", "alpha");
  // A plain open of a pipe for reading waits for a writer, and none ever comes here, so a backup
  // that opened it that way would hang instead of refusing it.
  ASSERT_EQ(::mkfifo((dir / "project/fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir / "project/to-fifo");
  dir.write("project/large", "");
  // Truncating upwards sets the size without writing data. 2147483649 is one byte above the limit
  // of 2147483648, the smallest size that must be refused.
  ASSERT_EQ(::truncate((dir / "project/large").c_str(), 2'147'483'649), 0);
  const fs::path archive = dir.write("out.zip", "previous");
  // Each include with the exact error it must give. The last one is fine by itself: it follows
  // another a.txt in the list built below, so it fails as a second entry of the same name.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"../x", "../x is outside the project folder and cannot be backed up by a relative path"},
      {"/etc/passwd", "/etc/passwd is outside the project folder and cannot be backed up by a relative path"},
      {"C:x", "C:x is outside the project folder and cannot be backed up by a relative path"},
      {"sub\\..\\..\\x", "sub\\..\\..\\x is outside the project folder and cannot be backed up by a relative path"},
      {"missing", "missing: No such file or directory (os error 2)"},
      {"fifo", "fifo: not a regular file"},
      {"to-fifo", "to-fifo: not a regular file"},
      {"large", "large is larger than 2147483648 bytes, which a restore refuses"},
      {"a.txt", "the ZIP archive could not be written: a.txt: File already exists"},
  };
  for (const auto& [include, text] : cases) {
    // An outside include fails the backup only when nothing else is listed.
    const bool outside = !plain_relative_parts(include.native());
    // "../x" is listed alone, because beside a.txt it would only be skipped and the backup would
    // succeed. "missing" comes after a.txt, so its failure arrives when a good include stands
    // before it.
    const auto result = backup_project(
        project_in(dir / "project", outside ? std::vector<fs::path>{include} : std::vector<fs::path>{"a.txt", include}),
        archive);
    ASSERT_FALSE(result) << include;
    EXPECT_EQ(result.error(), text);
  }
  // The earliest failing include is the one reported.
  EXPECT_EQ(backup_project(project_in(dir / "project", {"fifo", "../x"}), archive).error(), "fifo: not a regular file");
  // None of the failed backups may have touched the archive that was there, even those that had a
  // good file to pack first.
  EXPECT_EQ(read_text(archive), "previous");

  // The flag is already set when the backup starts, so it must give up without replacing the old
  // archive. The same call without the flag then succeeds, which shows that the stop alone held it
  // back.
  std::atomic<bool> stop{true};
  EXPECT_EQ(backup_project(project_in(dir / "project", {"a.txt"}), archive, {.stop = &stop}).error(), "Stopped");
  EXPECT_EQ(read_text(archive), "previous");
  EXPECT_EQ(backup_project(project_in(dir / "project", {"a.txt"}), archive)->files, 1u);
  EXPECT_NE(read_text(archive), "previous");
}

// Through a link the listed name stays inside while the file does not: what counts is where it lies.
TEST(Backup, SkipsIncludesOutsideTheProjectFolderAndBacksUpTheRest) {
  TempDir dir;
  fs::create_directories(dir / "project/sub");
  fs::create_directories(dir / "secrets");
  dir.write("project/a.txt", "alpha");
  dir.write("project/sub/b.txt", "beta");
  dir.write("secrets/secret.txt", "not for the archive");
  const fs::path elsewhere = dir.write("elsewhere.txt", "outside");
  fs::create_symlink(dir / "secrets", dir / "project/linkout");
  // A relative link is resolved from the folder that holds it, here project/sub, so two steps up
  // reach elsewhere.txt beside the project folder.
  fs::create_symlink("../../elsewhere.txt", dir / "project/sub/up.txt");
  // /dev/zero never ends, so reading it would not finish. It lies outside the folder and is
  // therefore skipped, not reported as something other than a regular file.
  fs::create_symlink("/dev/zero", dir / "project/zero");
  fs::create_symlink("sub", dir / "project/linkin");
  // The project folder reached through a link of its own is still the project folder.
  fs::create_symlink(dir / "project", dir / "project-link");
  // The list mixes three includes that lie inside with six that lie outside, by an absolute path,
  // by "..", or through a link.
  const Project project =
      project_in(dir / "project-link", {elsewhere, "a.txt", "../elsewhere.txt", "linkout/secret.txt", "sub/b.txt",
                                        "sub/up.txt", "zero", "linkin/b.txt", "linkout/missing.txt"});
  const auto outcome = backup_project(project, dir / "out.zip");
  ASSERT_TRUE(outcome) << outcome.error();
  // The three are a.txt, sub/b.txt and linkin/b.txt. The last two are the same file on disk, yet
  // both are packed, since they have different entry names.
  EXPECT_EQ(outcome->files, 3u);
  // Skipped includes are reported as listed and in list order. linkout/missing.txt does not exist,
  // but its folder already leads outside, so it is skipped where a missing file inside would fail
  // the backup.
  EXPECT_EQ(outcome->skipped, (std::vector<std::string>{elsewhere.string(), "../elsewhere.txt", "linkout/secret.txt",
                                                         "sub/up.txt", "zero", "linkout/missing.txt"}));
  const auto entries = read_backup_archive(read_archive(dir / "out.zip"));
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const BackupEntry& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"demo.zevararuzovar", "a.txt", "sub/b.txt", "linkin/b.txt"}));
  EXPECT_EQ(read_text(dir / "out.zip").find("not for the archive"), std::string::npos);
  // Every include outside, one of them through a link: the backup fails, naming the first.
  const auto none = backup_project(project_in(dir / "project", {"linkout/secret.txt"}), dir / "none.zip");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "linkout/secret.txt is outside the project folder and cannot be backed up by a relative path");
}

TEST(Backup, TheProjectNameNeverLeavesTheArchiveFolder) {
  TempDir dir;
  Project project = project_in(dir.path(), {});
  // Each separator, colon and control character becomes one underscore: "/" after the dots, ":"
  // after C, "/\" before name, and the two control bytes at the end. The dots may stay, since with
  // no separator after them they are only part of a file name.
  project.name = "../C:evil/\\name\x01\x7f";
  EXPECT_EQ(backup_archive_name(project), ".._C_evil__name__-backup.zip");
  // An empty include list is no failure, unlike a list whose includes all lie outside: the archive
  // then holds the project file alone.
  ASSERT_EQ(backup_project(project, dir / "out.zip")->files, 0u);
  const auto entries = read_backup_archive(read_archive(dir / "out.zip"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  // The entry's name comes from the cleaned project name, not from `file_path`, which still ends
  // in demo.
  EXPECT_EQ((*entries)[0].name, ".._C_evil__name__.zevararuzovar");
  EXPECT_FALSE((*entries)[0].refused);
}

TEST(Backup, PlainRelativePartsReadWindowsPaths) {
  using Parts = std::optional<std::vector<std::string>>;
  // Both slashes separate, and empty and "." parts drop out. One letter before a colon reads as a
  // drive, so "C:x" is refused while "ab:c" is a plain name. A ".." is refused wherever it stands,
  // even in "a/../b", which would stay inside.
  const std::vector<std::pair<std::string, Parts>> cases = {
      {"a/b.txt", Parts{{"a", "b.txt"}}}, {"./a\\b", Parts{{"a", "b"}}}, {"a//b/.", Parts{{"a", "b"}}},
      {"ab:c", Parts{{"ab:c"}}},            {"", std::nullopt},            {"/abs", std::nullopt},
      {"\\\\server\\share", std::nullopt}, {"C:x", std::nullopt},        {"c:\\x", std::nullopt},
      {"a/../b", std::nullopt},           {"sub\\..\\x", std::nullopt},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(plain_relative_parts(path), parts) << path;
}

// Each restored file holds exactly the bytes backed up, small, empty or large, whether it is new or
// replaces a longer file; nothing else is left in the folders.
TEST(Restore, TheRestoredFilesAreByteExact) {
  TempDir dir;
  // The large text reaches at least 16 MiB and the random data is 2 MiB, so files far bigger than
  // a small buffer go through the backup and the restore.
  std::string lines, random(2u << 20, '\0');
  for (int i = 0; lines.size() < (16u << 20); ++i) lines += "line " + std::to_string(i * 7919 % 100'003) + " of the large file\n";
  std::uint64_t x = 88172645463325252u;
  // A xorshift generator: three shift-and-xor steps move `x` on, and its top byte is taken. The
  // fixed start value gives the same bytes on every run, so a failure can be repeated.
  for (char& c : random) c = static_cast<char>((x ^= x << 13, x ^= x >> 7, x ^= x << 17) >> 56);
  // nul.bin is built with its length of 5, since a string made from the bare literal would end at
  // the first zero byte. The line endings of crlf.txt and the missing one of line.txt must come
  // back unchanged.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"one", "1"},
      {"sub/line.txt", "one line without its end"},
      {"sub/crlf.txt", "a\r\nb\r\n\r\n"},
      {"sub/nul.bin", std::string("\0\0\x01\xff\0", 5)},
      {"sub/deep/er/random.bin", random},
      {"large.txt", lines},
  };
  std::vector<fs::path> includes;
  for (const auto& [name, data] : files) {
    fs::create_directories((dir / "project" / name).parent_path());
    dir.write("project/" + name, data);
    includes.emplace_back(name);
  }
  ASSERT_TRUE(backup_project(project_in(dir / "project", includes), dir / "out.zip"));
  std::vector<std::string> names;
  for (const auto& [name, data] : files) names.push_back(name);
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  // The first round restores into a folder that does not exist, the second over files already in
  // place.
  for (const bool replace : {false, true}) {
    const fs::path target = dir / (replace ? "replaced" : "fresh");
    if (replace)
      for (const auto& [name, data] : files) {
        fs::create_directories((target / name).parent_path());
        // The old file is 4096 bytes longer than the new one: "one" has 4097 bytes before and must
        // have 1 after. A restore that wrote over it without cutting it would leave a tail of "o".
        dir.write("replaced/" + name, std::string(data.size() + 4096, 'o'));
      }
    const auto outcome = restore_backup(read_archive(dir / "out.zip"), names, target, replace);
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_EQ(outcome->restored.size(), files.size());
    for (const auto& [name, data] : files) {
      const std::string got = read_text(target / name);
      // Sizes are compared first, and the contents inside EXPECT_TRUE, so that a failure does not
      // print megabytes of data.
      EXPECT_EQ(got.size(), data.size()) << name << (replace ? ", replacing" : "");
      EXPECT_TRUE(got == data) << name << (replace ? ", replacing" : "");
      EXPECT_EQ(platform::stat(target / name)->permissions(), 0666 & ~umask_now) << name;
    }
    // The exact listings would show a leftover temporary. The project file is absent because
    // `names` holds only the includes.
    EXPECT_EQ(list_dir(target), (std::vector<std::string>{"empty", "large.txt", "one", "sub"}));
    EXPECT_EQ(list_dir(target / "sub"), (std::vector<std::string>{"crlf.txt", "deep", "line.txt", "nul.bin"}));
    EXPECT_EQ(list_dir(target / "sub/deep/er"), std::vector<std::string>{"random.bin"});
  }
}

TEST(Restore, AStopLeavesNoTemporaries) {
  TempDir dir;
  dir.write("a.txt", "alpha");
  ASSERT_EQ(backup_project(project_in(dir.path(), {"a.txt"}), dir / "out.zip")->files, 1u);
  std::atomic<bool> stop{false};
  // The first progress report sets the flag, so the stop comes while the restore is already
  // running and not before it starts.
  JobControl control{.progress = [&](std::uint64_t, std::uint64_t) { stop = true; }, .stop = &stop};
  const auto outcome = restore_backup(read_archive(dir / "out.zip"), std::vector<std::string>{"a.txt"},
                                      dir / "target", false, control);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text, "Stopped");
  // Neither a.txt nor a partly written file under another name may remain.
  EXPECT_EQ(list_dir(dir / "target"), std::vector<std::string>{});
}

}  // namespace
}  // namespace penwright::workspace
