// The desktop stand-ins: web addresses through xdg-open, the Trash records and moves, and the
// private cache folder's checks. trash-cli reads what these write in platform_services.sh.
#include <platform/desktop.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>
#include <platform/user_dirs.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvVar;
using testing::TempDir;
using testing::read_text;
using testing::write_text;

// Checks three desktop services against real files: opening web addresses, moving files to the
// Trash and preparing a private cache folder. Each test redirects the service through environment
// variables, PATH or the XDG folders, into a scratch folder and then inspects what was left on
// disk. Refusals are tested as closely as successes, including that they leave the user's file in
// place and no stray record.
TEST(OpenAddress, OnlyWebAddressesReachXdgOpenAsOneArgument) {
  TempDir dir;
  const fs::path log = dir / "args";
  // The fake xdg-open puts each argument in brackets, so a split address would show as [a][b]. It
  // writes to a temporary name and renames it, so the log is complete as soon as it exists.
  write_text(dir / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + log.string() + ".tmp'\nmv '" +
                                   log.string() + ".tmp' '" + log.string() + "'\n");
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  // The scratch folder comes first so that the fake is found before a real xdg-open; the system
  // folders stay for mv.
  EnvVar path("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str());
  for (const char* refused : {"file:///etc/passwd", "HTTP://example.org", "/usr/bin/xterm", "example.org", "", "http:/x"})
    EXPECT_FALSE(open_address(refused)) << refused;
  // The space, the semicolon and $(x) would each change the result if a shell read the address on
  // the way.
  ASSERT_TRUE(open_address("https://example.org/a b;$(x)"));
  // The opener runs on its own, so this waits up to 500 times 10 ms, five seconds, for the log to
  // appear.
  for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(log), "[https://example.org/a b;$(x)]");
  EXPECT_FALSE(fs::exists(dir / "file:"));
}

// Sends the Trash into a scratch data folder. dir must be declared before data, whose initial
// value is built from it; destruction runs the other way, so the variable goes before the folder
// does.
class TrashTest : public ::testing::Test {
protected:
  TempDir dir;
  EnvVar data{"XDG_DATA_HOME", (dir / "data").c_str()};
  fs::path trash() const { return dir / "data" / "Trash"; }
  // A missing record reads as an empty string, so a search in it fails instead of throwing.
  std::string record(std::string_view name) const { return read_text(trash() / "info" / (std::string(name) + ".trashinfo")); }
};

TEST_F(TrashTest, RecordsThePercentEncodedPathAndALocalDate) {
  const fs::path file = dir.write("caf\xC3\xA9 50%.txt", "x");
  const auto moved = move_to_trash(file);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, trash() / "files" / "caf\xC3\xA9 50%.txt");
  EXPECT_EQ(read_text(*moved), "x");
  EXPECT_FALSE(fs::exists(file));
  const std::string info = record("caf\xC3\xA9 50%.txt");
  // regex_match has to cover the whole text, so an extra line or a missing last newline fails as
  // well.
  const std::regex shape("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m, shape)) << info;
  // The scratch folder may be reached through a link, hence canonical. In the file name the two
  // bytes of the accented letter become %C3%A9, the space %20 and the percent sign %25.
  EXPECT_EQ(m[1].str(), trash_info_path(fs::canonical(dir.path()).string()) + "/caf%C3%A9%2050%25.txt");
  struct stat st {};
  ASSERT_EQ(stat(trash().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashTest, ATakenNameGetsAnotherAndALinkGoesAsALink) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  ASSERT_TRUE(move_to_trash(dir.write("a/note.txt", "1")));
  // A file without its record holds the next name: it is left alone and a third name is taken.
  write_text(trash() / "files" / "note_2.txt", "orphan");
  const auto second = move_to_trash(dir.write("b/note.txt", "2"));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->filename(), "note_3.txt");
  EXPECT_EQ(read_text(trash() / "files" / "note_2.txt"), "orphan");
  // Trying the second name must not leave a record behind that would claim the orphan.
  EXPECT_FALSE(fs::exists(trash() / "info" / "note_2.txt.trashinfo"));
  // The record keeps the place the file came from, whatever name it got in the Trash.
  EXPECT_NE(record("note_3.txt").find("/b/note.txt\n"), std::string::npos);

  const fs::path target = dir.write("target", "kept");
  fs::create_symlink(target, dir / "link");
  const auto link = move_to_trash(dir / "link");
  ASSERT_TRUE(link) << link.error();
  EXPECT_TRUE(fs::is_symlink(*link));
  EXPECT_EQ(read_text(target), "kept");
}

