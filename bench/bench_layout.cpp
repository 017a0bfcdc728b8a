// Table row fitting: 4096 mixed widths that do not fit, focus in the middle (goal: under 0.5 ms, so
// the ceiling search stays linear in the columns).
#include <brisa-ui/layout.hpp>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_LayoutTableColumns4096(benchmark::State& state) {
  std::vector<float> widths(4096);
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = 20.0f + static_cast<float>((i * 37) % 300);
  for (auto _ : state) {
    brisa::ui::RowFit fit = brisa::ui::layout_table_columns(widths, 2048, 60000, 48, 28);
    benchmark::DoNotOptimize(fit.visible.data());
  }
}
BENCHMARK(BM_LayoutTableColumns4096)->Unit(benchmark::kMicrosecond);

}  // namespace
