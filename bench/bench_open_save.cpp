// Opening a 100 MB UTF-8 file into a document and saving a 50 MB one, through the App's own paths;
// the memory a save in an East Asian encoding adds, beside iconv converting the same text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "bench_app.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using penwright::app::App;

using penwright::bench::sample_text;

fs::path scratch_file(const char* name) { return fs::temp_directory_path() / name; }

double peak_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_OpenUtf8_100MB(benchmark::State& state) {
  const fs::path path = scratch_file("penwright-bench-open-100mb.txt");
  const std::size_t size = 100'000'000;  // 2 million lines of 50 bytes
  {
    // Written in 1 MB pieces, so that the peak memory below is the open's own.
    const std::string piece = sample_text(1'000'000);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (std::size_t written = 0; written < size; written += piece.size()) std::fwrite(piece.data(), 1, piece.size(), f);
    std::fclose(f);
  }
  const double rss_before = peak_rss_bytes();
  for (auto _ : state) {
    App app = penwright::bench::in_memory_app();
    auto opened = penwright::app::open_path(app, path, std::nullopt, true);
    // A file this large waits for the frames that say it is loading; these stand in for three frames.
    for (int frame = 0; frame < 3; ++frame) penwright::app::run_pending_load(app);
    if (!opened || app.tabs->size() != 1) state.SkipWithError("the file did not open");
    benchmark::DoNotOptimize(*app.documents);
    state.PauseTiming();
    app.documents->clear();
    state.ResumeTiming();
  }
  state.counters["peak_over_file"] = (peak_rss_bytes() - rss_before) / static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  fs::remove(path);
}
BENCHMARK(BM_OpenUtf8_100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save50MB(benchmark::State& state) {
  const fs::path path = scratch_file("penwright-bench-save-50mb.txt");
  App app = penwright::bench::in_memory_app();
  penwright::app::add_document_tab(app, penwright::doc::Document::from_text(sample_text(50'000'000),
                                                                              penwright::doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t id = (*app.tabs)[0].document_id;
  for (auto _ : state) {
    if (!penwright::app::save_document(app, id, path, false)) state.SkipWithError("the save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 50'000'000));
  fs::remove(path);
}
BENCHMARK(BM_Save50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

long status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size() + 1)) * 1024;
  }
  return -1;
}

struct PeerRun {
  double seconds = 0;
  double peak_bytes = 0;
};

// `iconv -f UTF-8 -t {charset} {input} > {output}`: wall time, and the peak RSS as GNU time reports
// it (a child's own rusage would carry this process's peak over from before its exec).
PeerRun run_iconv(const std::string& charset, const fs::path& input, const fs::path& output) {
  const fs::path peak_file = scratch_file("penwright-bench-iconv-peak.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", peak_file.string(), "/usr/bin/iconv",
                                   "-f", "UTF-8", "-t", charset, input.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = -1;
  PeerRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double kib = 0;
    std::ifstream(peak_file) >> kib;
    run.peak_bytes = kib * 1024.0;
  }
  posix_spawn_file_actions_destroy(&actions);
  fs::remove(peak_file);
  return run;
}

// Saves 50 MB of Japanese text with ASCII in an East Asian encoding. The peak is reset before each
// save (5 to clear_refs), so save_peak_over_file is what the save itself adds, over the file's size.
void save_encoded(benchmark::State& state, const char* encoding, const std::string& charset) {
  const std::size_t size = 50'000'000;
  std::string line = "\u65E5\u672C\u8A9E\u306E\u6587\u3068\u6F22\u5B57\u3001\u30AB\u30BF\u30AB\u30CA text 0123456789\n";
  std::string text;
  text.reserve(size);
  while (text.size() + line.size() <= size) text += line;
  const fs::path source = scratch_file("penwright-bench-save-encoded-source.txt");
  const fs::path path = scratch_file("penwright-bench-save-encoded.txt");
  const fs::path copy = scratch_file("penwright-bench-save-encoded-iconv.txt");
  std::ofstream(source, std::ios::binary) << text;
  App app = penwright::bench::in_memory_app();
  penwright::app::add_document_tab(
      app, penwright::doc::Document::from_text(std::move(text), penwright::doc::LineEnding::Lf, encoding));
  const std::uint64_t id = (*app.tabs)[0].document_id;
  double added = 0;
  PeerRun peer;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5\n";
    const double before = static_cast<double>(status_bytes("VmRSS:"));
    const auto started = std::chrono::steady_clock::now();
    if (!penwright::app::save_document(app, id, path, false)) state.SkipWithError("the save failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    added = std::max(added, static_cast<double>(status_bytes("VmHWM:")) - before);
    const PeerRun run = run_iconv(charset, source, copy);
    peer.seconds += run.seconds;
    peer.peak_bytes = std::max(peer.peak_bytes, run.peak_bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["encoded_bytes"] = static_cast<double>(fs::file_size(path));
  state.counters["save_peak_added"] = added;
  state.counters["save_peak_over_file"] = added / static_cast<double>(size);
  state.counters["iconv_seconds"] = peer.seconds / static_cast<double>(state.iterations());
  state.counters["iconv_peak_rss"] = peer.peak_bytes;
  for (const fs::path& p : {source, path, copy}) fs::remove(p);
}

void BM_SaveShiftJis50MB(benchmark::State& state) { save_encoded(state, "CP932", "SHIFT_JIS"); }
BENCHMARK(BM_SaveShiftJis50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SaveIso2022Jp2_50MB(benchmark::State& state) { save_encoded(state, "ISO-2022-JP2", "ISO-2022-JP-2"); }
BENCHMARK(BM_SaveIso2022Jp2_50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SaveIbm930_50MB(benchmark::State& state) { save_encoded(state, "CP930", "IBM930"); }
BENCHMARK(BM_SaveIbm930_50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