TEST_F(TrashTest, RefusalsLeaveNoRecordBehind) {
  EXPECT_FALSE(move_to_trash(dir / "missing"));
  EXPECT_FALSE(move_to_trash("/"));
  // A trash whose info folder is a link is not ours to write into.
  fs::create_directories(trash() / "files");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", trash() / "info");
  const fs::path file = dir.write("f", "x");
  const auto refused = move_to_trash(file);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("is not a folder"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::exists(file));
  // Nothing was written through the link before the refusal.
  EXPECT_TRUE(testing::list_dir(dir / "elsewhere").empty());
}

// As nobody, a file in a folder nobody may not change: the record is written, the rename refused,
// and the record removed again.
TEST(TrashAsNobody, AFailedMoveRemovesItsRecord) {
  if (const std::string why = testing::NobodyRunner::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  testing::NobodyRunner runner(PENWRIGHT_PLATFORM_SERVICES);
  // The folder's mode 0755 lets nobody read the file but not take it out, because a rename needs
  // write permission on the folder it leaves.
  const fs::path kept = runner.make_case("kept", 0755, 0644, "x") / "f";
  const fs::path data = runner.root() / "data";
  fs::create_directories(data);
  // The data folder must belong to nobody, or writing the record would already fail and the rename
  // would not be reached.
  ASSERT_EQ(chown(data.c_str(), testing::nobody_uid, testing::nobody_gid), 0);
  EnvVar xdg("XDG_DATA_HOME", data.c_str());
  EnvVar home("HOME", data.c_str());
  const testing::RunResult r = runner.run({"trash", kept.string()});
  EXPECT_EQ(r.exit_status, 1) << r.output;
  EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(testing::list_dir(data / "Trash" / "info").empty());
}

TEST(PrivateCacheDir, MakesClosedFoldersAndRefusesOnesOthersCouldReach) {
  TempDir dir;
  // Neither "cache" nor "deep" exists, so the call has to create the whole chain.
  EnvVar xdg("XDG_CACHE_HOME", (dir / "cache" / "deep").c_str());
  const auto made = private_cache_dir("spell");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, dir / "cache" / "deep" / "penwright" / "spell");
  for (const fs::path& p : {dir / "cache" / "deep", dir / "cache" / "deep" / "penwright", *made})
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
  // A second call accepts the folders the first one made and returns the same path.
  EXPECT_EQ(private_cache_dir("spell"), made);

  // Each case plants an obstacle at the path the cache folder would take and names the part of the
  // error text that must explain the refusal.
  struct Case {
    const char* name;
    void (*plant)(const fs::path& at, const fs::path& elsewhere);
    const char* why;
  } cases[] = {
      {"link", [](const fs::path& at, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, at); },
       "it is not a folder"},
      {"open", [](const fs::path& at, const fs::path&) { fs::create_directory(at); fs::permissions(at, fs::perms::all); },
       "other users have access to it"},
      {"theirs", [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         fs::permissions(at, fs::perms::owner_all);
         ASSERT_EQ(chown(at.c_str(), testing::nobody_uid, testing::nobody_gid), 0);
       }, "it belongs to another user"},
  };
  for (const Case& c : cases) {
    // Giving a folder to another user needs root, so this case is left out otherwise.
    if (std::string_view(c.name) == "theirs" && getuid() != 0) continue;
    fs::create_directories(dir / "elsewhere");
    // Going up from "spell" reaches the penwright folder, where private_cache_dir looks for a
    // folder of the case's name.
    c.plant(*made / ".." / c.name, dir / "elsewhere");
    const auto refused = private_cache_dir(c.name);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.error().find(c.why), std::string::npos) << refused.error();
  }
  // The folder above is checked as well.
  fs::permissions(dir / "cache" / "deep" / "penwright", fs::perms::all);
  // The spell folder itself is still closed, so the refusal comes from its parent.
  EXPECT_FALSE(private_cache_dir("spell"));
  for (const char* bad : {"", "..", "a/b"}) EXPECT_FALSE(private_cache_dir(bad)) << bad;
}

}  // namespace
}  // namespace platform
