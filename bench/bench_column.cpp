// Column operations on the sort benchmark's text, each beside its peer tool on the same file in the
// same run: deleting columns beside cut, numbering every row beside nl, and the fixed-width
// conversion beside column -t.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "penwright-text/column.hpp"
#include "sort_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright::text;
using namespace penwright::bench;

// The text, and a file of it for the peer tool; `commas` writes every space as ",".
struct ColumnInput {
  std::string text;
  bool valid;
  fs::path file;

  explicit ColumnInput(bool commas) : text(build_text()), valid(matches(text, text_size, text_crc)) {
    if (commas) std::ranges::replace(text, ' ', ',');
    file = fs::temp_directory_path() /
           ("penwright-bench-column-" + std::to_string(getpid()) + (commas ? "-commas" : "") + ".txt");
    write_file(file, text);
  }
  ~ColumnInput() { fs::remove(file); }
};

const ColumnInput& plain_input() {
  static const ColumnInput once(false);
  return once;
}

const ColumnInput& comma_input() {
  static const ColumnInput once(true);
  return once;
}

std::uint64_t rows_of(const std::string& text) { return static_cast<std::uint64_t>(std::ranges::count(text, '\n')) + 1; }

// Times `ours` as the benchmark's loop, then the peer command once on the same file, and reports
// both and their ratio.
template <class Ours>
void beside_peer(benchmark::State& state, const ColumnInput& in, const std::string& peer, const char* name, Ours&& ours) {
  if (!in.valid) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = ours(in.text);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) state.SkipWithError(result.error().text().c_str());
    benchmark::DoNotOptimize(result);
  }
  seconds /= static_cast<double>(state.iterations());
  const double theirs = seconds_of(peer + " '" + in.file.string() + "' >/dev/null");
  if (theirs <= 0) state.SkipWithError("the peer tool failed");
  state.counters[std::string(name) + "_s"] = theirs;
  state.counters[std::string("time_over_") + name] = seconds / theirs;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void BM_DeleteColumns100MB(benchmark::State& state) {
  const std::uint64_t rows = rows_of(plain_input().text);
  beside_peer(state, plain_input(), "LC_ALL=C cut --complement -c 11-20", "cut", [&](const std::string& text) {
    return delete_columns(text, ColumnBlock{0, rows - 1, 10, 20}, 4);
  });
}
BENCHMARK(BM_DeleteColumns100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InsertNumber100MB(benchmark::State& state) {
  const std::uint64_t rows = rows_of(plain_input().text);
  beside_peer(state, plain_input(), "LC_ALL=C nl -ba -w7", "nl", [&](const std::string& text) {
    return insert_number_column(text, 0, rows - 1, 0, false, 0, NumberOptions{}, 4);
  });
}
BENCHMARK(BM_InsertNumber100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToFixedWidth100MB(benchmark::State& state) {
  beside_peer(state, comma_input(), "LC_ALL=C column -t -s, -o,", "column", [](const std::string& text) {
    return to_fixed_width(text, U',', measure_field_widths(text, U',', true, 4), true, true, 4);
  });
}
BENCHMARK(BM_ToFixedWidth100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
