// Search speed on 50 MB of short lines: counting dense matches and a literal Replace All.
// Compared by hand with `grep -c a` and `sed 's/x/y/g'` on the same generated text.
#include <benchmark/benchmark.h>

#include <string>

#include "penwright-search/replace.hpp"
#include "penwright-search/search.hpp"

namespace {

using namespace penwright::search;

// 5 million lines "<first> b c d e\n": 50 MB.
std::string short_lines(char first) {
  std::string line = " b c d e\n";
  line.insert(line.begin(), first);
  std::string text;
  text.reserve(line.size() * 5'000'000);
  for (int i = 0; i < 5'000'000; ++i) text += line;
  return text;
}

CompiledSearch literal(const char* pattern) {
  SearchQuery query;
  query.pattern = pattern;
  query.match_case = true;
  return *compile_query(query, SearchContext{"", "", "\n"});
}

void BM_CountMatchesDense(benchmark::State& state) {
  const std::string text = short_lines('a');
  const CompiledSearch search = literal("a");
  for (auto _ : state) {
    const auto found = find_in_range(search, text, 0, text.size());
    if (found.matches.size() != 5'000'000 || found.stop) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found.matches.span(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CountMatchesDense)->Unit(benchmark::kMillisecond);

// Every line holds one "x": 5 million replacements.
void BM_ReplaceAllLiteral50MB(benchmark::State& state) {
  const std::string text = short_lines('x');
  const CompiledSearch search = literal("x");
  const ParsedReplacement replacement = *parse_replacement_for(search, "y", SearchContext{"", "", "\n"});
  for (auto _ : state) {
    const auto replaced = replace_all_in_range(search, replacement, text, 0, text.size());
    if (replaced.count != 5'000'000 || replaced.stop) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(replaced.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReplaceAllLiteral50MB)->Unit(benchmark::kMillisecond);

}  // namespace
