// Speed of the Keyboard Shortcuts dialog's model: the row list under searches, opening the dialog
// and checking a chord for conflicts.
#include <benchmark/benchmark.h>

#include <string>

#include <zlib.h>

#include "brisa-keymap/dialog_state.hpp"
#include "../libs/brisa-keymap/tests/dialog_bench_keymap.hpp"

namespace {

using namespace brisa::keymap;

void BM_ShortcutRowsSearch(benchmark::State& state) {
  const Keymap keymap = dialog_bench_keymap();
  const KeymapTexts texts;
  const GroupConfig groups;
  const auto queries = dialog_bench_queries();
  // Lives across queries and iterations, so each build starts from what the query before it left
  // in the cache.
  RowCache cache;
  std::string digest;
  for (auto _ : state) {
    // Emptied on each pass, so after the loop it holds the rows of the last pass only and the
    // checksum doesn't depend on the iteration count.
    digest.clear();
    for (std::size_t n = 0; n < queries.size(); ++n) {
      const BenchRowQuery& q = queries[n];
      const RowSet& rows =
          build_shortcut_rows(cache, keymap, groups, false, texts, RowQuery{q.search, q.group, q.collapsed, q.filter});
      append_rows_digest(digest, n, rows);
    }
    benchmark::DoNotOptimize(digest.data());
  }
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(digest.data()), static_cast<uInt>(digest.size()));
  // A changed value means that the rows themselves changed, not just the speed. A double holds
  // every 32-bit value exactly.
  state.counters["rows_crc32"] = static_cast<double>(crc);
  state.counters["queries"] = static_cast<double>(queries.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queries.size()));
}
BENCHMARK(BM_ShortcutRowsSearch)->Unit(benchmark::kMillisecond);

void BM_ShortcutsDialogOpen(benchmark::State& state) {
  Keymap keymap = dialog_bench_keymap();
  const KeymapTexts texts;
  const ShortcutsHost host{keymap, nullptr, texts, nullptr};
  std::size_t rows = 0;
  for (auto _ : state) {
    // A new state each time, so no iteration profits from rows that an earlier dialog built.
    ShortcutsDialogState dialog;
    start_dialog(dialog, host);
    rows = dialog_rows(dialog, host).rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ShortcutsDialogOpen)->Unit(benchmark::kMillisecond);

void BM_ShortcutConflictCheck(benchmark::State& state) {
  Keymap keymap = dialog_bench_keymap();
  const KeymapTexts texts;
  const ShortcutsHost host{keymap, nullptr, texts, nullptr};
  ShortcutsDialogState dialog;
  // The dialog is started once, outside the loop, so only the chord check is timed.
  start_dialog(dialog, host);
  const CommandCall command = make_command_call("edit.cmd-1");
  const Chord ctrl_a = parse_chord_str("Ctrl+A").value();
  for (auto _ : state) {
    refresh_pending_chord(dialog, host, command, ctrl_a);
    benchmark::DoNotOptimize(dialog.pending);
  }
  // Reads what the last check left in `pending`, which must be set here. It counts the commands
  // found in both lists, conflicting and shared.
  state.counters["holders"] =
      static_cast<double>(dialog.pending->conflicts.size() + dialog.pending->shared.size());
}
BENCHMARK(BM_ShortcutConflictCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
