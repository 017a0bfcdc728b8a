// The list windows' frames, headless: Function List over an unchanged 10 MB C document, and with a
// character typed before each frame beside function_list of the document alone; all nine navigation,
// insert and list windows open over 200 bookmarks on lines of 1 MB and 30 history texts of 1 MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "bench_app.hpp"
#include "brisa-ui/headless.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "doc/document.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "extras/extras_state.hpp"
#include "extras/extras_windows.hpp"
#include "extras/insert_windows.hpp"
#include "extras/navigation_windows.hpp"
#include "lang/function_list.hpp"
#include "lang/language.hpp"
#include "lang/line_source.hpp"

namespace {

using namespace penwright;
using Clock = std::chrono::steady_clock;

// Appends whole functions until the text reaches `bytes`, so it ends on a complete body and may
// run past the target. At 10,000,000 bytes the index has six digits and a function takes 73 bytes,
// so the overshoot stays under the 100 spare bytes and the string never reallocates.
std::string c_source(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 100);
  for (int i = 0; text.size() < bytes; ++i)
    text += "static int function_" + std::to_string(i) + "(int x, const char *s) {\n  return x + s[0];\n}\n\n";
  return text;
}

// The baseline for the frame figures: one direct call on the whole document. Looking up the
// language and making the line source fall inside the timed span.
double function_list_seconds(const doc::Document& document) {
  const Clock::time_point start = Clock::now();
  const auto entries = lang::function_list(lang::language_by_id(document.language), lang::document_line_source(document),
                                           doc::line_count(document));
  // Without this use of the result the optimizer could treat the listing as dead work.
  benchmark::DoNotOptimize(entries.data());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void function_list_frames(benchmark::State& state, bool edited) {
  app::App app = bench::in_memory_app();
  doc::Document source = doc::Document::from_text(c_source(10'000'000), doc::LineEnding::Lf, "UTF-8");
  source.language = "c";
  app::add_document_tab(app, std::move(source));
  brisa::ui::HeadlessDriver driver(1280, 900);
  const auto draw = [&](brisa::ui::Ui& ui) { extras::show_extras_windows(app, ui); };
  extras::toggle_window(app.extras->function_list);
  // Three frames go by untimed, so the cost of first showing the window stays out of the figures.
  for (int i = 0; i < 3; ++i) driver.frame({}, draw);
  const auto active = app::active_document_view(app);
  double alone = 0;
  // Each run adds a third of its time, so `alone` ends as the mean of three runs. They come before
  // the loop, while the text is still unedited.
  for (int i = 0; i < 3; ++i) alone += function_list_seconds(active->entry.document) / 3;
  double framed = 0;
  for (auto _ : state) {
    if (edited) {
      // The keystroke is kept out of both clocks: the benchmark's is paused, and the one behind
      // `framed` starts only after the insert.
      state.PauseTiming();
      editor::insert_text_at_carets(active->entry.document, active->view, "x", doc::TransactionKind::Typing);
      state.ResumeTiming();
    }
    const Clock::time_point start = Clock::now();
    driver.frame({}, draw);
    framed += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  // An empty list would make the frames look fast for the wrong reason, so it counts as an error.
  if (!app.extras->function_rows || app.extras->function_rows->entries.empty())
    state.SkipWithError("the function list is empty");
  state.counters["functions"] = app.extras->function_rows ? static_cast<double>(app.extras->function_rows->entries.size()) : 0;
  // Mean frame time over the direct call's time. With 10 frames taking 0.5 s in total and `alone`
  // at 0.05 s, this gives 0.5 / 10 / 0.05 = 1, a frame as costly as one listing.
  state.counters["time_over_function_list"] = framed / static_cast<double>(state.iterations()) / alone;
}

void BM_ExtrasListsFrame(benchmark::State& state) {
  app::App app = bench::in_memory_app();
  const std::string long_line = std::string(1'000'000, 'w') + "\n";
  std::string text;
  text.reserve(200 * long_line.size());
  for (int i = 0; i < 200; ++i) text += long_line;
  doc::Document document = doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8");
  for (std::uint64_t line = 0; line < 200; ++line) document.bookmarks.insert(line);
  app::add_document_tab(app, std::move(document));
  // The fill letter repeats after 26 texts, so the number at the end keeps them distinct: texts 0
  // and 26 are both all "a" but end in "0" and "26". The check for 30 labels after the loop counts
  // on that.
  for (int i = 0; i < 30; ++i) commands::push_clipboard_history(*app.clipboards, std::string(1'000'000, 'a' + i % 26) + std::to_string(i));
  brisa::ui::HeadlessDriver driver(1280, 900);
  const auto draw = [&](brisa::ui::Ui& ui) { extras::show_extras_windows(app, ui); };
  extras::ExtrasState& state_block = *app.extras;
  extras::open_select_range_window(app);
  extras::open_insert_color_window(app);
  extras::open_column_marker_window(app);
  // Six windows share the toggle and the three above have their own open calls, which makes nine.
  // A toggle flips the state, so each window must be listed once.
  for (extras::ToggledWindow* w : {&state_block.bookmarks, &state_block.ascii_table, &state_block.function_list,
                                   &state_block.clipboard_history, &state_block.tag_list, &state_block.process_list})
    extras::toggle_window(*w);
  for (int i = 0; i < 3; ++i) driver.frame({}, draw);
  for (auto _ : state) {
    driver.frame({}, draw);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  // Checks after timing that windows stayed open and all 30 history texts were listed, since a
  // frame with less to draw would give a flattering time.
  if (!state_block.select_range || !state_block.bookmarks.open || state_block.history_labels.size() != 30)
    state.SkipWithError("a window closed or the history is not listed");
}
BENCHMARK(BM_ExtrasListsFrame)->Unit(benchmark::kMillisecond);

// The initializer runs during static initialization, before main, so both variants are registered
// by the time benchmarks are run. The trailing bool is passed on to `function_list_frames` as
// `edited`.
const bool registered = [] {
  benchmark::RegisterBenchmark("BM_FunctionListFrame10MB", function_list_frames, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FunctionListFrame10MB/edited", function_list_frames, true)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
