// The Quick Open folder walk on a generated tree of 40,000 files, 12,000 of them in folders the walk
// skips (.git, node_modules, target), beside GNU find with the same prunes on the same tree; Quick
// Open's ranking of 100,000 paths per keystroke beside fzf --filter, and its first frame on that
// tree; the Help and New Custom windows' frames, headless.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "bench_app.hpp"
#include "brisa-ui/headless.hpp"
#include "commands/catalog_parser.hpp"
#include "extras/collect_files.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/help_windows.hpp"
#include "extras/new_custom_window.hpp"
#include "extras/quick_open.hpp"
#include "extras/quick_open_window.hpp"
#include "app/app_ops.hpp"
#include "doc/document.hpp"
#include <thread>
#include "sort_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright;

void add_files(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) ::close(::open((folder / ("file" + std::to_string(i) + ".txt")).c_str(), O_WRONLY | O_CREAT, 0644));
}

// 28 folders of 10 subfolders of 100 files walked; 12,000 files under the skipped names.
void make_tree(const fs::path& root) {
  for (int a = 0; a < 28; ++a)
    for (int b = 0; b < 10; ++b) add_files(root / ("pkg" + std::to_string(a)) / ("mod" + std::to_string(b)), 100);
  for (int b = 0; b < 60; ++b) add_files(root / ".git" / "objects" / std::to_string(b), 100);
  for (int b = 0; b < 40; ++b) add_files(root / "node_modules" / ("dep" + std::to_string(b)), 100);
  for (int b = 0; b < 20; ++b) add_files(root / "pkg0" / "target" / ("build" + std::to_string(b)), 100);
}

void BM_CollectFiles(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("penwright-bench-walk-" + std::to_string(getpid()));
  make_tree(root);
  std::size_t listed = 0;
  const auto walk = [&] {
    std::vector<fs::path> files;
    extras::collect_files(root, files, 0);
    return files;
  };
  walk();  // warm the folder caches
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<fs::path> files = walk();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    listed = files.size();
  }
  took /= static_cast<double>(state.iterations());
  // Depth 0 to 12 below the root is find's 1 to 13; links are neither walked nor listed.
  const std::string find = "find '" + root.string() +
                           "' -mindepth 1 -maxdepth 13 \\( -name '.*' -o -name node_modules -o -name target \\) -prune"
                           " -o ! -type d ! -type l -print > /dev/null";
  double peer = 1e9;
  for (int run = 0; run < 5; ++run) peer = std::min(peer, bench::seconds_of(find));
  fs::remove_all(root);
  if (listed != 28'000) state.SkipWithError("the walk listed the wrong number of files");
  if (peer <= 0) state.SkipWithError("find failed");
  state.counters["files"] = static_cast<double>(listed);
  state.counters["find_s"] = peer;
  state.counters["time_over_find"] = took / peer;
}
BENCHMARK(BM_CollectFiles)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

using brisa::ui::ToolkitKey;

void press(brisa::ui::HeadlessDriver& driver, ToolkitKey key, const std::function<void(brisa::ui::Ui&)>& draw) {
  driver.frame({brisa::ui::KeyEvent{key, key, true, false, {}}}, draw);
  driver.frame({brisa::ui::KeyEvent{key, key, false, false, {}}}, draw);
}

