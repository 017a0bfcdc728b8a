// The command-line syntax: options, FILE:LINE:COLUMN splitting, "--" and --lc, and applying a line.
#include <app/command_line.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace penwright::app {
namespace {

using Args = std::vector<std::string>;

// Runs each test in a scratch folder so that "exists" questions have known answers.
class CommandLineTest : public ::testing::Test {
protected:
  // The old folder is read before the change, for TearDown to return to. The process id in the
  // name keeps test processes running at the same time apart.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("pw-cl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted, so that later tests do not start in a
    // folder that is gone.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Names are relative and so land in the scratch folder, which holds only once SetUp has changed
  // into it.
  static void touch(const std::string& name) { std::ofstream(name) << "x"; }
  std::filesystem::path old_, dir_;
};

// At most two trailing numbers are split off: two are line and column, one is the line with column
// 1. In "a::4" only the 4 goes, leaving "a:". Signs and zero are accepted here, while a number too
// large to hold leaves the whole text as a name, and so does an existing file of that exact name.
TEST_F(CommandLineTest, SplitFilePosition) {
  touch("exists.txt:4");
  struct Case {
    const char* text;
    FileArg want;
  } cases[] = {
      {"notes.txt:12:5", {"notes.txt", FilePosition{12, 5}}},
      {"notes.txt:12", {"notes.txt", FilePosition{12, 1}}},
      {"notes.txt:abc", {"notes.txt:abc", std::nullopt}},
      {"notes.txt", {"notes.txt", std::nullopt}},
      {"C:\\docs\\plan.txt:7", {"C:\\docs\\plan.txt", FilePosition{7, 1}}},
      {"a:b:c", {"a:b:c", std::nullopt}},
      {"a:+3:0", {"a", FilePosition{3, 0}}},
      {"a::4", {"a:", FilePosition{4, 1}}},
      {"a:99999999999999999999", {"a:99999999999999999999", std::nullopt}},
      {"exists.txt:4", {"exists.txt:4", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_file_position(c.text), c.want) << c.text;
}

TEST_F(CommandLineTest, OptionsAndErrors) {
  // With this file present, "-x" is taken as a file name, while "-y", which names no file, becomes
  // an unknown option.
  touch("-x");
  // "-m" takes the following "-r" as its value, a lone "-" counts as a file, "--lc" is not known
  // before a "--", and the closing "-s" has nothing left to take.
  CommandLine cl = parse_command_line({"-r", "-r", "-y", "-x", "-m", "-r", "-", "--lc3:4", "-s"});
  EXPECT_TRUE(cl.read_only);
  ASSERT_EQ(cl.files.size(), 2u);
  EXPECT_EQ(cl.files[0].path, "-x");
  EXPECT_EQ(cl.files[1].path, "-");
  EXPECT_EQ(cl.macro_run, "-r");
  EXPECT_FALSE(cl.script_run);
  EXPECT_EQ(cl.errors, (Args{"Unknown option -y", "Unknown option --lc3:4", "-s needs a value"}));
}

// The test above passes "-r" by itself as well, so only this one can show that a macro value
// leaves read_only alone.
TEST_F(CommandLineTest, MacroValueDoesNotSetReadOnly) {
  CommandLine cl = parse_command_line({"-m", "-r"});
  EXPECT_FALSE(cl.read_only);
  EXPECT_EQ(cl.macro_run, "-r");
}

TEST_F(CommandLineTest, AfterDoubleDash) {
  CommandLine cl = parse_command_line({"a.txt", "--", "b.txt", "--lc3:4", "-m", "x:3", "--lc+2:+9"});
  ASSERT_EQ(cl.files.size(), 4u);
  EXPECT_EQ(cl.files[0], (FileArg{"a.txt", std::nullopt}));
  EXPECT_EQ(cl.files[1], (FileArg{"b.txt", FilePosition{3, 4}}));
  EXPECT_EQ(cl.files[2], (FileArg{"-m", std::nullopt}));
  EXPECT_EQ(cl.files[3], (FileArg{"x:3", FilePosition{2, 9}}));
  EXPECT_TRUE(cl.errors.empty());

  // The file before it may also stand ahead of the "--".
  cl = parse_command_line({"a.txt", "--", "--lc3:4"});
  EXPECT_EQ(cl.files[0].position, (FilePosition{3, 4}));

  // Rejected locations add no file, and a zero line is refused here. A bare "--lc" has no location
  // at all and is taken as a file name, which makes two files and four errors.
  cl = parse_command_line({"--", "--lc3:4", "f", "--lc0:4", "--lc3", "--lc3:x", "--lc"});
  EXPECT_EQ(cl.errors, (Args{"--lc3:4 has no file before it",
                             "Invalid location --lc0:4: use --lcLINE:COLUMN with numbers from 1",
                             "Invalid location --lc3: use --lcLINE:COLUMN with numbers from 1",
                             "Invalid location --lc3:x: use --lcLINE:COLUMN with numbers from 1"}));
  ASSERT_EQ(cl.files.size(), 2u);
  EXPECT_EQ(cl.files[1].path, "--lc");
}

// All calls go into one log, so a test can check the order between different kinds of call and not
// just their number.
struct Recorder : CommandLineTarget {
  std::vector<std::string> log;
  void open_path_or_report(const std::string& p, std::optional<FilePosition> pos) override {
    log.push_back("open " + p + (pos ? ":" + std::to_string(pos->first) + ":" + std::to_string(pos->second) : ""));
  }
  void mark_active_read_only() override { log.push_back("read-only"); }
  void set_problem_status(const std::string& t) override { log.push_back("status " + t); }
  void set_pending_macro_run(std::string v) override { log.push_back("macro " + v); }
  void set_pending_script_run(std::string v) override { log.push_back("script " + v); }
};

TEST_F(CommandLineTest, ApplyOpensMarksAndReportsInOrder) {
  Recorder r;
  // Marking works on the active document, so it must follow each open and not come once at the
  // end. The errors are joined into a single status, set after the opens.
  apply_command_line(r, {"-r", "a.txt:2", "-q", "-z", "b.txt", "-s", "x.js"});
  EXPECT_EQ(r.log, (Args{"open a.txt:2:1", "read-only", "open b.txt", "read-only",
                         "status Unknown option -q; Unknown option -z", "script x.js"}));
}

}  // namespace
}  // namespace penwright::app
