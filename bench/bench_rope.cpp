// Rope benchmarks: building 100 MB, single-char inserts (random and coherent), line/char conversions.
#include <rope/rope.hpp>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <string>

namespace {

// About 100 MB in about 2 million lines of mixed ASCII and multi-byte text.
const std::string& text_100mb() {
  // Built on first use and shared by all the benchmarks here; the fixed seed makes it the same in
  // every run.
  static const std::string text = [] {
    std::string s;
    s.reserve(100u << 20);
    std::mt19937 rng(7);
    const char* words[] = {"alpha", "beta", "gamma", "δέλτα", "epsilon", "中文", "zeta", "eta", "theta", "ïota"};
    while (s.size() < (100u << 20)) {
      // 4 to 13 words a line. The size is tested only between lines, so the text ends on a line
      // break, slightly over 100 MiB.
      int n = 4 + static_cast<int>(rng() % 10);
      for (int i = 0; i < n; ++i) {
        s += words[rng() % 10];
        s += ' ';
      }
      s += "\n";
    }
    return s;
  }();
  return text;
}

void BM_RopeBuild100MB(benchmark::State& state) {
  const std::string& text = text_100mb();
  std::size_t heap = 0;
  for (auto _ : state) {
    std::size_t before = mallinfo2().uordblks;
    rope::Rope r(text);
    // Taken while r is alive, so the difference is the heap the rope holds. Its destruction at the
    // end of the pass is timed as well.
    heap = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(r.len_lines());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["lines"] = static_cast<double>(rope::Rope(text).len_lines());
  state.counters["heap_ratio"] = static_cast<double>(heap) / static_cast<double>(text.size());
}
BENCHMARK(BM_RopeBuild100MB)->Unit(benchmark::kMillisecond);

void BM_RopeInsertRandom(benchmark::State& state) {
  rope::Rope r(text_100mb());
  std::mt19937_64 rng(1);
  for (auto _ : state) {
    // The + 1 allows the end of the text as a position. The length is read anew because each
    // insert adds a character.
    r.insert(rng() % (r.len_chars() + 1), "x");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RopeInsertRandom);

void BM_RopeInsertCoherent(benchmark::State& state) {
  rope::Rope r(text_100mb());
  // Each insert lands just after the last one, as in typing.
  std::size_t at = r.len_chars() / 3;
  for (auto _ : state) {
    r.insert(at++, "x");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RopeInsertCoherent);

void BM_RopeCharToLine(benchmark::State& state) {
  // Lookups leave the rope unchanged, so one static copy serves repeated calls, while the insert
  // benchmarks build their own.
  static const rope::Rope r(text_100mb());
  std::mt19937_64 rng(2);
  for (auto _ : state) benchmark::DoNotOptimize(r.char_to_line(rng() % (r.len_chars() + 1)));
}
BENCHMARK(BM_RopeCharToLine);

void BM_RopeLineToChar(benchmark::State& state) {
  static const rope::Rope r(text_100mb());
  std::mt19937_64 rng(3);
  // Arguments run from 0 to len_lines() inclusive.
  for (auto _ : state) benchmark::DoNotOptimize(r.line_to_char(rng() % (r.len_lines() + 1)));
}
BENCHMARK(BM_RopeLineToChar);

}  // namespace
