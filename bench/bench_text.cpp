// Sorting 100 MB of generated words, beside GNU sort on the same text in the same run.
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "penwright-text/sort.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright::text;

std::uint64_t splitmix64(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr std::size_t text_size = 102'294'021;
constexpr unsigned long text_crc = 0xd2c6c3d8;

// 2.16 M lines of 8 to 78 bytes of words from a 4096-word vocabulary with a skewed choice.
std::string build_text() {
  std::vector<std::string> words(4096);
  for (std::uint64_t k = 0; k < words.size(); ++k) {
    const std::uint64_t h = splitmix64((std::uint64_t{1} << 32) + k);
    for (std::uint64_t j = 0; j < 1 + h % 10; ++j) words[k] += static_cast<char>('a' + ((h >> (6 * j + 4)) & 63) % 26);
  }
  std::string text;
  text.reserve(text_size);
  for (std::uint64_t i = 0; i < 2'160'000; ++i) {
    const std::size_t line_start = text.size();
    const std::uint64_t target = 8 + splitmix64(i) % 71;
    for (std::uint64_t c = 0; text.size() - line_start < target; ++c) {
      const std::uint64_t r = splitmix64(256 * i + c);
      for (const int s : {0, 24}) {
        if (text.size() - line_start >= target) break;
        if (text.size() > line_start) text += ' ';
        text += words[((r >> s & 4095) * (r >> (s + 12) & 4095)) >> 12];
      }
    }
    text += '\n';
  }
  return text;
}

// The text once per run, and the same bytes in a file for GNU sort.
struct Input {
  std::string text = build_text();
  bool valid = text.size() == text_size &&
               crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())) == text_crc;
  fs::path file = fs::temp_directory_path() / ("penwright-bench-sort-" + std::to_string(getpid()) + ".txt");

  Input() {
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  ~Input() { fs::remove(file); }
};

const Input& input() {
  static const Input once;
  return once;
}

double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return status == 0 ? took.count() : -1;
}

// Runs our sort as the benchmark's loop, then GNU sort once, and reports both and their ratio.
void sort_beside_gnu(benchmark::State& state, const SortOptions& options, const char* gnu_flags) {
  const Input& in = input();
  if (!in.valid) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto sorted = sort_lines(in.text, options);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!sorted || sorted->size() != in.text.size()) state.SkipWithError("the sort lost or added bytes");
    benchmark::DoNotOptimize(sorted);
  }
  ours /= static_cast<double>(state.iterations());
  const double gnu = seconds_of(std::string("LC_ALL=C sort --parallel=1 ") + gnu_flags + " '" + in.file.string() +
                                "' -o /dev/null");
  if (gnu <= 0) state.SkipWithError("GNU sort failed");
  state.counters["gnu_sort_s"] = gnu;
  state.counters["time_over_gnu"] = ours / gnu;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void BM_SortLines100MB(benchmark::State& state) {
  sort_beside_gnu(state, {}, "");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Run this benchmark alone (--benchmark_filter) for a figure of its own.
  state.counters["peak_rss_ratio"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(text_size);
}
BENCHMARK(BM_SortLines100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortLinesIgnoreCaseKey100MB(benchmark::State& state) {
  SortOptions options;
  options.ignore_case = true;
  KeySpec from_second;
  from_second.first_field = 2;
  options.keys = {from_second};
  sort_beside_gnu(state, options, "-f -k2");
}
BENCHMARK(BM_SortLinesIgnoreCaseKey100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
