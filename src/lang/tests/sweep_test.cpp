// Real code no one here wrote, through every language: no crash, and tokens that cover each line.
#include <gtest/gtest.h>

#include "lang/fold.hpp"
#include "lang/function_list.hpp"
#include "lang/highlight_cache.hpp"
#include "test_support.hpp"

namespace penwright::lang {
namespace {

namespace fs = std::filesystem;

// Tokenizes a whole file line by line with the state carried along, checks each line's coverage and
// that the state-only pass agrees; returns the number of lines.
std::size_t sweep(const LanguageDef& lang, const fs::path& path, const std::vector<std::string>& lines) {
  LineState state = LineState::Normal;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TokenizedLine t = tokenize_line(lang, lines[i], state);
    std::string problem = test::coverage_problem(lines[i], t.tokens);
    if (lang.id == "text" && lines[i].empty()) problem = t.tokens.empty() ? "" : "tokens on an empty line";
    EXPECT_EQ(problem, "") << lang.id << " " << path.string() << ":" << i + 1;
    EXPECT_EQ(line_exit_state(lang, lines[i], state), t.exit) << lang.id << " " << path.string() << ":" << i + 1;
    if (!problem.empty()) return i;
    state = t.exit;
  }
  return lines.size();
}

bool any_file(const fs::path&) { return true; }
// Each file in its own language (the headers as C/C++, whatever their name); every 25th file also in
// all 29 languages, with the fold ranges and the function list run over it too.
void sweep_tree(const fs::path& root, std::string_view id, bool (*keep)(const fs::path&), std::size_t cap) {
  auto files = test::sample_files(root, keep, cap);
  if (files.empty()) GTEST_SKIP() << root.string() << " is not here";
  std::size_t total = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    auto lines = test::split_lines(test::read_file(files[k]));
    total += sweep(language_by_id(id), files[k], lines);
    if (k % 25 != 0) continue;
    for (const LanguageDef& lang : LANGUAGES) {
      sweep(lang, files[k], lines);
      LineSource source = test::list_source(lines);
      auto ends = fold_range_ends(lang, source, lines.size(), 4, gutter_fold_scan_limit);
      for (std::size_t s = 0; s < lines.size(); s += 97)
        EXPECT_EQ(ends[s], find_fold_range(lang, source, s, lines.size(), 4, gutter_fold_scan_limit))
            << lang.id << " " << files[k].string() << ":" << s + 1;
      for (const FunctionEntry& e : function_list(lang, source, lines.size())) {
        EXPECT_FALSE(e.text.empty());
        EXPECT_LT(e.line, lines.size());
      }
    }
  }
  EXPECT_GT(total, 10000u);
}

TEST(Sweep, SystemHeaders) { sweep_tree("/usr/include", "c", any_file, 1500); }

TEST(Sweep, PythonStandardLibrary) { sweep_tree("/usr/lib/python3.11", "python", test::is_python, 700); }

}  // namespace
}  // namespace penwright::lang
