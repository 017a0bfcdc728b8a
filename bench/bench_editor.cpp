// Editing core benchmarks: one character typed at 10,000 carets, and the bracket search over a
// 4 M-character document with its code mask.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/brace_match.hpp"
#include "editor/typing.hpp"

namespace {

using namespace penwright;

// Goal: under 30 ms per keystroke.
void BM_TypeAt10kCarets(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 10'000; ++i) text += "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  for (auto _ : state) {
    state.PauseTiming();
    doc::Document doc = doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8");
    editor::EditorView view = editor::new_editor_view(doc.id);
    view.selections.clear();
    for (std::uint64_t line = 0; line < 10'000; ++line) {
      std::uint64_t at = doc::line_start_char(doc, line) + 4;
      view.selections.push_back({at, at});
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(editor::insert_text_at_carets(doc, view, "x", doc::TransactionKind::Typing));
    state.PauseTiming();
    if (view.selections.size() != 10'000) state.SkipWithError("carets were lost");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TypeAt10kCarets)->Unit(benchmark::kMillisecond);

// Goal: under 30 ms, mask included, for a bracket whose partner is at the far end.
void BM_MatchBrace4M(benchmark::State& state) {
  std::string text = "int main() {\n";
  while (text.size() < 4'000'000 - 64) {
    text += "  call(a[1], \"str (with) brackets\", 'x'); // note (not code)\n";
    text += "  if (x < y) { z = {1, 2}; }\n";
  }
  text += "}\n";
  doc::Document doc = doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8");
  std::uint64_t open = 11;  // the function body's brace
  for (auto _ : state) {
    commands::CodeMask mask = commands::build_code_mask(doc, {"//", "\""});
    std::optional<std::uint64_t> match = commands::find_matching_brace(doc, open, mask);
    if (!match || *match != doc::char_count(doc) - 2) state.SkipWithError("wrong match");
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_MatchBrace4M)->Unit(benchmark::kMillisecond);

}  // namespace
