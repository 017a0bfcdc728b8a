// One frame's intake of a flooding external tool: collect_tool_output on a real App while `yes`
// writes as fast as it can, each frame starting with the tool's channel as full as the job lets it
// get.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <brisa-ui/ui.hpp>

#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/runs/macro_runs.hpp"
#include "automation_ui/runs/tool_launch.hpp"
#include "automation_ui/runs/tool_runs.hpp"
#include "bench_app.hpp"
#include "workspace/output_panel.hpp"

namespace {

using namespace penwright;
using Clock = std::chrono::steady_clock;

void BM_ToolOutputFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  brisa::ui::Ui ui;
  app.automation->gui_context = automation_ui::GuiContext{&ui};
  automation::ToolSpec flood;
  flood.name = "Flood";
  flood.command = "yes";
  flood.args = "a flooding line of output";
  if (auto started = automation_ui::start_tool_with_command_line(app, ui, flood, std::nullopt); !started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  const automation_ui::ToolFlow& flow = *app.automation->tool_runs.front().flow;
  std::vector<double> frames;
  for (auto _ : state) {
    // Between frames the job fills the channel up to its pause.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (flow.untaken.load() < automation_ui::tool_untaken_limit && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto start = Clock::now();
    automation_ui::collect_tool_output(app);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    frames.push_back(seconds * 1000);
  }
  automation_ui::stop_automation_runs(app);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!app.automation->tool_runs.empty() && Clock::now() < deadline) {
    automation_ui::collect_tool_output(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["max_ms"] = frames.back();
  state.counters["panel_lines"] = static_cast<double>(app.output_panel->lines.size());
}
BENCHMARK(BM_ToolOutputFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
