// The writer's archives, checked by programs no one here wrote: Python's zipfile, unzip and 7z.
#include <gtest/gtest.h>

#include "archive-guard/archive_reader.hpp"
#include "archive-guard/archive_writer.hpp"
#include "archive_guard_tests_paths.hpp"
#include "platform/process.hpp"
#include "platform/testing/support.hpp"

namespace archive_guard {
namespace {

using platform::testing::TempDir;
namespace fs = std::filesystem;

// Exit status and output of a peer program, or -1 when it cannot start.
std::pair<int, std::string> run(const std::string& program, const std::vector<std::string>& args) {
  auto result = platform::run_capture(program, args);
  if (!result) return {-1, result.error()};
  // A program that started but left no exit status also gives -1, here together with its output.
  return {result->exit_status.value_or(-1), result->output};
}

TEST(ArchiveWriter, OtherProgramsReadItsArchivesAsWritten) {
  TempDir dir;
  std::string big;
  // Numbers that jump about, with a line break at every thirteenth, make at least 3,000,000 bytes
  // of varied text. The LL matters: i passes 500,000, and times 7919 that no longer fits in 32
  // bits.
  for (int i = 0; big.size() < 3'000'000; ++i) big += std::to_string(i * 7919LL % 100'003) + (i % 13 ? " " : "\n");
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"plain.txt", "plain text\n"}, {"empty", ""}, {"caf\u00e9/\u00fcber.txt", "umlaut"}, {"sub/big.txt", big}};
  const fs::path folder = dir / "files";
  auto writer = ArchiveWriter::create(1 << 20);
  ASSERT_TRUE(writer);
  for (const auto& [name, bytes] : entries) {
    fs::create_directories((folder / name).parent_path());
    // The same bytes also go to disk under the same names, giving the Python check a folder to
    // hold against the archive.
    platform::testing::write_text(folder / name, bytes);
    ASSERT_TRUE(add_archive_entry(*writer, name, bytes));
  }
  auto archive = writer->finish();
  ASSERT_TRUE(archive) << archive.error().text();
  const fs::path file = dir.write("out.zip", *archive);

  EXPECT_EQ(run(PYTHON3, {ARCHIVE_TOOLS, "check", file.string(), folder.string()}), std::pair(0, std::string("ok\n")));
  EXPECT_EQ(run("unzip", {"-tqq", file.string()}).first, 0);
  const auto [seven, said] = run("7z", {"t", file.string()});
  EXPECT_EQ(seven, 0);
  EXPECT_NE(said.find("Everything is Ok"), std::string::npos) << said;

  auto reader = open_archive(std::make_shared<const std::string>(*archive), 10, 1 << 30);
  ASSERT_TRUE(reader);
  // The index picks the entry; the name passed is not the stored one, "sub/big.txt".
  EXPECT_EQ(read_archive_entry(*reader, 3, "big", 1 << 30).value(), big);
}

// The repetition is reported by the add call itself, before finish(), and the error names the
// entry.
TEST(ArchiveWriter, ARepeatedNameFailsItsEntry) {
  auto writer = ArchiveWriter::create();
  ASSERT_TRUE(writer);
  ASSERT_TRUE(add_archive_entry(*writer, "same", "1"));
  const auto again = add_archive_entry(*writer, "same", "2");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "the ZIP archive could not be written: same: File already exists");
}

}  // namespace
}  // namespace archive_guard
