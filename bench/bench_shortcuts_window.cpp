// Speed of one frame of the Keyboard Shortcuts window, headless, with the rows rebuilt every frame.
#include <benchmark/benchmark.h>

#include "../libs/brisa-keymap/tests/dialog_bench_keymap.hpp"
#include "shortcuts_window_bench.hpp"

namespace {

using namespace brisa::keymap;

void BM_ShortcutsDialogFrame(benchmark::State& state) {
  penwright::bench::ShortcutsWindowBench b(dialog_bench_keymap());
  b.frame();
  select_command(b.dialog, b.keymap.specs.front().call);
  std::size_t n = 0;
  for (auto _ : state) {
    // "line" and "lin" in turn: the row cache misses every frame.
    set_search_text(b.dialog, n++ % 2 == 0 ? "line" : "lin");
    b.frame();
  }
  state.counters["rows_drawn"] = static_cast<double>(dialog_rows(b.dialog, b.host).rows.size());
}
BENCHMARK(BM_ShortcutsDialogFrame)->Unit(benchmark::kMillisecond);

// The keyboard view under the table: K selected, Ctrl switched on, every key looked up each frame.
void BM_KeyboardViewFrame(benchmark::State& state) {
  ShortcutsDialogOptions options;
  options.keyboard_view = true;
  penwright::bench::ShortcutsWindowBench b(dialog_bench_keymap(), &options);
  b.dialog.selected_key = key::A + 10;
  b.dialog.modifier_toggles[0] = true;
  b.frame();
  b.frame();
  for (auto _ : state) b.frame();
  state.counters["vertices"] = b.driver.vertex_count();
}
BENCHMARK(BM_KeyboardViewFrame)->Unit(benchmark::kMillisecond);

}  // namespace
