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
#include "every_step_kind.hpp"

namespace {

using namespace penwright::automation;

std::string built_in_text() {
  const std::string block = testing::every_step_kind;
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

// [SECTION] Macro runs and the host proxy

#include <atomic>
#include <chrono>
#include <thread>

#include "automation_bench_host.hpp"
#include "automation_ui/host/host_proxy.hpp"
#include "penwright-automation/macro_run.hpp"

namespace {

using namespace penwright;

// A worker calls clipboard_index through the proxy as fast as it can; this thread serves each call.
void BM_HostProxyRoundTrip(benchmark::State& state) {
  auto [sender, receiver] = platform::make_channel<automation_ui::WorkerMessage>();
  bench::BenchHost host("");
  std::atomic<bool> done = false;
  std::thread worker([&done, s = std::move(sender)]() mutable {
    automation_ui::HostProxy proxy(std::move(s), [] {});
    while (!done.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(proxy.clipboard_index());
  });
  for (auto _ : state) {
    auto message = receiver.receive_for(std::chrono::seconds(1));
    if (!message) {
      state.SkipWithError("the worker stopped calling");
      break;
    }
    auto& call = std::get<automation_ui::worker_message::HostCall>(*message);
    call.reply.send(std::move(call.request)(host));
  }
  done = true;
  { auto released = std::move(receiver); }  // a call still waiting gets its fallback
  worker.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostProxyRoundTrip)->UseRealTime();

Macro parsed(std::string name, std::string_view text) {
  return Macro{std::move(name), *parse_macro(text), std::nullopt, OnFindFailure::stop};
}

// «Key Home», «"> "», «Key Down» until the end of a text of N lines of 60 bytes.
void BM_MacroUntilEof(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += std::string(59, 'a' + static_cast<char>(i % 26)) + '\n';
  const Macro macro = parsed("quote", "Key Home\n\"> \"\nKey Down");
  for (auto _ : state) {
    state.PauseTiming();
    bench::BenchHost host(text);
    state.ResumeTiming();
    auto result = run_macro(macro, nullptr, host, MacroRunOptions{true, 0, nullptr, 16});
    if (!result || result->runs != lines) state.SkipWithError("the macro did not quote every line");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}
BENCHMARK(BM_MacroUntilEof)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Runs that never call the host: 4294967295 repetitions of a macro without steps, that macro until
// the end of the file with no document, and PlayMacro 4294967295 of it. Time from the stop to the end.
void BM_MacroStopLatency(benchmark::State& state) {
  const std::vector<Macro> collection{parsed("empty", ""), parsed("plays", "PlayMacro 4294967295 \"empty\"")};
  const auto kind = state.range(0);
  for (auto _ : state) {
    bench::BenchHost host("a", kind != 1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::int64_t> stopped_at = 0;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stopped_at = std::chrono::steady_clock::now().time_since_epoch().count();
      stop->store(true);
    });
    MacroRunOptions options{kind == 1, 4294967295u, stop, 16};
    auto result = run_macro(kind == 2 ? collection[1] : collection[0], &collection, host, options);
    auto end = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    if (!result || result->end != macro_end::stopped) state.SkipWithError("the run did not stop");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::duration(end - stopped_at)).count());
  }
}
BENCHMARK(BM_MacroStopLatency)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
