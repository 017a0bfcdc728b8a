// Catalog parsing at start-up and the per-frame command state sweep over every catalog id.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "commands/catalog_parser.hpp"
#include "commands/command_state.hpp"
#include "editor/tab.hpp"

namespace {
using namespace penwright;

void BM_CatalogParse(benchmark::State& state) {
  const std::string_view text = commands::embedded_catalog_text();
  for (auto _ : state) {
    auto entries = commands::parse_command_catalog(text);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogParse)->Unit(benchmark::kMicrosecond);

// One frame's menu and toolbar queries: every catalog id once, on a 1 M-line document whose pane
// holds 10,000 empty carets, so that each selection test scans them all (the worst case).
void BM_CommandStateSweep(benchmark::State& state) {
  std::string text;
  text.reserve(7'000'000);
  for (int i = 0; i < 1'000'000; ++i) text += "line\n";
  doc::Document document = doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8");
  document.language = "c";
  std::vector<editor::Tab> tabs = {editor::new_tab(document.id)};
  std::vector<doc::Selection> carets;
  for (std::uint64_t i = 0; i < 10'000; ++i) carets.push_back({i * 500, i * 500});
  editor::set_selections(tabs[0].panes[0], carets);

  commands::DocumentFacts facts;
  facts.document = &document;
  commands::CommandContext context;
  context.tabs = tabs;
  context.active_document = &facts;

  std::vector<std::string> ids;
  for (auto& entry : commands::parse_command_catalog(commands::embedded_catalog_text())) ids.push_back(entry.id);
  for (const auto& id : ids) commands::command_state(context, id);  // the first call builds the id set

  for (auto _ : state) {
    unsigned checked = 0;
    for (const auto& id : ids) checked += commands::command_state(context, id).checked;
    benchmark::DoNotOptimize(checked);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_CommandStateSweep)->Unit(benchmark::kMicrosecond);

}  // namespace