// The Help window over the whole catalog with a query typed one character a frame; the frames that
// close and reopen it between queries are not timed.
void BM_HelpFilterFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  brisa::ui::HeadlessDriver driver(1280, 900);
  const auto draw = [&](brisa::ui::Ui& ui) { extras::show_extras_windows(app, ui); };
  const std::string query = "selection to";
  const auto reopen = [&] {
    app.extras->help_query.reset();
    driver.frame({}, draw);
    extras::open_help_window(app, "");
    driver.frame({}, draw);
    driver.frame({}, draw);
  };
  reopen();
  std::size_t typed = 0, rows = 0;  // rows: the matches of the whole query
  for (auto _ : state) {
    if (typed == query.size()) {
      state.PauseTiming();
      rows = app.extras->help_filter->matches(*app.extras->help_query).size();
      reopen();
      typed = 0;
      state.ResumeTiming();
    }
    driver.frame({brisa::ui::TextEvent{query.substr(typed++, 1)}}, draw);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  if (!app.extras->help_query || !query.starts_with(*app.extras->help_query))
    state.SkipWithError("the typed query did not reach the field");
  state.counters["catalog"] = static_cast<double>(app.catalog->size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HelpFilterFrame)->Unit(benchmark::kMicrosecond);

// New Custom with its encoding list open, opened as a user does: Tab to the combo, Enter.
void BM_NewCustomFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  brisa::ui::HeadlessDriver driver(1280, 900);
  const std::function<void(brisa::ui::Ui&)> draw = [&](brisa::ui::Ui& ui) { extras::show_extras_windows(app, ui); };
  extras::open_new_custom_window(app);
  for (int i = 0; i < 3; ++i) driver.frame({}, draw);
  press(driver, ToolkitKey::Tab, draw);
  press(driver, ToolkitKey::Enter, draw);
  driver.frame({}, draw);
  for (auto _ : state) {
    driver.frame({}, draw);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  if (!app.extras->new_custom || ImGui::GetCurrentContext()->OpenPopupStack.Size != 1)
    state.SkipWithError("the encoding list is not open");
  state.counters["encodings"] = app.extras->new_custom ? static_cast<double>(app.extras->new_custom->encodings.size()) : 0;
}
BENCHMARK(BM_NewCustomFrame)->Unit(benchmark::kMicrosecond);

// 100,000 paths of a made-up source tree; the queries typed one character at a time, one keystroke
// an iteration: the match list and its first 200.
void BM_QuickOpenRank100k(benchmark::State& state) {
  std::vector<fs::path> paths;
  std::string listing;
  const char* kinds[] = {"src", "lib", "test", "docs", "tools"};
  const char* ends[] = {".cpp", ".hpp", ".rs", ".md", ".py", ".json"};
  for (int i = 0; i < 100'000; ++i) {
    const std::string path = std::string(kinds[i % 5]) + "/pkg" + std::to_string(i % 97) + "/module" +
                             std::to_string(i % 31) + "/file_" + std::to_string(i) + ends[i % 6];
    listing += path + "\n";
    paths.emplace_back("/root/" + path);
  }
  const std::vector<extras::QuickOpenCandidate> candidates = extras::quick_open_candidates(std::move(paths), "/root");
  std::vector<std::string> keystrokes;
  for (const std::string query : {"main", "pkg12mod", "file_9999", "test.rs", "readme"})
    for (std::size_t n = 1; n <= query.size(); ++n) keystrokes.push_back(query.substr(0, n));
  std::size_t next = 0, shown = 0;
  for (auto _ : state) {
    const std::vector<extras::QuickOpenMatch> matches = extras::collect_for_quick_open(candidates, keystrokes[next]);
    shown += matches.size();
    next = (next + 1) % keystrokes.size();
    benchmark::DoNotOptimize(matches.data());
  }
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-fzf-" + std::to_string(getpid()));
  bench::write_file(file, listing);
  double fzf = 0;
  for (const std::string& query : keystrokes) {
    const double took = bench::seconds_of("fzf --filter='" + query + "' <'" + file.string() + "' >/dev/null", 1);
    if (took < 0) state.SkipWithError("fzf failed");
    fzf += took;
  }
  fs::remove(file);
  state.counters["candidates"] = static_cast<double>(candidates.size());
  state.counters["shown"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
  state.counters["fzf_ms"] = 1000 * fzf / static_cast<double>(keystrokes.size());
}
BENCHMARK(BM_QuickOpenRank100k)->Unit(benchmark::kMillisecond);

// The frame in which file.quick-open runs, over the 40,000-file tree, with the document in its root;
// the walk itself runs on its job, timed apart until its candidates arrive.
void BM_QuickOpenFirstFrame(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("penwright-bench-quick-open-" + std::to_string(getpid()));
  make_tree(root);
  app::App app = bench::in_memory_app();
  doc::Document document = doc::Document::from_text("x\n", doc::LineEnding::Lf, "UTF-8");
  document.path = root / "x.txt";
  app::add_document_tab(app, std::move(document));
  brisa::ui::HeadlessDriver driver(1280, 900);
  const std::function<void(brisa::ui::Ui&)> draw = [&](brisa::ui::Ui& ui) { extras::show_extras_windows(app, ui); };
  driver.frame({}, draw);
  double walk = 0;
  std::size_t listed = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    extras::open_quick_open(app);
    driver.frame({}, draw);
    state.PauseTiming();
    // One walk at a time: the next frame's would otherwise share the disk with this one's.
    while (app.extras->quick_open && app.extras->quick_open->listing) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      driver.frame({}, draw);
    }
    walk += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    listed = app.extras->quick_open ? app.extras->quick_open->candidates.size() : 0;
    app.extras->quick_open.reset();
    driver.frame({}, draw);
    state.ResumeTiming();
  }
  fs::remove_all(root);
  if (listed != 28'000) state.SkipWithError("the walk listed the wrong number of files");
  state.counters["files"] = static_cast<double>(listed);
  state.counters["walk_ms"] = 1000 * walk / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QuickOpenFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
