// The terminal: 50 MB of coloured text through the pty, reader, pump and view beside `script`; a
// full 200 × 60 view frame; a frame while `yes` floods the terminal.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <brisa-ui/headless.hpp>

#include "terminal/local_terminal.hpp"
#include "terminal/terminal_screen.hpp"
#include "terminal/terminal_view.hpp"

namespace penwright::bench {
namespace {

namespace fs = std::filesystem;
using terminal::TerminalScreen;

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / fmt::format("penwright-bench-terminal-{}-{}", getpid(), name);
}

// 50 MB of lines in eight colours, bold and plain; removed when the program ends.
const fs::path& coloured_file() {
  struct Scratch {
    fs::path path;
    ~Scratch() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  };
  static const Scratch file{[] {
    const fs::path p = scratch("coloured.txt");
    std::ofstream out(p, std::ios::binary);
    std::string line;
    std::size_t written = 0;
    for (unsigned i = 0; written < 50'000'000; ++i) {
      line = fmt::format("\x1b[{};3{}m{:08} the quick brown fox jumps over the lazy dog\x1b[0m {}\n", i % 2, i % 8, i,
                         "lorem ipsum dolor sit amet");
      out << line;
      written += line.size();
    }
    return p;
  }()};
  return file.path;
}

// A "shell" that runs one command: the terminal starts $SHELL without arguments.
fs::path shell_running(const std::string& name, const std::string& command) {
  const fs::path script = scratch(name + ".sh");
  std::ofstream(script) << "#!/bin/sh\nexec " << command << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

double resident_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
  return 0;
}

struct ViewFrame {
  brisa::ui::HeadlessDriver driver{1600, 1000};
  float wheel = 0;
  ImVec2 area;
  explicit ViewFrame(int cols = 200, int rows = 60) {
    const ImVec2 m = driver.font().CalcTextSizeA(13, 1e9f, 0, "M");
    area = {12 + static_cast<float>(cols) * m.x + 0.5f, 4 + static_cast<float>(rows) * std::round(std::max(m.y, 14.0f)) + 0.5f};
  }
  void draw(TerminalScreen& screen) {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1600, 1000});
      ImGui::Begin("bench-terminal", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::BeginChild("area", area);
      terminal::terminal_view(ui, screen, wheel, true, "Bench terminal", false);
      ImGui::EndChild();
      ImGui::End();
    });
  }
};

double script_seconds(const fs::path& file) {
  const std::string command = fmt::format("script -q -c 'cat {}' /dev/null > /dev/null", file.string());
  const auto begin = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Each run beside a run of `script` right after it: on a busy machine the fastest of each, not one
// peer run against the mean, says how the two compare.
void BM_TerminalCat50MB(benchmark::State& state) {
  const fs::path& file = coloured_file();
  const fs::path shell = shell_running("cat", "cat " + file.string());
  ::setenv("SHELL", shell.c_str(), 1);
  ViewFrame view(120, 40);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak below is this benchmark's own
  const double before = resident_mb("VmRSS:");
  double fastest = HUGE_VAL, fastest_peer = HUGE_VAL;
  for (auto _ : state) {
    TerminalScreen screen(40, 120);
    const auto begin = std::chrono::steady_clock::now();
    auto terminal = terminal::start_terminal(std::nullopt, nullptr, 120, 40);
    if (!terminal) {
      state.SkipWithError(terminal.error().c_str());
      return;
    }
    while (!(*terminal)->exit_text) {
      terminal::pump_terminal_output(**terminal, screen);
      view.draw(screen);
    }
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    state.PauseTiming();
    const double peer = script_seconds(file);
    state.ResumeTiming();
    if (peer <= 0) return state.SkipWithError("script could not run cat");
    fastest_peer = std::min(fastest_peer, peer);
  }
  state.counters["script_s"] = fastest_peer;
  state.counters["time_over_script"] = fastest / fastest_peer;
  state.counters["rss_growth_mb"] = resident_mb("VmHWM:") - before;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
  fs::remove(shell);
}
BENCHMARK(BM_TerminalCat50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Every cell coloured, some bold, underlined, inverse or wide; each frame a different screen.
std::string full_screen(unsigned seed) {
  std::string bytes = "\x1b[H";
  for (int r = 0; r < 60; ++r) {
    bytes += fmt::format("\x1b[{};1H", r + 1);
    for (int c = 0; c < 190; c += 10) {
      const unsigned k = seed + static_cast<unsigned>(r * 31 + c);
      bytes += fmt::format("\x1b[0;{};{};38;5;{};48;5;{}m{}", k % 3 == 0 ? 1 : 22, k % 5 == 0 ? 4 : 24, k % 256,
                           (k * 7) % 256, k % 4 == 0 ? "\x1b[7m" : "");
      bytes += k % 6 == 0 ? "\xe6\xbc\xa2\xe5\xad\x97" "ab  xy" : "abcdef gh ";
    }
  }
  return bytes + "\x1b[0m";
}

void BM_TerminalViewFrame200x60(benchmark::State& state) {
  TerminalScreen screen(60, 200);
  ViewFrame view;
  std::string screens[2] = {full_screen(0), full_screen(1)};
  unsigned i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    screen.feed(screens[i++ % 2]);
    state.ResumeTiming();
    view.draw(screen);
  }
  state.counters["cols"] = screen.cols();
  state.counters["rows"] = screen.rows();
}
BENCHMARK(BM_TerminalViewFrame200x60)->Unit(benchmark::kMicrosecond);

void BM_TerminalFloodFrame(benchmark::State& state) {
  const fs::path shell = shell_running("yes", "yes");
  ::setenv("SHELL", shell.c_str(), 1);
  TerminalScreen screen(60, 200);
  ViewFrame view;
  auto terminal = terminal::start_terminal(std::nullopt, nullptr, 200, 60);
  if (!terminal) {
    state.SkipWithError(terminal.error().c_str());
    return;
  }
  for (auto _ : state) {
    terminal::pump_terminal_output(**terminal, screen);
    view.draw(screen);
  }
  fs::remove(shell);
}
BENCHMARK(BM_TerminalFloodFrame)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace penwright::bench
