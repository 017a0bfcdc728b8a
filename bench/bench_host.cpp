// 10,000 host finds for «zqmatchz» walking a 50 MB document from its start, as a macro's Find loop
// does: each call must read only from the caret to the next match. Compared by hand with
// `grep -c zqmatchz` on the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app_ops.hpp"
#include "automation_ui/app_host.hpp"

namespace {

using namespace penwright;

std::string host_find_text() {
  const std::string block_line = std::string(62, 'a') + "\n";
  std::string block;
  for (int i = 0; i < 79; ++i) block += block_line;
  block += "zqmatchz\n";
  std::string text;
  text.reserve(block.size() * 10'000);
  for (int i = 0; i < 10'000; ++i) text += block;
  return text;
}

void BM_HostFindLoop(benchmark::State& state) {
  app::App app;
  brisa::ui::Ui ui;
  app::add_document_tab(app, doc::Document::from_text(host_find_text(), doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t id = app.tabs[0].document_id;
  automation::FindOptions options;
  options.match_case = true;
  for (auto _ : state) {
    automation_ui::AppHost host(app, ui);
    if (!host.select(id, 0, 0)) state.SkipWithError("select failed");
    for (int i = 0; i < 10'000; ++i) {
      const auto found = host.find(id, "zqmatchz", options);
      if (!found || !*found) state.SkipWithError("a match was not found");
    }
    if (host.find(id, "zqmatchz", options) != false) state.SkipWithError("found past the last match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 49'860'000);
}
BENCHMARK(BM_HostFindLoop)->Unit(benchmark::kMillisecond);

}  // namespace
