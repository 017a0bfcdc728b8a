// Languages: tokenizing a large C file, the highlight cache's jump to the end, the fold ranges of
// collapse-all over unclosed brackets, and the function list of a long file.
#include <string>

#include <benchmark/benchmark.h>

#include "doc/document.hpp"
#include "lang/fold.hpp"
#include "lang/function_list.hpp"
#include "lang/highlight_cache.hpp"

namespace {

using namespace penwright;

// A C file of about 40 bytes a line: code, comments across lines, strings and char literals.
std::string c_text(std::size_t lines) {
  static const char* const pattern[] = {
      "static int compute_value(int x, int y, char *name) {",
      "    int total = x * 0x1F + y; // mix the two inputs",
      "    const char *s = \"text \\\"quoted\\\"\"; size_t n = 0;",
      "    /* a comment that goes on over",
      "       two lines */ total += 'c' + name[0];",
      "    for (int i = 0; i < 10; ++i) total++;",
      "    return total > 100 ? total : -1;",
      "}",
  };
  std::string text;
  text.reserve(lines * 41);
  for (std::size_t i = 0; i < lines; ++i) {
    text += pattern[i % std::size(pattern)];
    text += '\n';
  }
  return text;
}

const doc::Document& c_document() {
  static const doc::Document document = doc::Document::from_text(c_text(1'000'000), doc::LineEnding::Lf, "UTF-8");
  return document;
}

void BM_TokenizeC_40MB(benchmark::State& state) {
  const doc::Document& document = c_document();
  const lang::LanguageDef& c = lang::language_by_id("c");
  lang::LineSource lines = lang::document_line_source(document);
  std::uint64_t count = doc::line_count(document);
  std::string scratch;
  for (auto _ : state) {
    lang::LineState entry = lang::LineState::Normal;
    std::size_t tokens = 0;
    for (std::uint64_t l = 0; l < count; ++l) {
      lang::TokenizedLine t = lang::tokenize_line(c, lines(l, scratch), entry);
      tokens += t.tokens.size();
      entry = t.exit;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.text.len_bytes()));
}
BENCHMARK(BM_TokenizeC_40MB)->Unit(benchmark::kMillisecond);

// One frame's stall when a pane jumps from the top to the last line with a cold cache.
void BM_HighlightJumpToLastLine(benchmark::State& state) {
  const doc::Document& document = c_document();
  const lang::LanguageDef& c = lang::language_by_id("c");
  lang::LineSource lines = lang::document_line_source(document);
  for (auto _ : state) {
    lang::HighlightCache cache;
    benchmark::DoNotOptimize(lang::highlight_cache(cache, c, doc::line_count(document) - 1, lines));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.text.len_bytes()));
}
BENCHMARK(BM_HighlightJumpToLastLine)->Unit(benchmark::kMillisecond);

// 100,000 lines that each open a bracket (or indent one step deeper) and never close it: every start
// line's search would run to the 20,000-line limit.
void BM_FoldRangesPathological(benchmark::State& state) {
  bool brackets = state.range(0) == 0;
  std::vector<std::string> text(100'000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = brackets ? "f({" : std::string(i % 200, ' ') + "x";
  const lang::LanguageDef& lang = lang::language_by_id(brackets ? "c" : "python");
  lang::LineSource lines = [&text](std::uint64_t i, std::string&) -> std::string_view { return text[i]; };
  for (auto _ : state) benchmark::DoNotOptimize(lang::collapse_all_folds(lang, lines, text.size(), 4));
  state.SetLabel(brackets ? "brackets" : "indentation");
}
BENCHMARK(BM_FoldRangesPathological)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FunctionList200k(benchmark::State& state) {
  static const doc::Document document = doc::Document::from_text(c_text(200'000), doc::LineEnding::Lf, "UTF-8");
  lang::LineSource lines = lang::document_line_source(document);
  const lang::LanguageDef& c = lang::language_by_id("c");
  for (auto _ : state) benchmark::DoNotOptimize(lang::function_list(c, lines, doc::line_count(document)));
}
BENCHMARK(BM_FunctionList200k)->Unit(benchmark::kMillisecond);

}  // namespace
