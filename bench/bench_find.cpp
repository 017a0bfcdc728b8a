// The find bar's highlights on 50 MB of short lines with 5 million matches of "a", recomputed after
// one edit: the text copy, the compile, the count and 20000 ranges in characters. Compared by hand
// with `rg --count-matches -j1 a` on the same text. And Replace All of a regex with groups on 100 MB,
// timed beside GNU sed on the same file, with the results compared byte for byte.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench_app.hpp"
#include "sort_text.hpp"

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

// About 100 MB of short lines of words, some with "=" and a number after them.
std::string pairs_text() {
  std::string text;
  text.reserve(101'000'000);
  for (std::uint64_t i = 0; text.size() < 100'000'000; ++i) {
    const std::uint64_t h = bench::splitmix64(i);
    for (std::uint64_t w = 0; w < 1 + h % 6; ++w) {
      const std::uint64_t r = bench::splitmix64(8 * i + w + (std::uint64_t{1} << 40));
      if (w) text += ' ';
      for (std::uint64_t c = 0; c < 2 + r % 8; ++c) text += "abcdefghijklmnopqrstuvwxyz_"[(r >> (4 + 5 * c)) % 27];
      if (r >> 59 < 10) {
        text += '=';
        text += std::to_string((r >> 44) % 100000);
      }
    }
    text += '\n';
  }
  return text;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// From pressing Replace All to the document replaced: the worker, and the frame loop's polls.
void BM_ReplaceAllRegex100MB(benchmark::State& state) {
  std::string text = pairs_text();
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path in = dir / ("penwright-bench-pairs-" + std::to_string(getpid()));
  const std::filesystem::path out = dir / ("penwright-bench-pairs-sed-" + std::to_string(getpid()));
  bench::write_file(in, text);
  app::App app = bench::in_memory_app();
  app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
  text = std::string();
  find::FindState& bar = *app.find_bar;
  bar.open = true;
  bar.replace_mode = true;
  bar.dialect = search::Dialect::Perl;
  bar.find_text = "(\\w+)=(\\d+)";
  bar.replacement = "$2:$1";
  doc::Document& document = app.documents->at((*app.tabs)[0].document_id).document;
  double took = 0;
  for (auto _ : state) {  // once: a second run would find nothing to replace
    const auto begin = std::chrono::steady_clock::now();
    find::replace_all_in_document(app);
    while (bar.replace_job) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      find::poll_replace_all(app);
    }
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  // The C locale is sed's fastest; the pattern is ASCII, so the answers are the same.
  const double sed = bench::seconds_of("LC_ALL=C sed -E 's/([[:alnum:]_]+)=([0-9]+)/\\2:\\1/g' '" + in.string() +
                                       "' > '" + out.string() + "'");
  if (!bar.message || !bar.message->text.starts_with("Replaced "))
    state.SkipWithError("Replace All did not finish");
  else if (sed <= 0)
    state.SkipWithError("sed failed");
  else if (read_all(out) != document.text.to_string())
    state.SkipWithError("the result differs from sed's");
  else
    state.counters["matches"] = std::stod(bar.message->text.substr(9));
  state.counters["sed_s"] = sed;
  state.counters["time_over_sed"] = took / sed;
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}
BENCHMARK(BM_ReplaceAllRegex100MB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
