// Reading a macro collection file of 5 MB (2,000 macros, each with every step kind three times), beside
// Python's in-process json.load of the same file, timed by Python itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "automation_ui/commands/macro_file_picks.hpp"
#include "penwright-automation/files.hpp"
#include "penwright-automation/macro_text.hpp"
#include "every_step_kind.hpp"

namespace {

using namespace penwright;

const char* const every_kind = automation::testing::every_step_kind;

// Writes the collection file and answers its path.
std::filesystem::path write_collection_file() {
  auto steps = automation::parse_macro(std::string(every_kind) + every_kind + every_kind);
  std::vector<automation::Macro> macros;
  for (int i = 0; i < 2000; ++i)
    macros.push_back({fmt::format("Macro {}", i), steps.value_or(automation::MacroSteps{}), "Ctrl+Alt+1",
                      automation::OnFindFailure::stop});
  auto file = std::filesystem::temp_directory_path() / fmt::format("penwright-bench-macros-{}.json", ::getpid());
  std::ofstream(file, std::ios::binary) << automation::write_macro_collection(macros);
  return file;
}

// Python's best of five in-process json.load calls of the file, in seconds; 0 without Python.
double python_json_load_seconds(const std::filesystem::path& file) {
  const auto out = std::filesystem::path(file).replace_extension(".python");
  const std::string command = fmt::format(
      "python3 -c \"import json,sys,timeit; f=sys.argv[1]; "
      "print(min(timeit.repeat(lambda: json.load(open(f, encoding='utf-8')), number=1, repeat=5)))\" '{}' > '{}'",
      file.string(), out.string());
  double seconds = 0;
  if (std::system(command.c_str()) == 0) std::ifstream(out) >> seconds;
  std::filesystem::remove(out);
  return seconds;
}

void BM_LoadMacroCollection5MB(benchmark::State& state) {
  const std::filesystem::path file = write_collection_file();
  // Python's figure is its best warm run, so one untimed read warms ours alike (the heap's pages
  // and the file's cache); its time is reported apart.
  const auto start = std::chrono::steady_clock::now();
  if (!automation_ui::read_macro_collection_file(file)) {
    state.SkipWithError("the collection file does not read back");
    return;
  }
  const std::chrono::duration<double, std::milli> first_read = std::chrono::steady_clock::now() - start;
  std::size_t count = 0;
  for (auto _ : state) {
    auto macros = automation_ui::read_macro_collection_file(file);
    if (!macros) {
      state.SkipWithError(macros.error().c_str());
      break;
    }
    count = macros->size();
    benchmark::DoNotOptimize(macros->data());
  }
  state.counters["macros"] = static_cast<double>(count);
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.counters["first_read_ms"] = first_read.count();
  state.counters["python_json_load_ms"] = python_json_load_seconds(file) * 1e3;
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadMacroCollection5MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
