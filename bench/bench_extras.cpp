// The Quick Open folder walk on a generated tree of 40,000 files, 12,000 of them in folders the walk
// skips (.git, node_modules, target), beside GNU find with the same prunes on the same tree.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "extras/collect_files.hpp"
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
