// Find in files: a warm search of real folder trees on one thread, a results-panel frame of
// 100,000 rows, and Find All with Replace All on a copy of a tree beside grep and sed on another.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <penwright-io/encoding.hpp>
#include <penwright-search/files.hpp>

#include "app/app_ops.hpp"
#include "bench_app.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_replace.hpp"
#include "find/find_in_files_ui.hpp"
#include "sort_text.hpp"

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

// The first bench folder copied twice, links resolved so that no write can leave the copies. Ours
// replaces in one (the search, then Replace All, as the window runs them), `grep -rlZ | xargs -0
// sed -i` in the other; the copies must then agree.
void BM_ReplaceInFilesTree(benchmark::State& state) {
  const std::string tree = bench_folders().front();
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("penwright-bench-replace-" + std::to_string(getpid()));
  const std::string ours = (base / "ours").string(), peer = (base / "peer").string();
  std::filesystem::create_directories(base);
  // The copies' writeback would otherwise still run under whichever of the two goes first.
  if (std::system(("cp -rL '" + tree + "' '" + ours + "' && cp -rL '" + tree + "' '" + peer + "' && sync").c_str()) != 0) {
    state.SkipWithError("could not copy the tree");
    return;
  }
  app::App app = bench::in_memory_app();
  find::FindInFilesState& s = *app.find_in_files;
  find::open_find_in_files(s, true, std::nullopt);
  s.folder_text = ours;
  s.query_text = "uint32_t";
  s.replacement_text = "std_uint32";
  s.match_case = true;
  double took = 0, searched = 0;
  for (auto _ : state) {  // once: a second run would find nothing to replace
    const auto begin = std::chrono::steady_clock::now();
    find::start_find_in_files(s, {}, io::default_encoding());
    while (s.receiver) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      find::poll_find_in_files(s);
    }
    searched = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    find::apply_replace_in_files(app);
    while (s.replace_job) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      find::poll_replace_in_files(app);
    }
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const double sed = bench::seconds_of("grep -rlZ uint32_t '" + peer + "' | xargs -0 sed -i 's/uint32_t/std_uint32/g'");
  if (sed <= 0) state.SkipWithError("grep and sed failed");
  else if (std::system(("diff -r -q '" + ours + "' '" + peer + "' > /dev/null").c_str()) != 0)
    state.SkipWithError("the copies differ after the replace");
  state.counters["files"] = static_cast<double>(s.outcome ? s.outcome->files_with_matches.size() : 0);
  state.counters["matches"] = static_cast<double>(s.results.size());
  state.counters["grep_sed_s"] = sed;
  state.counters["search_s"] = searched;
  state.counters["time_over_grep_sed"] = took / sed;
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_ReplaceInFilesTree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
