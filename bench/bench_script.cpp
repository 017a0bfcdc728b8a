// Script runs: bridge calls answered by poll_script in 60 Hz frames, a runaway regular expression
// stopped by the time limit, and a line loop until the end of a document.
#include <benchmark/benchmark.h>

#include <thread>

#include "penwright-automation/script.hpp"
#include "logging_host.hpp"

namespace {

using namespace penwright::automation;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps no log, and finds lines without rescanning the text.
class BenchHost : public testing::LoggingHost {
 public:
  explicit BenchHost(std::size_t lines) {
    keep_log = false;
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
    add(std::move(text), "/bench/lines.txt");
  }
  HostResult<DocInfo> document_info(DocumentId id) override {
    const auto& d = docs.at(id);
    DocInfo i;
    i.id = id;
    i.path = d.path;
    i.file_size = d.text.size();
    i.caret_offset = i.anchor_offset = d.caret;
    // Counted by the Down key, not by newlines, so it holds for one document only while the caret
    // goes down by that key and inserted text has no newline.
    i.line = line_;
    return i;
  }
  HostStatus insert_text(DocumentId id, std::string_view text) override {
    auto& d = docs.at(id);
    // The caret ends after the new text, so the next write continues there and Down searches only
    // the rest of the line.
    d.text.insert(d.caret, text);
    d.caret += text.size();
    return {};
  }
  HostStatus press_key(DocumentId id, std::string_view key, bool) override {
    auto& d = docs.at(id);
    if (key == "Down") {
      const auto eol = d.text.find('\n', d.caret);
      d.caret = eol == std::string::npos ? d.text.size() : eol + 1;
      ++line_;
    } else if (key == "Home") {
      // The search starts one before the caret because rfind also looks at its start position, and
      // a caret on a newline would otherwise find its own line's end. At 0 the subtraction would
      // wrap round, so that case comes first.
      const auto bol = d.caret == 0 ? std::string::npos : d.text.rfind('\n', d.caret - 1);
      d.caret = bol == std::string::npos ? 0 : bol + 1;
    }
    return {};
  }
  void begin_undo_group(DocumentId) override {}
  void end_undo_group(DocumentId) override {}

 private:
  std::uint64_t line_ = 1;
};

// Polls once per frame of `frame` (none: back to back) until the run ends.
ScriptOutcome run_frames(ScriptHandle& h, AutomationHost& host, Clock::duration frame) {
  for (;;) {
    const auto began = Clock::now();
    auto p = poll_script(h, host);
    if (auto* f = std::get_if<script_poll::Finished>(&p)) return std::move(f->outcome);
    // The wake time counts from the start of the poll, so a slow poll shortens the sleep and one
    // longer than the frame skips it.
    if (frame > Clock::duration::zero()) std::this_thread::sleep_until(began + frame);
  }
}

void BM_ScriptBridgeCalls(benchmark::State& state) {
  // Must equal the loop count in the script's text, or the items per second are wrong.
  constexpr int calls = 20'000;
  for (auto _ : state) {
    BenchHost host(1);
    auto h = start_script("for (var i = 0; i < 20000; i++) editor.clipboardIdx;", "calls.js", {});
    if (!run_frames(h, host, std::chrono::microseconds(16'667))) state.SkipWithError("the script failed");
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_ScriptBridgeCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScriptRegexInterrupt(benchmark::State& state) {
  for (auto _ : state) {
    BenchHost host(1);
    // The final b makes every match fail, and the nested repeats can split 30 letters in 2^29
    // ways, so backtracking far outlasts the 500 ms.
    auto h = start_script("/(a+)+$/.test('a'.repeat(30) + 'b')", "regex.js",
                          {268'435'456, std::chrono::milliseconds(500)});
    auto outcome = run_frames(h, host, 1ms);
    // Only a time limit error passes. The outcome is tested first because error() may be read only
    // when it holds no value.
    if (outcome || !std::holds_alternative<script_error::TimeLimit>(outcome.error()))
      state.SkipWithError("the regex was not stopped by the time limit");
  }
}
BENCHMARK(BM_ScriptRegexInterrupt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScriptUntilEof(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    BenchHost host(lines);
    auto h = start_script(
        "var d = editor.activeDocument;\n"
        "while (!d.isEof()) { d.write('> '); d.key('Down'); d.key('Home'); }\n",
        "eof.js", {});
    if (!run_frames(h, host, Clock::duration::zero())) state.SkipWithError("the script failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_ScriptUntilEof)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
