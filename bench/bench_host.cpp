// 10,000 host finds for «zqmatchz» walking a 50 MB document from its start, as a macro's Find loop
// does: each call must read only from the caret to the next match. Compared by hand with
// `grep -c zqmatchz` on the same text. And a Find-then-type loop over a 1.9 MB document with 2,000
// matches, where every typing changes the text the next find reads, beside Python making the same
// edits one at a time on a str.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "editor/tab.hpp"

namespace {

using namespace penwright;

std::string host_find_text() {
  const std::string block_line = std::string(62, 'a') + "\n";
  std::string block;
  for (int i = 0; i < 79; ++i) block += block_line;
  block += "zqmatchz\n";
  std::string text;
  text.reserve(block.size() * 10'000);
  for (int i = 0; i < 10'000; ++i) text += block;
  return text;
}

void BM_HostFindLoop(benchmark::State& state) {
  app::App app;
  brisa::ui::Ui ui;
  app::add_document_tab(app, doc::Document::from_text(host_find_text(), doc::LineEnding::Lf, "UTF-8"));
  const std::uint64_t id = (*app.tabs)[0].document_id;
  automation::FindOptions options;
  options.match_case = true;
  for (auto _ : state) {
    automation_ui::AppHost host(app, ui);
    if (!host.select(id, 0, 0)) state.SkipWithError("select failed");
    for (int i = 0; i < 10'000; ++i) {
      const auto found = host.find(id, "zqmatchz", options);
      if (!found || !*found) state.SkipWithError("a match was not found");
    }
    if (host.find(id, "zqmatchz", options) != false) state.SkipWithError("found past the last match");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 49'860'000);
}
BENCHMARK(BM_HostFindLoop)->Unit(benchmark::kMillisecond);

constexpr int find_and_type_matches = 2000;

// 2,000 blocks of twelve 77-letter lines and one «zqmatchz» line: 1.89 MB.
std::string find_and_type_text() {
  std::string block;
  for (int i = 0; i < 12; ++i) block += std::string(77, 'b') + "\n";
  block += "zqmatchz\n";
  std::string text;
  for (int i = 0; i < find_and_type_matches; ++i) text += block;
  return text;
}

// Python's best of three runs of the same 2,000 find-and-replace-one steps on a str, in seconds; 0
// when Python fails.
double python_find_and_type_seconds(const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto file = dir / fmt::format("penwright-bench-find-type-{}.txt", ::getpid());
  const auto out = std::filesystem::path(file).replace_extension(".python");
  std::ofstream(file, std::ios::binary) << text;
  const std::string command = fmt::format(
      "python3 -c \"import sys, timeit\n"
      "t = open(sys.argv[1], encoding='utf-8').read()\n"
      "def run():\n"
      "    s, at = t, 0\n"
      "    while (i := s.find('zqmatchz', at)) >= 0:\n"
      "        s, at = s[:i] + 'done' + s[i + 8:], i + 4\n"
      "    return s\n"
      "print(min(timeit.repeat(run, number=1, repeat=3)))\" '{}' > '{}'",
      file.string(), out.string());
  double seconds = 0;
  if (std::system(command.c_str()) == 0) std::ifstream(out) >> seconds;
  std::filesystem::remove(file);
  std::filesystem::remove(out);
  return seconds;
}

void BM_MacroFindAndType(benchmark::State& state) {
  const std::string text = find_and_type_text();
  std::string expected = text;
  for (std::size_t at = 0; (at = expected.find("zqmatchz", at)) != std::string::npos; at += 4)
    expected.replace(at, 8, "done");
  automation::FindOptions options;
  options.match_case = true;
  for (auto _ : state) {
    state.PauseTiming();
    app::App app;
    brisa::ui::Ui ui;
    app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
    const std::uint64_t id = (*app.tabs)[0].document_id;
    automation_ui::AppHost host(app, ui);
    if (!host.select(id, 0, 0)) state.SkipWithError("select failed");
    state.ResumeTiming();
    for (int i = 0; i < find_and_type_matches; ++i) {
      const auto found = host.find(id, "zqmatchz", options);
      if (!found || !*found || !host.insert_text(id, "done")) state.SkipWithError("a step failed");
    }
    state.PauseTiming();
    if (host.find(id, "zqmatchz", options) != false || app.documents->at(id).document.text.to_string() != expected)
      state.SkipWithError("the edits differ from the expected text");
    state.ResumeTiming();
  }
  state.counters["python_ms"] = python_find_and_type_seconds(text) * 1e3;
  state.counters["mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_MacroFindAndType)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
