// Find in files: a warm search of real folder trees on one thread, and a results-panel frame of
// 100,000 rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <penwright-io/encoding.hpp>
#include <penwright-search/files.hpp>

#include "app/app_ops.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_ui.hpp"

namespace {

using namespace penwright;

// PENWRIGHT_BENCH_TREE's colon-separated folders, else /usr/include then /usr/share.
std::vector<std::string> bench_folders() {
  const char* env = std::getenv("PENWRIGHT_BENCH_TREE");
  if (!env || !*env) return {"/usr/include", "/usr/share"};
  std::vector<std::string> out;
  std::stringstream in(env);
  for (std::string f; std::getline(in, f, ':');)
    if (!f.empty()) out.push_back(f);
  return out;
}

void BM_FindInFilesTree(benchmark::State& state) {
  search::SearchQuery q;
  q.pattern = "error";
  q.match_case = true;
  const search::CompiledSearch compiled = *search::compile_query(q, search::SearchContext{"", "", "\n"});
  const io::EncodingDef& fallback = io::default_encoding();
  const search::DecodeFn decode = [&](std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
    return io::detect_encoding(bytes, fallback).text;
  };
  const std::atomic<bool> stop{false};
  const auto run = [&] {
    std::uint64_t hits = 0;
    for (const std::string& folder : bench_folders()) {
      search::FindInFilesRequest r = search::default_request();
      r.folder = folder;
      hits += search::collect_search_files(r, compiled, decode, stop, [](const search::FileHit&) {}).hits.size();
    }
    return hits;
  };
  run();  // warm the page cache
  std::uint64_t hits = 0;
  for (auto _ : state) hits = run();
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FindInFilesTree)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindResultsFrame100k(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app;
  find::FindInFilesState& s = *app.find_in_files;
  s.results_shown = true;
  s.results.reserve(100000);
  for (std::uint64_t i = 0; i < 100000; ++i)
    s.results.push_back({"/usr/include/linux/some_header.h", "    return -EINVAL; /* error */", i + 1, 12, 0, 5});
  s.outcome = search::SearchFilesResult{};
  s.outcome->files_searched = 1;
  const auto frame = [&] {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 560));
      ImGui::SetNextWindowSize(ImVec2(1120, 180));
      ImGui::Begin("###fif-results", nullptr, ImGuiWindowFlags_NoDecoration);
      find::draw_find_results(app, ui);
      ImGui::End();
    });
  };
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_FindResultsFrame100k)->Unit(benchmark::kMicrosecond);

}  // namespace
