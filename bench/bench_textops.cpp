// The text-operation commands on the sort benchmark's text: one frame of the Compare view over a
// million compared lines, Sort File on the whole text and Sort All Files over ten documents, each
// beside GNU sort on the same files.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "bench_app.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/dispatcher.hpp"
#include "commands/registration.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "sort_text.hpp"
#include "textops/handler.hpp"
#include "textops/sort_commands.hpp"
#include "textops/textop_dialogs.hpp"
#include "textops/textop_state.hpp"

namespace {

namespace fs = std::filesystem;
using namespace penwright;
using namespace penwright::bench;

// Opens the text as a document in a new tab, marked as UTF-8 with LF line endings, without
// touching the disk.
void add_text(app::App& app, const std::string& text) {
  app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
}

void BM_CompareViewFrame1M(benchmark::State& state) {
  const std::string left = build_text(1'000'000);
  const std::string right = changed_for_diff(left);
  app::App app;
  add_text(app, right);
  add_text(app, left);
  brisa::ui::HeadlessDriver driver(1280, 800);
  // That the command ran is not enough: the code below reads the view's compared rows, so the
  // result has to be there before the first frame is drawn.
  if (textops::run_textop_command(app, driver.ui(), "file.compare-files") != textops::HandlerResult::Ran ||
      !app.text_op_dialogs->compare_view->result) {
    state.SkipWithError("the Compare view did not open");
    return;
  }
  const auto draw = [&](brisa::ui::Ui& ui) { textops::draw_textop_dialogs(app, ui); };
  driver.frame({}, draw);  // the first frame scrolls to the first difference
  state.counters["rows"] = static_cast<double>(app.text_op_dialogs->compare_view->result->rows.size());
  // The step of 99,991 shares no factor with 1,000,000, so the row runs through every value below
  // a million before one repeats. It goes 99,991, 199,982 and so on to 999,910, then wraps to
  // 99,901.
  std::uint64_t row = 0;
  for (auto _ : state) {
    // Each frame scrolled elsewhere, so that other rows are laid out.
    row = (row + 99'991) % 1'000'000;
    app.text_op_dialogs->compare_view->scroll_row = row;
    driver.frame({}, draw);
  }
}
BENCHMARK(BM_CompareViewFrame1M)->Unit(benchmark::kMillisecond);

// Sort File through the dispatcher on an App's document of the whole sort text, from the command to
// the document replaced; undone, untimed, between runs. GNU sort sorts the same file once.
void BM_SortCommand100MB(benchmark::State& state) {
  const std::string text = build_text();
  if (!matches(text, text_size, text_crc)) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  app::App app = in_memory_app();
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, {});
  add_text(app, text);
  brisa::ui::Ui ui;
  const brisa::keymap::CommandCall sort = brisa::keymap::make_command_call("file.sort.sort-file");
  // This reference is used in every round and again for the final comparison, so the document must
  // stay in place while the commands run.
  doc::Document& document = app::active_document_view(app)->entry.document;
  double ours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The stack is empty in the first round, when the text is still unsorted. Later rounds must
    // undo the previous sort, or they would time sorting a sorted text. Nothing is undone after
    // the last round, which leaves the sorted text for the comparison below.
    if (!document.undo_stack.empty()) doc::undo(document);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (commands::run_command(app, ui, sort) != commands::DispatchResult::Done) state.SkipWithError("the command was refused");
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ours /= static_cast<double>(state.iterations());
  const fs::path file = fs::temp_directory_path() / ("penwright-bench-sortfile-" + std::to_string(getpid()));
  const fs::path sorted = file.string() + ".sorted";
  write_file(file, text);
  // GNU sort writes a real file here instead of /dev/null, because its output is the reference the
  // document is checked against. Its time therefore includes that writing.
  const double gnu = seconds_of("LC_ALL=C sort --parallel=1 '" + file.string() + "' -o '" + sorted.string() + "'");
  // The buffer has the input's size and is cut to what was really read, so a short output fails
  // the comparison. If the file cannot be opened, the zero bytes stay and the comparison fails as
  // well.
  std::string expected(text.size(), '\0');
  if (FILE* f = std::fopen(sorted.c_str(), "rb")) {
    expected.resize(std::fread(expected.data(), 1, expected.size(), f));
    std::fclose(f);
  }
  fs::remove(file);
  fs::remove(sorted);
  // Byte equality holds only while Sort File's settings here give plain byte order, as LC_ALL=C
  // does for GNU sort.
  if (document.text.to_string() != expected) state.SkipWithError("the sorted document differs from GNU sort's output");
  if (gnu <= 0) state.SkipWithError("GNU sort failed");
  state.counters["gnu_sort_s"] = gnu;
  state.counters["time_over_gnu"] = ours / gnu;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SortCommand100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sort text's ten runs of 216,000 lines, each a document; GNU sort sorts the same ten files in turn.
void BM_SortAllFiles(benchmark::State& state) {
  const std::string text = build_text();
  if (!matches(text, text_size, text_crc)) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  std::vector<std::string> runs;
  for (std::size_t start = 0, line = 0, run_start = 0; start < text.size(); ++line) {
    start = text.find('\n', start) + 1;
    if ((line + 1) % 216'000 == 0) {
      runs.push_back(text.substr(run_start, start - run_start));
      run_start = start;
    }
  }
  const fs::path dir = fs::temp_directory_path() / ("penwright-bench-sortall-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // A command that does nothing and succeeds, so that each file can be appended in the same way
  // with &&. The first sort that fails ends the chain and makes the whole command fail.
  std::string gnu_command = "true";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path file = dir / ("run" + std::to_string(i));
    write_file(file, runs[i]);
    gnu_command += " && LC_ALL=C sort --parallel=1 '" + file.string() + "' -o /dev/null";
  }
  app::App app;
  for (const std::string& run : runs) add_text(app, run);
  double ours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each document gets its unsorted text back outside the timing, as otherwise later rounds
    // would sort sorted lines. Tab i must still hold run i, which depends on the tabs keeping the
    // order in which they were added.
    for (std::size_t i = 0; i < runs.size(); ++i)
      doc::set_text(app.documents->at((*app.tabs)[i].document_id).document, runs[i], {});
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    textops::sort_all_files(app);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ours /= static_cast<double>(state.iterations());
  const double gnu = seconds_of(gnu_command);
  fs::remove_all(dir);
  // The status line is the evidence that the command sorted every document. It is read once after
  // the loop, so it speaks for the last round.
  if (runs.size() != 10 || app.status->text != "Sorted 10 documents") state.SkipWithError("not ten documents sorted");
  if (gnu <= 0) state.SkipWithError("GNU sort failed");
  state.counters["gnu_sort_s"] = gnu;
  state.counters["time_over_gnu"] = ours / gnu;
}
BENCHMARK(BM_SortAllFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
