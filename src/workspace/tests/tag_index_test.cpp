// The tag file reader on hand-made lines and on what universal ctags writes for sources whose lines
// hold ;", backslashes, slashes and a final $, checked against the sources and readtags; Find
// Symbol's matching, checked against a plain lower-cased substring test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include <sstream>

#include "workspace/symbol_index.hpp"
#include "workspace/tag_index.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

const fs::path project = "/proj";

TagEntry entry(std::string name, fs::path path, std::string pattern, std::optional<std::uint64_t> line) {
  return {std::move(name), std::move(path), std::move(pattern), line};
}

TEST(TagIndex, LinesAsTheFormatHasThem) {
  struct Case {
    std::string_view line;
    std::optional<TagEntry> entry;
  };
  const Case cases[] = {
      {"!_TAG_FILE_FORMAT\t2\t/extended format/", std::nullopt},
      {"name\tsrc/a.c", std::nullopt},
      {"name", std::nullopt},
      {"name\ta.c\t", entry("name", "/proj/a.c", "", std::nullopt)},
      {"main\tsrc/a.c\t/^int main(void)$/;\"\tf\tline:42", entry("main", "/proj/src/a.c", "int main(void)", 42)},
      {"v\ta.c\t17;\"\tv", entry("v", "/proj/a.c", "17", 17)},
      {"f\ta.c\t/^f$/;\"\tf\tline:", entry("f", "/proj/a.c", "f", std::nullopt)},
      {"f\ta.c\t/^f$/;\"\tline:x\tline:9", entry("f", "/proj/a.c", "f", std::nullopt)},
      {"f\ta.c\t12;\"\tline:x", entry("f", "/proj/a.c", "12", 12)},
      {"f\ta.c\t/^f$/;\"\tline:+7", entry("f", "/proj/a.c", "f", 7)},
      {"f\ta.c\t/^f$/;\"\tline:-7", entry("f", "/proj/a.c", "f", std::nullopt)},
      {"f\ta.c\t/^f$/;\"\tline:18446744073709551616", entry("f", "/proj/a.c", "f", std::nullopt)},
      {"p\ta.c\t/a\\/b/", entry("p", "/proj/a.c", "a/b", std::nullopt)},
      // A backward search is searched as a forward one.
      {"b\ta.c\t?^back target$?;\"\tf", entry("b", "/proj/a.c", "back target", std::nullopt)},
      {"q\ta.c\t?^a \\? b/c$?", entry("q", "/proj/a.c", "a ? b/c", std::nullopt)},
      // No name, no file (which would be the project folder), or a line 0: not a symbol.
      {"\ta.c\t/^x$/;\"\tline:3", std::nullopt},
      {"x\t\t/^x$/;\"\tline:3", std::nullopt},
      {"x\ta.c\t/^x$/;\"\tline:0", std::nullopt},
      {"x\ta.c\t0", std::nullopt},
      {"abs\t/src/x.c\t3", entry("abs", "/src/x.c", "3", 3)},
      // ctags escapes: \\ for \, \/ for /, \$ for a final $ of the line; ;" may stand inside.
      {"s\ta.c\t/^char *s = \";\";$/;\"\tv\tline:3", entry("s", "/proj/a.c", "char *s = \";\";", 3)},
      {"d\ta.c\t/^x = \"\\\\\\\\\";$/;\"\tline:4", entry("d", "/proj/a.c", "x = \"\\\\\";", 4)},
      {"m\ta.c\t/^int m$ = 1; \\/\\/ cost\\$$/;\"\tline:5", entry("m", "/proj/a.c", "int m$ = 1; // cost$", 5)},
      {"e\ta.c\t/^ends in backslash \\\\$/;\"\tline:6", entry("e", "/proj/a.c", "ends in backslash \\", 6)},
      // A slash after an even run of backslashes closes the address, after an odd run it does not.
      {"r\ta.c\t/a\\\\/;\"\tline:7", entry("r", "/proj/a.c", "a\\", 7)},
      {"o\ta.c\t/a\\\\\\/b/;\"\tline:8", entry("o", "/proj/a.c", "a\\/b", 8)},
      {"l\ta.c\t/a\\x$b/", entry("l", "/proj/a.c", "a\\x$b", std::nullopt)},
      // A search without its closing slash is read as any other address; an escaped caret stays.
      {"u\ta.c\t/^open ended$;\"\tline:2", entry("u", "/proj/a.c", "open ended", 2)},
      {"z\ta.c\t/^$/", entry("z", "/proj/a.c", "", std::nullopt)},
      {"c\ta.c\t/\\^x/", entry("c", "/proj/a.c", "\\^x", std::nullopt)},
  };
  for (const Case& c : cases) {
    const auto entries = parse_ctags_line(c.line, project);
    if (!c.entry) EXPECT_TRUE(entries.empty()) << c.line;
    else EXPECT_EQ(entries, std::vector{*c.entry}) << c.line;
  }
  // Bytes that are not UTF-8 become U+FFFD, in the line that holds them only.
  EXPECT_EQ(parse_ctags_line("caf\xC3\xA9\ta.c\t1\nbad\xFF\ta.c\t/^x\xFE$/\n", project),
            (std::vector{entry("caf\xC3\xA9", "/proj/a.c", "1", 1),
                         entry("bad\xEF\xBF\xBD", "/proj/a.c", "x\xEF\xBF\xBD", std::nullopt)}));
  const std::string unix = "a\tx.c\t/^a$/;\"\tline:1\nb\tx.c\t2\n";
  const std::string windows = "a\tx.c\t/^a$/;\"\tline:1\r\nb\tx.c\t2\r\n";
  EXPECT_EQ(parse_ctags_line(unix, project).size(), 2u);
  EXPECT_EQ(parse_ctags_line(windows, project), parse_ctags_line(unix, project));
}

