// Macro text speed: parse and print the text named by PENWRIGHT_MACRO_TEXT, or a built-in text of
// every kind; a literal of alternating quotes and letters; the print of a Text of quote-line feeds.
// Template expansion: a body of start markers that never find their end marker.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "penwright-automation/macro_text.hpp"
#include "penwright-automation/templates.hpp"

namespace {

using namespace penwright::automation;

std::string built_in_text() {
  const std::string block =
      "\"typed \"text\" here\"\nCopy\nClearClipboard\nClipboard 3\nCloseFile\nNewFile\nOpen \"/tmp/a b.txt\"\nSave\n"
      "SaveAll\nSaveAs \"/tmp/c\"\nColumnInsert \"x\\ty\"\nColumnInsertNum -5 2 1 16\nColumnCut 3\nColumnDelete 4\n"
      "HexInsert 5\nHexDelete 6\nInsertMode\nOverStrikeMode\nKey Ctrl+Home\nGotoLine 10 2\nGotoPageSelect 3\n"
      "GotoBookmark -1\nStartSelect\nEndSelect\nLegacyReOn\nUnixReOn\nPerlReOn\nFind MatchCase RegExp \"a.b\"\n"
      "Replace Up \"a\" \"b\"\nFindInFiles Recursive \"/src\" \"*.cpp;*.hpp\" \"needle\"\n"
      "ReplInFiles MatchWord \"/src\" \"*.md\" \"old\" \"new\"\nGetString \"Name?\"\nGetValue \"Count?\"\n"
      "Template 2\nRunTool \"make\"\nPlayMacro 3 \"other\"\nIfCharIs 32\n  Loop 4\n    IfFound\n      ExitLoop\n"
      "    Else\n      DeleteLine\n    EndIf\n  EndLoop\nEndIf\nExitMacro\nCommand \"view.zoom\" \"{\\\"a\\\":[1,-2,1.5]}\"\n";
  std::string text;
  while (text.size() < (1u << 20)) text += block;
  return text;
}

void BM_MacroRoundTrip(benchmark::State& state) {
  std::string text;
  if (const char* path = std::getenv("PENWRIGHT_MACRO_TEXT")) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  } else {
    text = built_in_text();
  }
  std::string printed, error;
  std::size_t steps = 0, error_line = 0;
  for (auto _ : state) {
    auto parsed = parse_macro(text);
    if (parsed) {
      printed = format_macro(*parsed);
      steps = count_macro_steps(*parsed);
    } else {
      error = parsed.error().text();
      error_line = parsed.error().line;
    }
    benchmark::DoNotOptimize(printed.data());
  }
  const auto crc = [](const std::string& s) {
    return static_cast<double>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  };
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["bytes"] = static_cast<double>(printed.size());
  state.counters["crc32"] = crc(printed);
  state.counters["error_line"] = static_cast<double>(error_line);
  state.counters["error_crc32"] = error.empty() ? 0 : crc(error);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MacroRoundTrip)->Unit(benchmark::kMillisecond);

void BM_MacroQuoteLiteral(benchmark::State& state) {
  std::string text = "\"";
  for (int i = 0; text.size() < (1u << 20); ++i) text += i % 2 ? "a" : "\"";
  text += "\"";
  for (auto _ : state) {
    auto parsed = parse_macro(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MacroQuoteLiteral)->Unit(benchmark::kMillisecond);

void BM_MacroPrintQuoteLines(benchmark::State& state) {
  std::string pairs;
  for (int i = 0; i < 500'000; ++i) pairs += "\"\n";
  const MacroSteps steps{{steps::Text{pairs}}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string printed = format_macro(steps);
    bytes = printed.size();
    benchmark::DoNotOptimize(printed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MacroPrintQuoteLines)->Unit(benchmark::kMillisecond);

void BM_ExpandTemplate(benchmark::State& state) {
  std::string body;
  for (int i = 0; i < 90'000; ++i) body += "[DATE_USER]";
  const TemplateContext context{"", nullptr, {}, {}};
  for (auto _ : state) {
    auto expanded = expand_template(body, context);
    if (expanded.text.size() != body.size()) state.SkipWithError("the markers did not come back unchanged");
    benchmark::DoNotOptimize(expanded);
  }
}
BENCHMARK(BM_ExpandTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
