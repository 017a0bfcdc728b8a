// Opening and saving big files in a fresh process each time, so that page faults count, timed
// beside vim and dd on the same files in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "penwright-bench_paths.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// UTF-8 text of mixed line lengths (0 to 120 bytes, some non-ASCII), exactly `size` bytes; kept
// between runs while its size is right.
fs::path fresh_file(const char* name, std::size_t size) {
  const fs::path path = fs::temp_directory_path() / name;
  std::error_code ec;
  if (fs::file_size(path, ec) == size) return path;
  std::string piece;
  std::uint32_t seed = 12345;
  while (piece.size() < (4u << 20)) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t len = (seed >> 16) % 121;
    for (std::size_t i = 0; i < len; ++i) piece += (i % 29 == 7) ? "\xC3\xA9" : std::string(1, static_cast<char>('a' + (i * 7 + len) % 26));
    piece += '\n';
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  for (std::size_t written = 0; written < size;) {
    const std::size_t n = std::min(piece.size(), size - written);
    std::fwrite(piece.data(), 1, n, f);
    written += n;
  }
  std::fclose(f);
  // The last piece may have been cut inside a char: end on a plain byte.
  if (FILE* g = std::fopen(path.c_str(), "r+b")) {
    std::fseek(g, -2, SEEK_END);
    std::fputs("x\n", g);
    std::fclose(g);
  }
  return path;
}

// A child with a pipe to its stdin and one from its stdout.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  int in = -1;
};

Child spawn(const std::vector<std::string>& args, bool quiet = false) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  c.in = to_child[1];
  c.out = fdopen(from_child[0], "r");
  return c;
}

// Reads "name value" lines until `until` has come (or the output ends).
bool read_until(Child& c, std::map<std::string, double>& facts, const std::string& until) {
  char name[64];
  double value = 0;
  while (std::fscanf(c.out, "%63s %lf", name, &value) == 2) {
    facts[name] = value;
    if (until == name) return true;
  }
  return false;
}

bool finish(Child& c) {
  if (c.in >= 0) close(c.in);
  if (c.out) std::fclose(c.out);
  int status = 0;
  waitpid(c.pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wall time of a command run to its end, its output dropped.
double time_command(const std::vector<std::string>& args) {
  const auto started = Clock::now();
  Child c = spawn(args, true);
  std::fclose(c.out);
  c.out = nullptr;
  finish(c);
  return std::chrono::duration<double>(Clock::now() - started).count();
}

double vim_seconds(const fs::path& file) {
  return time_command({"/usr/bin/vim", "-es", "-u", "NONE", "-i", "NONE", "-n", "-c", "normal G", "-c", "q!",
                       file.string()});
}

void open_fresh(benchmark::State& state, const char* name, std::size_t size) {
  const fs::path file = fresh_file(name, size);
  std::map<std::string, double> facts;
  double vim_total = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    Child c = spawn({FRESH_CHILD, "open", file.string()});
    const bool drawn = read_until(c, facts, "first_frame");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    read_until(c, facts, "next_frame_ms");
    if (!finish(c) || !drawn) state.SkipWithError("the child did not open the file");
    state.SetIterationTime(seconds);
    vim_total += vim_seconds(file);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["file_bytes"] = static_cast<double>(size);
  for (const char* key : {"rss_empty", "rss_loaded", "rss_peak", "next_frame_ms"}) state.counters[key] = facts[key];
  state.counters["vim_seconds"] = vim_total / iterations;
  state.counters["loaded_over_file"] = (facts["rss_loaded"] - facts["rss_empty"]) / static_cast<double>(size);
  state.counters["peak_over_file"] = (facts["rss_peak"] - facts["rss_empty"]) / static_cast<double>(size);
}

void BM_OpenFresh100MB(benchmark::State& state) { open_fresh(state, "penwright-bench-fresh-100mb.txt", 100'000'000); }
BENCHMARK(BM_OpenFresh100MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OpenFresh1GB(benchmark::State& state) { open_fresh(state, "penwright-bench-fresh-1gb.txt", 1'000'000'000); }
BENCHMARK(BM_OpenFresh1GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_SaveFresh1GB(benchmark::State& state) {
  const std::size_t size = 1'000'000'000;
  std::map<std::string, double> facts;
  double dd_total = 0;
  const fs::path copy = fs::temp_directory_path() / "penwright-bench-fresh-dd-copy.txt";
  for (auto _ : state) {
    // Each save grows the file by one character, so each iteration starts from a fresh one.
    const fs::path file = fresh_file("penwright-bench-fresh-save-1gb.txt", size);
    Child c = spawn({FRESH_CHILD, "save", file.string()});
    if (!read_until(c, facts, "ready")) state.SkipWithError("the child did not load the file");
    // The peak from here on is the save's own.
    std::ofstream("/proc/" + std::to_string(c.pid) + "/clear_refs") << "5\n";
    if (write(c.in, "go\n", 3) != 3) state.SkipWithError("the child went away");
    const bool saved = read_until(c, facts, "save_peak");
    if (!finish(c) || !saved) state.SkipWithError("the save failed");
    state.SetIterationTime(facts["save_seconds"]);
    dd_total += time_command({"/usr/bin/dd", "if=" + file.string(), "of=" + copy.string(), "bs=1M", "conv=fsync",
                              "status=none"});
    fs::remove(copy);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["file_bytes"] = static_cast<double>(size);
  for (const char* key : {"rss_empty", "rss_loaded"}) state.counters[key] = facts[key];
  state.counters["rss_peak"] = facts["save_peak"];
  state.counters["dd_seconds"] = dd_total / iterations;
  state.counters["peak_over_loaded_mib"] = (facts["save_peak"] - facts["rss_loaded"]) / 1048576.0;
}
BENCHMARK(BM_SaveFresh1GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
