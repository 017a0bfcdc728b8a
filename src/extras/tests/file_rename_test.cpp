// The typed name's check, and the rename that never replaces: a file that appears at the new path
// just before the system call stays byte for byte, also on the hard-link path a file system without
// the no-replace flag takes.
#include "extras/file_rename.hpp"

#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <cerrno>

namespace penwright::extras {
namespace {

namespace fs = std::filesystem;
using platform::testing::read_text;
using platform::testing::TempDir;

TEST(CheckedFileName, TrimsBlanksAndRefusesFoldersAndEmptyNames) {
  EXPECT_EQ(checked_file_name(" b.json "), "b.json");
  EXPECT_EQ(checked_file_name("\tmy notes.txt\n"), "my notes.txt");
  for (const char* typed : {"", "   ", "sub/b.txt", "sub\\b.txt", "/b.txt"})
    EXPECT_EQ(checked_file_name(typed), std::unexpected(std::string("Enter a file name without folders"))) << typed;
}

// The flag refused, as on a file system without it: the link path is taken.
RenameCalls without_the_flag() {
  RenameCalls calls = system_rename_calls();
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  return calls;
}

class RenameWithoutReplacing : public ::testing::TestWithParam<bool> {
protected:
  TempDir dir;
  fs::path from = dir.write("a.txt", "old\n");
  fs::path to = dir / "b.txt";
  RenameCalls calls = GetParam() ? without_the_flag() : system_rename_calls();
};

TEST_P(RenameWithoutReplacing, MovesTheFile) {
  ASSERT_TRUE(rename_without_replacing(from, to, calls));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_text(to), "old\n");
}

TEST_P(RenameWithoutReplacing, KeepsAFileThatAppearedJustBefore) {
  calls.before_rename = [&] { dir.write("b.txt", "new\r\n\x01"); };
  EXPECT_EQ(rename_without_replacing(from, to, calls), std::unexpected(to.string() + " already exists"));
  EXPECT_EQ(read_text(to), "new\r\n\x01");
  EXPECT_EQ(read_text(from), "old\n");
}

TEST_P(RenameWithoutReplacing, TheCurrentNameAlreadyExists) {
  EXPECT_EQ(rename_without_replacing(from, from, calls), std::unexpected(from.string() + " already exists"));
  EXPECT_EQ(read_text(from), "old\n");
}

TEST_P(RenameWithoutReplacing, AMissingFileGivesTheSystemsText) {
  EXPECT_EQ(rename_without_replacing(dir / "gone.txt", to, calls),
            std::unexpected(std::string("Could not rename: No such file or directory")));
  EXPECT_FALSE(fs::exists(to));
}

INSTANTIATE_TEST_SUITE_P(FlagOrLink, RenameWithoutReplacing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Link" : "NoReplace"; });

}  // namespace
}  // namespace penwright::extras