// The lines of a file, without their terminators.
std::vector<std::string> file_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(platform::testing::read_text(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TagIndex, WhatUniversalCtagsWritesReadsBackAsTheSourceLines) {
  TempDir dir;
  fs::create_directories(dir / "src");
  std::string source;
  const char* const lines[] = {
      "const char *semi = \";\\\";\";",
      "const char *slash = \"a/b//c\";",
      "const char *back = \"\\\\\";",
      "int dollar$ = 1; /* costs $ */",
      "int price = 2; /* $",
      "#define LAST_DOLLAR \"$\"",
      "int after_tab\t= 3;",
  };
  for (const char* line : lines) source += std::string(line) + "\n";
  for (int i = 0; i < 200; ++i) source += "int var_" + std::to_string(i) + " = " + std::to_string(i) + "; /* ;\" / \\ $ */\n";
  platform::testing::write_text(dir / "src" / "gen.c", source);
  const auto made = platform::run_capture("/bin/sh", {"-c", "cd '" + dir.path().string() +
                                                                "' && ctags -R --fields=+n -f tags . 2>&1"});
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->exit_status, 0) << made->output;

  const auto index = read_tag_index(dir / "tags", dir.path());
  ASSERT_TRUE(index) << index.error();
  std::vector<TagEntry> entries;
  for (std::size_t i = 0; i < index->size(); ++i) entries.push_back(index->entry(i));
  const auto listed = platform::run_capture("/bin/sh", {"-c", "readtags -t '" + (dir / "tags").string() + "' -l"});
  ASSERT_TRUE(listed);
  std::size_t readtags_count = 0;
  for (char c : listed->output) readtags_count += c == '\n';
  EXPECT_EQ(entries.size(), readtags_count);
  EXPECT_GE(entries.size(), 200u);

  const std::vector<std::string> source_lines = file_lines(dir / "src" / "gen.c");
  for (const TagEntry& e : entries) {
    ASSERT_TRUE(e.line) << e.name;
    ASSERT_GE(*e.line, 1u);
    ASSERT_LE(*e.line, source_lines.size());
    EXPECT_EQ(e.path, dir / "src/gen.c");
    EXPECT_EQ(e.pattern, source_lines[*e.line - 1]) << e.name;
  }
  EXPECT_EQ(read_tag_index(dir / "missing", dir.path()).error().find("No such file or directory") != std::string::npos, true);
}

// A pipe without a writer is not waited on and /dev/zero is not read without end.
TEST(TagIndex, APipeOrADeviceIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  for (const char* name : {"fifo", "zero"}) EXPECT_EQ(read_tag_index(dir / name, dir.path()).error(), "not a regular file");
}

