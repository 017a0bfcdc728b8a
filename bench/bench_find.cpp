// The find bar's highlights on 50 MB of short lines with 5 million matches of "a", recomputed after
// one edit: the text copy, the compile, the count and 20000 ranges in characters. Compared by hand
// with `rg --count-matches -j1 a` on the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "find/document_find.hpp"
#include "find/find_state.hpp"

namespace {

using namespace penwright;

void BM_FindHighlights50MB(benchmark::State& state) {
  const std::string line = "a b c d e\n";
  std::string text;
  text.reserve(line.size() * 5'000'000);
  for (int i = 0; i < 5'000'000; ++i) text += line;
  app::App app;
  app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
  text.clear();
  text.shrink_to_fit();
  app.find_bar->open = true;
  app.find_bar->find_text = std::string(1, 'a');
  app.find_bar->match_case = true;
  doc::Document& document = app.documents->at((*app.tabs)[0].document_id).document;
  find::update_find_highlights(app);  // the bar already shows this document's matches before the edit
  for (auto _ : state) {
    doc::replace_ranges(document, doc::TransactionKind::Standalone, {doc::Selection{0, 0}}, {"b"});
    find::update_find_highlights(app);
    if (app.find_bar->highlights.size() != find::max_highlights || app.find_bar->message->text != "5000000 matches")
      state.SkipWithError("wrong highlights");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 50'000'000);
}
BENCHMARK(BM_FindHighlights50MB)->Unit(benchmark::kMillisecond);

}  // namespace
