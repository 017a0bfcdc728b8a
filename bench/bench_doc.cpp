// Document model benchmarks: typing into a large document with history, undoing and redoing a
// whole-text replacement, normalising many carets.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "doc/history.hpp"

namespace {

using namespace penwright::doc;

// About 50 MiB in lines of mixed ASCII and multi-byte text; `variant` changes one word per line.
std::string text_50mib(char variant) {
  std::string s;
  s.reserve(51u << 20);
  std::mt19937 rng(11);
  const char* words[] = {"alpha", "beta", "gamma", "δέλτα", "epsilon", "中文", "zeta", "eta"};
  while (s.size() < (50u << 20)) {
    s += variant;
    for (int n = 4 + static_cast<int>(rng() % 10); n > 0; --n) {
      s += words[rng() % 8];
      s += ' ';
    }
    s += '\n';
  }
  return s;
}

void BM_DocTypeChar(benchmark::State& state) {
  Document doc = Document::from_text(text_50mib('a'), LineEnding::Lf, "UTF-8");
  // Some history below the typing, as after a while of editing.
  for (std::uint64_t i = 0; i < 100; ++i) {
    std::uint64_t at = line_start_char(doc, i * 1000);
    replace_ranges(doc, TransactionKind::Standalone, {{at, at + 3}}, {"edit\n"});
  }
  std::uint64_t caret = line_start_char(doc, line_count(doc) / 2);
  std::size_t typed = 0;
  for (auto _ : state) {
    auto carets = replace_ranges(doc, TransactionKind::Typing, {{caret, caret}}, {"x"});
    caret = carets->front().head;
    // A caret move now and then closes the typing group, as in real typing.
    if (++typed % 64 == 0) doc.group_closed = true;
  }
  benchmark::DoNotOptimize(doc.revision);
}
BENCHMARK(BM_DocTypeChar);

void BM_DocUndoRedo50MB(benchmark::State& state) {
  Document doc = Document::from_text(text_50mib('a'), LineEnding::Lf, "UTF-8");
  set_text(doc, text_50mib('b'), {{0, 0}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(undo(doc));
    benchmark::DoNotOptimize(redo(doc));
  }
}
BENCHMARK(BM_DocUndoRedo50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NormalizeSelections10k(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<Selection> carets;
  for (int i = 0; i < 10000; ++i) {
    std::uint64_t a = rng() % 2'000'000;
    carets.push_back(i % 4 == 0 ? Selection{a + rng() % 200, a} : Selection{a, a});
  }
  for (auto _ : state) benchmark::DoNotOptimize(normalize_selections(carets, 1234));
}
BENCHMARK(BM_NormalizeSelections10k)->Unit(benchmark::kMicrosecond);

}  // namespace
