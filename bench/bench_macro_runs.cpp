// The automation pump on a real App: a macro worker's document_info calls through HostProxy served
// by poll_automation in headless frames back to back, and the automation commands' state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <brisa-ui/ui.hpp>

#include "app/app_ops.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/commands/command_state.hpp"
#include "automation_ui/host/host_proxy.hpp"
#include "automation_ui/store.hpp"
#include "bench_app.hpp"
#include "commands/command_context.hpp"
#include "editor/tab.hpp"

namespace {

using namespace penwright;

app::App one_document_app() {
  app::App app = bench::in_memory_app();
  app::add_document_tab(app, doc::Document::from_text("one\ntwo\nthree\n", doc::LineEnding::Lf, "UTF-8"));
  return app;
}

void BM_MacroHostCalls(benchmark::State& state) {
  app::App app = one_document_app();
  brisa::ui::Ui ui;
  const std::uint64_t id = app.tabs->front().document_id;
  auto [sender, receiver] = platform::make_channel<automation_ui::WorkerMessage>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  app.automation->macro_run =
      automation_ui::MacroRun{std::move(receiver), "bench", 0, automation_ui::MacroRunKind::Normal, stop};
  std::atomic<std::uint64_t> calls = 0;
  std::thread worker([&, s = std::move(sender)]() mutable {
    automation_ui::HostProxy proxy(std::move(s), [] {});
    while (!stop->load(std::memory_order_relaxed) && proxy.document_info(id)) calls.fetch_add(1);
  });
  automation_ui::poll_automation(app, ui);  // the first frame reads the (in-memory) files
  const std::uint64_t before = calls.load();
  for (auto _ : state) automation_ui::poll_automation(app, ui);
  const std::uint64_t served = calls.load() - before;
  stop->store(true);
  app.automation->macro_run.reset();  // a call still waiting gets its fallback
  worker.join();
  state.SetItemsProcessed(static_cast<std::int64_t>(served));
}
BENCHMARK(BM_MacroHostCalls)->UseRealTime()->Unit(benchmark::kMillisecond);

// All 34 automation ids, once each.
void BM_AutomationCommandState(benchmark::State& state) {
  app::App app = one_document_app();
  commands::DocumentFacts facts;
  const commands::CommandContext context = commands::command_context(app, facts);
  for (auto _ : state) {
    for (std::size_t i = 0; i < automation_ui::automation_command_count; ++i)
      benchmark::DoNotOptimize(automation_ui::automation_command_state(context, automation_ui::automation_command_id(i)));
  }
}
BENCHMARK(BM_AutomationCommandState)->Unit(benchmark::kMicrosecond);

}  // namespace
