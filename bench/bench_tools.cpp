// External tools: capturing 60 MiB of a real tool's output beside Python's subprocess.run, and the
// time from setting the stop flag to run_tool's return for a flooding and a sleeping tool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <platform/process.hpp>

#include "penwright-automation/tool_runner.hpp"

namespace {

using namespace penwright::automation;
using Clock = std::chrono::steady_clock;

// The count is 60 x 1024 x 1024 bytes. `head` exits after that many, and `yes` then ends on the
// broken pipe. The text is also placed between single quotes in a Python statement below, so it
// must not contain one.
const std::string kCapture60MiB = "yes | head -c 62914560";

// Python's median over five runs of `statement`, in milliseconds; absent without python3.
std::optional<double> python_median_ms(const std::string& statement) {
  // With number=1 and repeat=5, timeit returns five times in seconds, one for each call. The
  // script prints their median times 1000, and that line is its whole output.
  const std::string script =
      "import statistics, subprocess, timeit\n"
      "print(statistics.median(timeit.repeat(lambda: " + statement + ", number=1, repeat=5)) * 1000)\n";
  const auto run = platform::run_capture("python3", {"-c", script});
  if (!run || run->exit_status != 0) return std::nullopt;
  return std::atof(run->output.c_str());
}

void BM_ToolCapture60MiB(benchmark::State& state) {
  const ToolLaunch launch{"/bin/sh", {"-c", kCapture60MiB}, std::nullopt};
  // Stays false for the whole benchmark, so each run ends only when the tool itself does.
  const std::atomic<bool> cancel = false;
  std::size_t bytes = 0;
  // Summed in milliseconds, because Python's figure comes in milliseconds too. 300 ms over 10
  // iterations is 30 ms a run, which against 60 ms for Python gives a ratio of 0.5.
  double took = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    auto run = run_tool(launch, std::nullopt, cancel, [](bool, std::string_view) {});
    took += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    if (!run) {
      state.SkipWithError(format_tool_error(run.error()).c_str());
      return;
    }
    bytes = run->stdout_text.size();
    benchmark::DoNotOptimize(run->stdout_text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  if (const auto python = python_median_ms("subprocess.run(['/bin/sh', '-c', '" + kCapture60MiB +
                                           "'], capture_output=True)")) {
    state.counters["python_ms"] = *python;
    state.counters["time_over_python"] = took / static_cast<double>(state.iterations()) / *python;
  }
}
BENCHMARK(BM_ToolCapture60MiB)->Unit(benchmark::kMillisecond)->Iterations(10);

// Per iteration: start the tool, let it run 50 ms, set the stop flag and time until run_tool returns.
void BM_ToolStopLatency(benchmark::State& state) {
  // Argument 0 picks a tool that writes without pause, argument 1 one that stays silent, so
  // stopping is measured both with and without output arriving.
  const ToolLaunch launch = state.range(0) == 0 ? ToolLaunch{"yes", {}, std::nullopt}
                                                : ToolLaunch{"sleep", {"1000"}, std::nullopt};
  state.SetLabel(launch.program);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::atomic<bool> cancel = false;
    std::atomic<Clock::time_point> stopped_at{};
    // The thread is declared after the two atomics it writes, so it is destroyed, and thereby
    // joined, before they go away at the end of each iteration.
    std::jthread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // The time is stored before the flag is set, so once run_tool has seen the flag,
      // `stopped_at` holds the real moment. In the other order it could still be unset when read
      // below.
      stopped_at = Clock::now();
      cancel = true;
    });
    auto run = run_tool(launch, std::nullopt, cancel, [](bool, std::string_view) {});
    // Means something only if the flag ended the run. A tool that ended by itself may leave
    // `stopped_at` unset, so the value is used only after the check on `killed`.
    const auto latency = std::chrono::duration<double>(Clock::now() - stopped_at.load()).count();
    if (!run || !run->killed) {
      state.SkipWithError("the tool was not stopped");
      return;
    }
    state.SetIterationTime(latency);
    latencies.push_back(latency * 1000);
  }
  std::sort(latencies.begin(), latencies.end());
  // After sorting, the middle element is the median: with 15 latencies that is index 7.
  if (!latencies.empty()) state.counters["median_ms"] = latencies[latencies.size() / 2];
}
BENCHMARK(BM_ToolStopLatency)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
