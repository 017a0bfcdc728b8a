// Opening a 100 MB UTF-8 file into a document and saving a 50 MB one, through the App's own paths.
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "app/app_ops.hpp"
#include "doc/history.hpp"

namespace {

namespace fs = std::filesystem;
using penwright::app::App;

App bench_app() {
  App app;
  app.settings = penwright::settings::open_settings_store(
                     brisa::settings::settings_store_options(brisa::settings::SettingsLocationRequest::InMemory))
                     .store;
  return app;
}

// About `bytes` of 50-byte lines with some non-ASCII text.
std::string sample_text(std::size_t bytes) {
  std::string line = "Zeile mit \xC3\xBC und \xE2\x82\xAC, number 0000000000000\n";
  line.resize(49, 'x');
  line += '\n';
  std::string text;
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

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
    App app = bench_app();
    auto opened = penwright::app::open_path(app, path, std::nullopt, true);
    // A file this large waits for the frames that say it is loading; these stand in for three frames.
    for (int frame = 0; frame < 3; ++frame) penwright::app::run_pending_load(app);
    if (!opened || app.tabs.size() != 1) state.SkipWithError("the file did not open");
    benchmark::DoNotOptimize(app.documents);
    state.PauseTiming();
    app.documents.clear();
    state.ResumeTiming();
  }
  state.counters["peak_over_file"] = (peak_rss_bytes() - rss_before) / static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  fs::remove(path);
}
BENCHMARK(BM_OpenUtf8_100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save50MB(benchmark::State& state) {
  const fs::path path = scratch_file("penwright-bench-save-50mb.txt");
  App app = bench_app();
  penwright::app::add_document_tab(app, penwright::doc::Document::from_text(sample_text(50'000'000),
                                                                              penwright::doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t id = app.tabs[0].document_id;
  for (auto _ : state) {
    if (!penwright::app::save_document(app, id, path, false)) state.SkipWithError("the save failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 50'000'000));
  fs::remove(path);
}
BENCHMARK(BM_Save50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
