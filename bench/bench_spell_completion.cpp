// The spell check's worker and collection beside aspell alone, the completion gather beside a grep,
// sort and uniq pipeline, each on generated text, and one character typed with the popup open.
#include <benchmark/benchmark.h>
#include <brisa-ui/headless.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <completion/completion_popup.hpp>
#include <completion/completion_words.hpp>
#include <spelling/spell_check_job.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "bench_app.hpp"
#include "doc/history.hpp"
#include "editor/typing.hpp"
#include "editor/view_state.hpp"

namespace {

namespace fs = std::filesystem;

// English-like text of about `bytes`; `misspelt` of the words carry a typo.
std::string generated_text(std::size_t bytes, double misspelt) {
  static const std::vector<std::string> words = {
      "the", "house", "and", "alpha", "alphabet", "alpine", "also", "always", "garden", "river", "small", "quick",
      "brown", "fox", "jumps", "over", "lazy", "dog", "people", "water", "letter", "window", "almost", "along"};
  static const std::vector<std::string> typos = {"teh", "thier", "wrold", "recieve", "alphabte", "gardne"};
  std::mt19937 rng(11);
  std::bernoulli_distribution typo(misspelt);
  std::string text;
  text.reserve(bytes + 16);
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    text += typo(rng) ? typos[rng() % typos.size()] : words[rng() % words.size()];
    text += n % 12 == 11 ? ".\n" : " ";
  }
  return text;
}

fs::path written(const std::string& name, const std::string& text) {
  const fs::path path = fs::temp_directory_path() / ("penwright-bench-" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Mean seconds of a /bin/sh command over `runs`, or 0 when it fails.
double time_shell(const std::string& command, int runs) {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    if (std::system(command.c_str()) != 0) return 0;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / runs;
}

void report(benchmark::State& state, double ours_total, double peer, const char* peer_name) {
  if (peer <= 0) state.SkipWithError((std::string(peer_name) + " failed").c_str());
  const double ours = ours_total / static_cast<double>(state.iterations());
  state.counters[std::string(peer_name) + "_s"] = peer;
  state.counters[std::string("time_over_") + peer_name] = ours / peer;
}

void BM_SpellCheck1MB(benchmark::State& state) {
  const std::string text = generated_text(1 << 20, 0.05);
  const fs::path file = written("spell-1mb.txt", text);
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    auto run = penwright::spelling::start_spell_check(text, {}, {});
    std::optional<penwright::spelling::SpellCheckResult> result;
    while (!(result = run.try_receive())) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!*result) state.SkipWithError(result->error().c_str());
    benchmark::DoNotOptimize(penwright::spelling::count_words(**result));
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  report(state, took, time_shell("aspell --encoding=utf-8 list < '" + file.string() + "' > /dev/null", 5), "aspell");
  fs::remove(file);
}
BENCHMARK(BM_SpellCheck1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompletionGather10MB(benchmark::State& state) {
  const std::string text = generated_text(10 << 20, 0.05);
  const fs::path file = written("completion-10mb.txt", text);
  const rope::Rope rope(text);
  const penwright::completion::WordChars word_chars("_");
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(penwright::completion::gather_completion_words(rope, "al", {}, word_chars));
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const std::string grep = "LC_ALL=C grep -oE '\\bal[[:alnum:]_]+' '" + file.string() +
                           "' | LC_ALL=C sort | uniq -c | LC_ALL=C sort -k1,1nr -k2 | head -60 > /dev/null";
  report(state, took, time_shell(grep, 3), "grep");
  fs::remove(file);
}
BENCHMARK(BM_CompletionGather10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of typing "p" after "al" with the popup open over a 10 MB document: the popup's key
// step, the character, then the refresh that narrows the list and draws it. The next iteration
// starts again from "al" with the popup as Ctrl+Space opened it.
void BM_CompletionKeystroke10MB(benchmark::State& state) {
  using namespace penwright;
  app::App app = bench::in_memory_app();
  app::add_document_tab(app, doc::Document::from_text(generated_text(10 << 20, 0.05) + "\nal", doc::LineEnding::Lf, "UTF-8"));
  auto dv = app::active_document_view(app);
  const std::uint64_t end = doc::char_count(dv->entry.document);
  editor::set_selection(dv->view, end, end);
  completion::start_completion(app);
  if (!*app.completion) return state.SkipWithError("no popup");
  const completion::CompletionPopup opened = **app.completion;
  app.caret_screen_pos = std::pair(200.0f, 300.0f);
  brisa::ui::HeadlessDriver driver(1120, 760);
  // The text has the keyboard, so the key step looks at every key.
  driver.frame({}, [&](brisa::ui::Ui& ui) { app::focus_active_editor(app, ui); });
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    driver.frame({brisa::ui::TextEvent{"p"}}, [&](brisa::ui::Ui& ui) {
      completion::update_completion_popup(app, ui);
      auto typing = app::active_document_view(app);
      editor::insert_text_at_carets(typing->entry.document, typing->view, "p", doc::TransactionKind::Typing);
      completion::refresh_completion_popup(app, ui);
    });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    if (!*app.completion) return state.SkipWithError("the popup closed");
    auto typed = app::active_document_view(app);
    doc::undo(typed->entry.document);
    editor::set_selection(typed->view, end, end);
    *app.completion = opened;
  }
}
BENCHMARK(BM_CompletionKeystroke10MB)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
