// The update feed's round trip and the package download with its checksum, each timed beside curl
// (and sha256sum) on the same address. Both need a local https server named by PENWRIGHT_UPDATE_URL
// (with CURL_CA_BUNDLE for its CA); its feed's linux-deb package should be 100 MiB.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <penwright-automation/tool_runner.hpp>

#include "update/curl.hpp"
#include "update/install.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Looks up the address both benchmarks use. When it is unset or empty the benchmark is marked as
// skipped, and a null result tells the caller to return before it does any work.
const char* feed_url(benchmark::State& state) {
  const char* url = std::getenv("PENWRIGHT_UPDATE_URL");
  if (!url || !*url) state.SkipWithError("skipped: PENWRIGHT_UPDATE_URL names no local update server");
  return url;
}

// Seconds of one run of `program` with `args`; at most 0 when it failed.
double timed_run(const std::string& program, const std::vector<std::string>& args) {
  // The flag stays false for the whole call, so nothing here ends the tool early.
  const std::atomic<bool> never{false};
  const auto begin = Clock::now();
  const auto outcome = penwright::automation::run_tool({program, args, std::nullopt}, std::nullopt, never,
                                                       [](bool, std::string_view) {});
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  // Both a run that gave no outcome and a nonzero exit status become 0, so callers can test for
  // success with > 0.
  return outcome && outcome->exit_code == 0 ? seconds : 0;
}

void BM_UpdateCheckRoundTrip(benchmark::State& state) {
  const char* url = feed_url(state);
  if (!url) return;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const auto release = penwright::update::check_for_update(url);
    // Only our call lies between the two clock readings; the peer runs while the framework's timer
    // is paused, so its time stays out of the reported figure too.
    ours += std::chrono::duration<double>(Clock::now() - begin).count();
    if (!release) state.SkipWithError(release.error().c_str());
    state.PauseTiming();
    // -q has to come first for curl to ignore the user's configuration file, and -f turns an HTTP
    // error status into a failing exit code instead of a saved error page.
    peer += timed_run("/usr/bin/curl", {"-q", "-fsSL", "-o", "/dev/null", url});
    state.ResumeTiming();
  }
  if (peer <= 0) state.SkipWithError("curl failed");
  // The counter is a mean per iteration; the ratio below needs no division, as both sums cover the
  // same iterations.
  state.counters["curl_s"] = peer / static_cast<double>(state.iterations());
  state.counters["time_over_curl"] = ours / peer;
}
// Real time is reported because much of the work is waiting for the network, which CPU time would
// leave out.
BENCHMARK(BM_UpdateCheckRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateDownload100MiB(benchmark::State& state) {
  const char* url = feed_url(state);
  if (!url) return;
  // The feed is read once, before the loop, so the timings cover the download alone.
  const auto release = penwright::update::check_for_update(url);
  if (!release) return state.SkipWithError(release.error().c_str());
  const auto address = release->downloads.find("linux-deb");
  if (address == release->downloads.end()) return state.SkipWithError("the feed has no linux-deb package");
  // The process id in the name keeps two runs at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("penwright-bench-update-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string peer_file = (dir / "peer.deb").string();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const auto package = penwright::update::download_update(*release, penwright::update::InstallKind::linux_deb, dir);
    ours += std::chrono::duration<double>(Clock::now() - begin).count();
    if (!package) state.SkipWithError(package.error().c_str());
    state.PauseTiming();
    const double fetch = timed_run("/usr/bin/curl", {"-q", "-fsSL", "-o", peer_file, address->second});
    const double sum = timed_run("sha256sum", {peer_file});
    // Fetch and checksum count together, to match what our download does. One failure adds minus a
    // billion seconds, so the sum stays negative whatever the other runs add: 2 s, a failure and 2
    // s give 4 - 1e9, which the check after the loop reports.
    peer += fetch > 0 && sum > 0 ? fetch + sum : -1e9;
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  if (peer <= 0) state.SkipWithError("curl or sha256sum failed");
  state.counters["curl_sha256sum_s"] = peer / static_cast<double>(state.iterations());
  state.counters["time_over_curl"] = ours / peer;
}
// A fixed count keeps the framework from repeating the large download until its minimum time is
// filled.
BENCHMARK(BM_UpdateDownload100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