TEST(TagIndex, AFileReadInPiecesGivesWhatItsWholeTextGives) {
  TempDir dir;
  // Lines cut by the reader's 1 MiB pieces, one line longer than a piece, no final line feed.
  std::string text;
  for (int i = 0; i < 40'000; ++i) text += "s" + std::to_string(i) + "\tf" + std::to_string(i / 1000) + ".c\t/^int s" +
                                             std::to_string(i) + ";$/;\"\tv\tline:" + std::to_string(i + 1) + "\n";
  text += "long\tl.c\t/^" + std::string(1'500'000, 'x') + "$/\n";
  for (int i = 0; i < 20'000; ++i) text += "t" + std::to_string(i) + "\tt.c\t" + std::to_string(i + 1) + "\n";
  text += "last\tl.c\t9";
  ASSERT_GT(text.size(), 3u << 20);
  platform::testing::write_text(dir / "tags", text);
  const auto index = read_tag_index(dir / "tags", dir.path());
  ASSERT_TRUE(index) << index.error();
  std::vector<TagEntry> read;
  for (std::size_t i = 0; i < index->size(); ++i) read.push_back(index->entry(i));
  const std::vector<TagEntry> whole = parse_ctags_line(text, dir.path());
  ASSERT_EQ(whole.size(), 60'002u);
  EXPECT_TRUE(read == whole);
  EXPECT_EQ(read.back(), entry("last", dir / "l.c", "9", 9));
  EXPECT_EQ(read[40'000].pattern.size(), 1'500'000u);
}

// A line past the limit is left out and counted, in a text and in a file read in pieces, where it
// is passed over without being held: here a limit of 100 bytes stands for the real one.
TEST(TagIndex, LinesLongerThanTheLimitAreLeftOutAndCounted) {
  TempDir dir;
  const std::string fits = "f\ta.c\t/^" + std::string(100 - 10, 'x') + "$/";  // 100 bytes
  ASSERT_EQ(fits.size(), 100u);
  const std::string text = "a\ta.c\t1\n" + fits + "\r\n" + fits + "y\n" + "huge\ta.c\t/^" + std::string(3'000'000, 'h') +
                           "$/\n" + std::string(5'000'000, 'n') + "\tb.c\t2\nb\tb.c\t3\n" + std::string(2'500'000, 'z');
  platform::testing::write_text(dir / "tags", text);
  const auto read = read_tag_index(dir / "tags", dir.path(), 100);
  ASSERT_TRUE(read) << read.error();
  const TagIndex whole(text, dir.path(), 100);
  for (const TagIndex* index : {&*read, &whole}) {
    ASSERT_EQ(index->size(), 3u);
    EXPECT_EQ(index->name(0), "a");
    EXPECT_EQ(index->pattern(1), std::string(90, 'x'));
    EXPECT_EQ(index->name(2), "b");
    EXPECT_EQ(index->long_lines(), 4u);
  }
  // The real limit lets a line of a few megabytes through.
  EXPECT_EQ(read_tag_index(dir / "tags", dir.path())->long_lines(), 1u);
}

SymbolIndex symbols_named(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\ta.c\t1\n";
  return make_symbol_index(TagIndex(std::move(text), project));
}

TEST(SymbolMatches, LowerCasedNamesHoldingTheQueryInFileOrder) {
  const SymbolIndex index =
      symbols_named({"Alpha", "alphabet", "BETA_alpha", "gamma", "\xC3\x84rger", "bad\xFFname", "al", "lpha"});
  struct Case {
    std::string query;
    std::vector<std::size_t> want;
  };
  for (const Case& c : std::vector<Case>{{"alpha", {0, 1, 2}},
                                         {"ALPHA", {0, 1, 2}},
                                         {"a_a", {2}},
                                         {"\xC3\xA4r", {4}},
                                         {"\xC3\x84R", {4}},
                                         {"d\xEF\xBF\xBDn", {5}},
                                         {"alal", {}},  // never across two names
                                         {"a\nl", {}},
                                         {"", {0, 1, 2, 3, 4, 5, 6, 7}}})
    EXPECT_EQ(find_symbol_matches(index, lower_symbol_text(c.query)), c.want) << c.query;
}

TEST(SymbolMatches, AtMostFiveHundredAndFoundAgainOnlyWhenTheQueryChanges) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back((i % 3 == 0 ? "var_" : "fn_") + std::to_string(i));
  auto index = std::make_shared<const SymbolIndex>(symbols_named(names));
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < names.size() && plain.size() < symbol_match_limit; ++i)
    if (names[i].find("r_1") != std::string::npos) plain.push_back(i);
  SymbolPicker picker{index, "VaR_", std::nullopt, {}};
  update_symbol_matches(picker);
  EXPECT_EQ(picker.matches.size(), symbol_match_limit);
  EXPECT_EQ(picker.matches.back(), 1497u);
  picker.query = "r_1";
  update_symbol_matches(picker);
  EXPECT_EQ(picker.matches, plain);
  picker.matches.clear();
  update_symbol_matches(picker);  // the same query: nothing is searched
  EXPECT_TRUE(picker.matches.empty());
}

}  // namespace
}  // namespace penwright::workspace
