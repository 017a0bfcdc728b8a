// Fold ranges: the bracket and indentation rules, the all-lines pass against the one-line search,
// and Python's own parser as the judge of where an indented block ends.
#include <cstdio>
#include <unistd.h>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lang/fold.hpp"
#include "test_support.hpp"
#include "penwright_lang_tests_paths.hpp"

namespace penwright::lang {
namespace {

namespace fs = std::filesystem;
using Ends = std::vector<std::optional<std::uint64_t>>;

// Each expected value here is the 0-based last line of a fold, or nullopt where a line opens none.
// fold_at asks find_fold_range about one start line with a tab width of 4, while single_ends asks
// it about every line in turn and so builds the reference that fold_range_ends has to equal.
// collapse_all_folds is checked on short lists, and the last test compares real Python files with
// the output of a helper script.
std::optional<std::uint64_t> fold_at(std::string_view id, const std::vector<std::string>& lines, std::uint64_t start,
                                     std::uint64_t limit = collapse_all_scan_limit) {
  return find_fold_range(language_by_id(id), test::list_source(lines), start, lines.size(), 4, limit);
}

// Slot s holds the answer for start line s, so the result lines up index by index with what
// fold_range_ends returns. It starts a new search per line, which is why callers keep the input or
// the number of files small.
Ends single_ends(const LanguageDef& lang, const std::vector<std::string>& lines, std::uint64_t tab, std::uint64_t limit) {
  Ends ends;
  for (std::uint64_t s = 0; s < lines.size(); ++s)
    ends.push_back(find_fold_range(lang, test::list_source(lines), s, lines.size(), tab, limit));
  return ends;
}

TEST(BracketDepth, CountsOutsideQuotesAndComments) {
  EXPECT_EQ(bracket_depth("int f() {"), 1);
  EXPECT_EQ(bracket_depth("if (a) { x(); }"), 0);
  // The "(" inside the quotes is skipped: the call's own parentheses cancel out and the brace
  // leaves 1.
  EXPECT_EQ(bracket_depth("call(\"(\", x) {"), 1);
  EXPECT_EQ(bracket_depth("x = 1; // {"), 0);
  // Three quoted stretches hide an escaped quote, a ")" and a "]", so just the bare "(" and "["
  // count.
  EXPECT_EQ(bracket_depth("'\\'' ( `)` [\"\\\"]\""), 2);
  // The depth is a plain difference and may go negative, which lets a line close brackets opened
  // on earlier lines.
  EXPECT_EQ(bracket_depth("})]"), -3);
  EXPECT_EQ(bracket_depth("a / b {"), 1);
  EXPECT_EQ(bracket_depth("\"open ( {"), 0);  // the quote ends with the line
  EXPECT_EQ(bracket_depth("\u00e9( \u4e2d["), 2);
}

TEST(FoldRange, ByBrackets) {
  EXPECT_EQ(fold_at("c", {"int f() {", "  a;", "  b;", "}"}, 0), 2u);
  // With the closing line directly below, stopping above it would leave nothing to fold, so the
  // closing line itself is the end.
  EXPECT_EQ(fold_at("c", {"{", "}"}, 0), 1u);
  EXPECT_EQ(fold_at("c", {"if (a) { x(); }", "y;"}, 0), std::nullopt);
  // A bracket that is still open at the end of the text makes no fold.
  EXPECT_EQ(fold_at("c", {"{", "  x", "  y"}, 0), std::nullopt);
  EXPECT_EQ(fold_at("c", {"   ", "{", "}"}, 0), std::nullopt);
  EXPECT_EQ(fold_at("c", {"f({", "", "  [", "  ]})", "z"}, 0), 2u);
  EXPECT_EQ(fold_at("json", {"{", "\"a\": [1,", "2]", "}"}, 0), 2u);
  EXPECT_EQ(fold_at("perl", {"sub f {", "x", "}"}, 0), 1u);
  // The closing line lies exactly at the scan limit: not found; one line further in, found.
  std::vector<std::string> long_block{"{"};
  for (int i = 0; i < 9; ++i) long_block.push_back("x");
  long_block.push_back("}");
  EXPECT_EQ(fold_at("c", long_block, 0, 10), std::nullopt);
  EXPECT_EQ(fold_at("c", long_block, 0, 11), 9u);
  // The list has 11 lines, so start 11 is one past the last and must give no fold rather than read
  // out of range.
  EXPECT_EQ(fold_at("c", long_block, 11), std::nullopt);
}

TEST(FoldRange, ByIndentation) {
  // Blank lines after the block do not belong to it, so the end is 2 and not 3.
  EXPECT_EQ(fold_at("python", {"def f():", "    a", "    b", "", "def g():"}, 0), 2u);
  EXPECT_EQ(fold_at("python", {"", "    a"}, 0), std::nullopt);
  EXPECT_EQ(fold_at("python", {"x", "y", "  "}, 0), std::nullopt);
  EXPECT_EQ(fold_at("python", {"class A:", "  def f(self):", "", "      pass", "  x = 1", "y"}, 0), 4u);
  EXPECT_EQ(fold_at("python", {"class A:", "  def f(self):", "", "      pass", "  x = 1", "y"}, 1), 3u);
  // A tab reaches the next multiple of the tab width (4 here), an ideographic space is two columns.
  EXPECT_EQ(fold_at("yaml", {"  a:", "\tb", "c"}, 0), 1u);
  EXPECT_EQ(fold_at("yaml", {"  a:", "\u3000b", "c"}, 0), std::nullopt);
  EXPECT_EQ(fold_at("yaml", {" a:", "\u3000b", "c"}, 0), 1u);
  EXPECT_EQ(fold_at("markdown", {"- a", "  - b", "  - c"}, 0, 2), 1u);
  EXPECT_EQ(fold_at("text", {"a", " b"}, 0), 1u);
}

TEST(FoldRange, AllLinesAtOnceMatchOneAtATime) {
  // The fixed seed makes a failing round repeatable. The pieces include unpaired quotes and a
  // comment start, so brackets often end up hidden.
  std::mt19937 rng(7);
  const char* pieces[] = {"{", "}", "(", ")", "[", "]", "\"{\"", "// {", "x", " ", "\t", "'", "`"};
  for (std::string_view id : {"c", "python", "css"}) {
    const LanguageDef& lang = language_by_id(id);
    for (int round = 0; round < 40; ++round) {
      std::vector<std::string> lines(1 + rng() % 60);
      for (std::string& line : lines)
        for (unsigned k = rng() % 6; k > 0; --k) line += pieces[rng() % std::size(pieces)];
      // Small limits put many closing lines just inside or just outside the scan window, where the
      // two searches could differ by one.
      for (std::uint64_t limit : {1u, 2u, 5u, 1000u}) {
        std::uint64_t tab = 1 + rng() % 8;
        ASSERT_EQ(fold_range_ends(lang, test::list_source(lines), lines.size(), tab, limit),
                  single_ends(lang, lines, tab, limit))
            << id << " round " << round << " limit " << limit;
      }
    }
  }
}

TEST(FoldRange, CollapseAllSkipsRegionsInsideFoldedOnes) {
  std::vector<std::string> lines = {"int f() {", "  if (x) {", "    y;", "  }", "}", "", "void g() {", "}", "{"};
  EXPECT_EQ(collapse_all_folds(language_by_id("c"), test::list_source(lines), lines.size(), 4),
            (std::vector<FoldRange>{{0, 3}, {6, 7}}));
  std::vector<std::string> py = {"class A:", "  def f(self):", "    pass", "def g():", "  pass"};
  EXPECT_EQ(collapse_all_folds(language_by_id("python"), test::list_source(py), py.size(), 4),
            (std::vector<FoldRange>{{0, 2}, {3, 4}}));
}

// Every def and class of a sample of the standard library, where the indentation rule and the
// parser agree by construction (see python_defs.py), ends where the parser says.
TEST(FoldRange, PythonBlocksEndWhereTheParserSays) {
  auto files = test::sample_files("/usr/lib/python3.11", test::is_python, 400);
  if (files.empty()) GTEST_SKIP() << "no Python standard library here";
  // The process id keeps test runs that happen at the same time from overwriting each other's
  // list.
  fs::path list = fs::temp_directory_path() / fmt::format("penwright-lang-py-{}.txt", ::getpid());
  std::string names;
  for (const fs::path& f : files) names += f.string() + "\n";
  test::write_file(list, names);
  std::string command = fmt::format("python3 {}/python_defs.py < {}", PENWRIGHT_LANG_TESTS, list.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // pclose waits for the script and returns its exit status, so a script that failed halfway is
  // not taken for a short but valid answer.
  ASSERT_EQ(::pclose(pipe), 0);
  fs::remove(list);

  const LanguageDef& python = language_by_id("python");
  std::istringstream in(output);
  std::string word;
  std::vector<std::string> lines;
  std::size_t checked = 0, files_seen = 0;
  std::string current;
  // The output is a stream of words: "FILE" and a path, then pairs of 0-based start and end lines
  // for that file. Because words are split at white space, a path must not contain any.
  while (in >> word) {
    if (word == "FILE") {
      in >> current;
      lines = test::split_lines(test::read_file(current));
      ++files_seen;
      // The all-lines pass must agree with the one-line search on real code too (a sample of files).
      if (files_seen % 20 == 0) {
        EXPECT_EQ(fold_range_ends(python, test::list_source(lines), lines.size(), 8, 3000),
                  single_ends(python, lines, 8, 3000)) << current;
      }
      continue;
    }
    std::uint64_t start = std::stoull(word);
    long long end = 0;
    in >> end;
    // The limit is the whole file, so no block is cut short by the scan window.
    auto found = find_fold_range(python, test::list_source(lines), start, lines.size(), 8, lines.size());
    std::optional<std::uint64_t> expected;
    // A negative end stands for a definition that must have no fold.
    if (end >= 0) expected = static_cast<std::uint64_t>(end);
    EXPECT_EQ(found, expected) << current << ":" << start + 1;
    ++checked;
  }
  // These two lower bounds keep the test from passing on nearly empty script output.
  EXPECT_GT(files_seen, files.size() / 2);
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace penwright::lang
