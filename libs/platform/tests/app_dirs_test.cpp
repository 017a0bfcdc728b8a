// The program's folders: the marker folder's order, the former folder's migration, the tree copy, spawning.
#include <platform/app_dirs.hpp>
#include <platform/spawn.hpp>
#include <platform/testing/env_var.hpp>
#include <platform/testing/support.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvVar;
using testing::TempDir;
using testing::read_text;
using testing::write_text;

// Checks where the settings folder is found, how an older folder is moved to the new name, how a
// tree is copied and how a program is started detached. The folder tests steer the code through
// environment variables that EnvVar sets for a scope, pointing it at a scratch folder. Order
// matters inside each test, since later steps build on the files and variables earlier ones left.
TEST(AppDirs, MarkerFolderOrder) {
  TempDir dir;
  EnvVar xdg("XDG_CONFIG_HOME", dir.path().c_str());
  {
    // The variable's value is taken as it stands, with no "penwright" added.
    EnvVar cfg("PENWRIGHT_CONFIG_DIR", "/somewhere/else");
    EXPECT_EQ(config_dir(), fs::path("/somewhere/else"));
  }
  {
    // Set but empty: the roaming folder.
    EnvVar cfg("PENWRIGHT_CONFIG_DIR", "");
    EXPECT_EQ(config_dir(), dir.path() / "penwright");
  }
  // Null leaves the variable unset, which is not the same as the empty value above: migration
  // tells the two apart.
  EnvVar cfg("PENWRIGHT_CONFIG_DIR", nullptr);
  {
    EnvVar relative_xdg("XDG_CONFIG_HOME", "relative");  // not absolute: ignored for ~/.config
    EnvVar home("HOME", dir.path().c_str());
    EXPECT_EQ(config_dir(), dir.path() / ".config" / "penwright");
  }
  // A file named "portable" beside the program wins; a folder of that name does not count.
  const fs::path beside = program_path()->parent_path();
  // This folder belongs to the test program itself, not to the scratch folder, so no destructor
  // clears it.
  std::error_code ec;
  fs::create_directory(beside / "portable", ec);
  EXPECT_EQ(config_dir(), dir.path() / "penwright");
  fs::remove(beside / "portable", ec);
  write_text(beside / "portable", "");
  EXPECT_EQ(config_dir(), beside / "config");
  // A marker left behind would decide config_dir for whatever runs from this folder later.
  fs::remove(beside / "portable", ec);
}

TEST(AppDirs, MigrationMovesTheFormerFolderOnce) {
  TempDir dir;
  EnvVar xdg("XDG_CONFIG_HOME", dir.path().c_str());
  EnvVar cfg("PENWRIGHT_CONFIG_DIR", nullptr);
  fs::create_directories(dir / "tassa" / "sub");
  write_text(dir / "tassa" / "sub" / "config.toml", "x = 1\n");
  migrate_former_config_dir();
  EXPECT_FALSE(fs::exists(dir / "tassa"));
  EXPECT_EQ(read_text(dir / "penwright" / "sub" / "config.toml"), "x = 1\n");

  // Both present: nothing moves.
  fs::create_directories(dir / "tassa");
  write_text(dir / "tassa" / "old", "o");
  migrate_former_config_dir();
  EXPECT_TRUE(fs::exists(dir / "tassa" / "old"));
  EXPECT_FALSE(fs::exists(dir / "penwright" / "old"));

  // The variable set, even empty: skipped.
  fs::remove_all(dir / "penwright");
  EnvVar empty("PENWRIGHT_CONFIG_DIR", "");
  // The older folder is still there and the new one is gone, so a move would be possible; the set
  // variable alone prevents it.
  migrate_former_config_dir();
  EXPECT_FALSE(fs::exists(dir / "penwright"));
}

TEST(AppDirs, CopyFolderTree) {
  TempDir dir;
  fs::create_directories(dir / "from" / "a" / "b");
  write_text(dir / "from" / "a" / "b" / "f.txt", "deep");
  write_text(dir / "from" / "top.txt", "top");
  fs::create_symlink(dir / "from" / "top.txt", dir / "from" / "link");
  // Neither "to" nor "nested" exists yet, so the copy has to create the parents as well.
  auto copied = copy_folder_tree(dir / "from", dir / "to" / "nested");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(read_text(dir / "to" / "nested" / "a" / "b" / "f.txt"), "deep");
  // The link arrives as a regular file holding what its target held.
  EXPECT_EQ(read_text(dir / "to" / "nested" / "link"), "top");
  EXPECT_FALSE(fs::is_symlink(dir / "to" / "nested" / "link"));
  // A link to a folder is copied as a file, which fails, and the error names it.
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "from" / "dirlink");
  auto linked = copy_folder_tree(dir / "from", dir / "to3");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("dirlink"), std::string::npos);
  auto missing = copy_folder_tree(dir / "absent", dir / "to2");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot list"), std::string::npos);
}

TEST(Spawn, StartsWithTheExtraVariable) {
  TempDir dir;
  const fs::path out = dir / "out";
  // After -c and the script, sh numbers its arguments from $0, so the output path is $0 and "arg
  // one" is $1. The space in it shows that an argument is not split.
  auto started = spawn_detached("/bin/sh", {"-c", "printf '%s|%s' \"$1\" \"$PW_TEST_VAR\" > \"$0\"", out.string(), "arg one"},
                                {{"PW_TEST_VAR", "set"}});
  ASSERT_TRUE(started) << started.error();
  // The start does not wait for the program to finish, so this polls for up to 100 times 20 ms,
  // two seconds. A file not yet written reads as empty.
  for (int i = 0; i < 100 && read_text(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_text(out), "arg one|set");
  // A program that cannot be started is reported to the caller, not lost in the detached child.
  EXPECT_FALSE(spawn_detached(dir / "no-such-program", {}, {}));
}

}  // namespace
}  // namespace platform
