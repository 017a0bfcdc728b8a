// Project backups: a backup of 10,000 files beside `zip -r -q`, their restore beside `unzip -q` (the
// window's command and the command-line driver), with each run's peak memory, and the listing of a
// 100,000-entry archive beside `unzip -Z1`.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <archive-guard/archive_writer.hpp>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "bench_app.hpp"
#include "penwright-bench_paths.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "sort_text.hpp"
#include "workspace/archive_runs.hpp"
#include "workspace/backup.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/project.hpp"
#include "workspace/restore.hpp"
#include "workspace/workspace_state.hpp"

namespace {

using namespace penwright;
namespace fs = std::filesystem;

struct MadeFolder {
  fs::path path;
  ~MadeFolder() {
    if (!path.empty()) fs::remove_all(path);
  }
};

const fs::path& scratch() {
  static MadeFolder made{fs::temp_directory_path() / fmt::format("penwright-bench-backup-{}", getpid())};
  static const bool created = fs::create_directories(made.path);
  (void)created;
  return made.path;
}

// $PENWRIGHT_BENCH_BACKUP_TREE, else 100 folders of 100 files of 10-30 kB, one in ten random bytes.
const fs::path& backup_tree() {
  static const fs::path tree = [] {
    if (const char* env = std::getenv("PENWRIGHT_BENCH_BACKUP_TREE"); env && *env) return fs::path(env);
    const fs::path root = scratch() / "tree";
    std::mt19937_64 rng(42);
    const char* words[] = {"project ", "backup ", "archive ", "entry ", "deflate ", "restore\n", "folder ", "name "};
    for (int a = 0; a < 100; ++a) {
      fs::create_directories(root / fmt::format("d{:02}", a));
      for (int b = 0; b < 100; ++b) {
        const std::size_t size = 10'000 + rng() % 20'001;
        std::string data;
        data.reserve(size + 16);
        if (b % 10 == 0) {
          while (data.size() < size) data.push_back(static_cast<char>(rng()));
        } else {
          while (data.size() < size) data += fmt::format("{}{} ", words[rng() % 8], rng() % 100'000);
        }
        data.resize(size);
        bench::write_file(root / fmt::format("d{:02}/f{:02}.txt", a, b), data);
      }
    }
    return root;
  }();
  return tree;
}

workspace::Project tree_project() {
  workspace::Project project = workspace::default_project();
  project.name = "bench";
  project.project_folder = backup_tree();
  project.file_path = backup_tree() / "bench.zevararuzovar";
  for (const auto& entry : fs::recursive_directory_iterator(backup_tree()))
    if (entry.is_regular_file() && entry.path().extension() != ".zevararuzovar")
      project.backup_include.push_back(fs::relative(entry.path(), backup_tree()));
  std::sort(project.backup_include.begin(), project.backup_include.end());
  return project;
}

// The seconds a peer program takes, or 0 when it fails.
double time_peer(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd = {}) {
  const fs::path before = fs::current_path();
  if (!cwd.empty()) fs::current_path(cwd);
  const auto begin = std::chrono::steady_clock::now();
  const auto result = platform::run_capture(program, args);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  fs::current_path(before);
  return result && result->exit_status == 0 ? seconds : 0;
}

// Peak resident memory since the last reset, in bytes.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_rss() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024;
  return 0;
}

const fs::path& backup_archive() {
  static const fs::path archive = [] {
    const fs::path path = scratch() / "backup.zip";
    (void)workspace::backup_project(tree_project(), path);
    return path;
  }();
  return archive;
}

void report(benchmark::State& state, double ours, double peer, const std::string& peer_name, double rss) {
  if (peer <= 0) state.SkipWithError((peer_name + " failed").c_str());
  state.counters[peer_name + "_s"] = peer;
  state.counters["time_over_" + peer_name] = ours / peer;
  const double archive = static_cast<double>(fs::file_size(backup_archive()));
  state.counters["peak_rss_MiB"] = rss / (1 << 20);
  state.counters["rss_over_limit"] = rss / (2 * archive + (100 << 20));
}

// Each iteration: `before` untimed, then `once` timed (an error text, or empty); the mean seconds of
// a run and the largest peak memory of one.
template <typename Before, typename Once>
std::pair<double, double> timed_runs(benchmark::State& state, Before before, Once once) {
  double took = 0, rss = 0;
  for (auto _ : state) {
    before();
    reset_peak_rss();
    const auto begin = std::chrono::steady_clock::now();
    const std::string error = once();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    rss = std::max(rss, peak_rss());
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  return {took / static_cast<double>(state.iterations()), rss};
}

void BM_ProjectBackup10k(benchmark::State& state) {
  const workspace::Project project = tree_project();
  const fs::path archive = scratch() / "bench-out.zip";
  const auto [took, rss] = timed_runs(state, [&] { fs::remove(archive); }, [&] {
    const auto outcome = workspace::backup_project(project, archive);
    return outcome ? std::string() : outcome.error();
  });
  const fs::path peer = scratch() / "zip-out.zip";
  fs::remove(peer);
  report(state, took, time_peer("zip", {"-r", "-q", peer.string(), "."}, backup_tree()), "zip", rss);
  fs::remove(peer);
  fs::remove(archive);
}
BENCHMARK(BM_ProjectBackup10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The restore as a user meets it beside `unzip -q` of the same archive, one after the other in each
// iteration, each into a fresh target after a flush: medians of the runs. `ours` restores into the
// target and gives an error text, or empty; it sets its peak memory when it ran in another process.
template <typename Ours>
void restore_beside_unzip(benchmark::State& state, Ours ours) {
  const fs::path archive = backup_archive();
  const fs::path target = scratch() / "restored";
  const auto fresh = [&] {
    fs::remove_all(target);
    ::sync();  // a restore's flush should not pay for the writes made before it
  };
  std::vector<double> took, peer;
  double rss = 0;
  for (auto _ : state) {
    fresh();
    reset_peak_rss();
    const auto begin = std::chrono::steady_clock::now();
    double child_rss = 0;
    const std::string error = ours(archive, target, child_rss);
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    rss = std::max(rss, child_rss > 0 ? child_rss : peak_rss());
    if (!error.empty()) state.SkipWithError(error.c_str());
    fresh();
    peer.push_back(time_peer("unzip", {"-q", archive.string(), "-d", target.string()}));
  }
  fs::remove_all(target);
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  const double ours_s = median(took);
  state.counters["ours_s"] = ours_s;
  report(state, ours_s, median(peer), "unzip", rss);
}

// The Restore Project Backup command: the archive read and listed on its job, every entry ticked,
// the restore on its job with its progress, and its output lines and status taken in by the UI
// thread's polls, as the window does.
void BM_ProjectRestore10k(benchmark::State& state) {
  restore_beside_unzip(state, [](const fs::path& archive, const fs::path& target, double&) -> std::string {
    app::App app = bench::in_memory_app();
    workspace::WorkspaceState& w = *app.workspace;
    const auto poll_until_idle = [&] {
      while (w.archive_job) {
        workspace::poll_archive_job(app);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    };
    workspace::start_reading_archive(app, archive);
    poll_until_idle();
    if (!w.restore) return app.status ? app.status->text : "the archive was not listed";
    std::vector<std::string> names;
    for (const workspace::RestoreEntry& entry : w.restore->entries) names.push_back(entry.name);
    w.restore->running = workspace::JobProgress{};
    workspace::start_restore(app, w.restore->bytes, std::move(names), target, false);
    poll_until_idle();
    const std::string status = app.status ? app.status->text : "";
    return status.starts_with("Restored ") && app.output_panel->lines.size() > 10'000 ? "" : status;
  });
}
BENCHMARK(BM_ProjectRestore10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The command-line restore: `penwright-projects restore ARCHIVE TARGET`, a process like unzip's, its
// peak memory as /usr/bin/time gives it (a child forked from the benchmark would count the
// benchmark's own).
void BM_ProjectRestoreDriver10k(benchmark::State& state) {
  restore_beside_unzip(state, [](const fs::path& archive, const fs::path& target, double& rss) -> std::string {
    const fs::path measured = scratch() / "driver-rss";
    const auto result = platform::run_capture(
        "/usr/bin/time", {"-f", "%M", "-o", measured.string(), PROJECTS_DRIVER, "restore", archive.string(), target.string()});
    if (!result) return result.error();
    if (result->exit_status != 0) return "penwright-projects restore failed";
    std::ifstream in(measured);
    double kib = 0;
    in >> kib;
    rss = kib * 1024;
    return "";
  });
}
BENCHMARK(BM_ProjectRestoreDriver10k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// $PENWRIGHT_BENCH_LIST_ARCHIVE, else 100,000 small entries made once.
const fs::path& list_archive() {
  static const fs::path archive = [] {
    if (const char* env = std::getenv("PENWRIGHT_BENCH_LIST_ARCHIVE"); env && *env) return fs::path(env);
    auto writer = archive_guard::ArchiveWriter::create(16 << 20);
    archive_guard::Deflater deflater;
    for (int i = 0; i < 100'000; ++i)
      (void)writer->add(fmt::format("folder{:03}/entry{:05}.txt", i / 1000, i), deflater.deflate(fmt::format("{}\n", i)));
    const fs::path path = scratch() / "list.zip";
    bench::write_file(path, *writer->finish());
    return path;
  }();
  return archive;
}

void BM_BackupList100k(benchmark::State& state) {
  const auto bytes = std::make_shared<const std::string>(*platform::read_file(list_archive(), std::uint64_t{4} << 30));
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto entries = workspace::read_backup_archive(bytes);
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!entries || entries->size() < 100'000) state.SkipWithError("the listing failed");
    benchmark::DoNotOptimize(entries);
  }
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, time_peer("unzip", {"-Z1", list_archive().string()}));
  state.counters["unzip_Z1_s"] = best;
  state.counters["time_over_unzip_Z1"] = took / static_cast<double>(state.iterations()) / best;
}
BENCHMARK(BM_BackupList100k)->Unit(benchmark::kMillisecond);

}  // namespace
