// The terminal: 50 MB of coloured text through the pty, reader, pump and view beside `script`, and
// 50 MB of combining marks on a few glyphs beside tmux; a full 200 × 60 view frame; a frame while
// `yes` floods the terminal.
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
#include <platform/testing/support.hpp>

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

// A file removed when the program ends.
struct Scratch {
  fs::path path;
  ~Scratch() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// 50 MB of lines in eight colours, bold and plain.
const fs::path& coloured_file() {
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

// 25 floods of a million combining acutes, each on one e, and a last line.
constexpr std::string_view flood_end = "after the marks";
const fs::path& marks_file() {
  static const Scratch file{[] {
    const fs::path p = scratch("marks.txt");
    std::string flood = "e";
    for (int i = 0; i < 1'000'000; ++i) flood += "\xcc\x81";
    flood += "\r\n";
    std::ofstream out(p, std::ios::binary);
    for (int i = 0; i < 25; ++i) out << flood;
    out << flood_end << "\r\n";
    return p;
  }()};
  return file.path;
}

// Seconds from the start of a tmux of the size running `cat` on the file to a capture of its pane
// that shows the text; 0 when tmux did not start or did not show it within two minutes.
double tmux_seconds(const fs::path& file, int cols, int rows, std::string_view text) {
  const fs::path socket = scratch("tmux.sock");
  // Not the benchmark's $SHELL, which runs one command whatever it is asked.
  const std::string tmux = fmt::format("SHELL=/bin/sh tmux -S '{}' -f /dev/null", socket.string());
  const auto begin = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
  double took = 0;
  if (std::system(fmt::format("{} new-session -d -s flood -x {} -y {} \"cat '{}'; sleep 600\"", tmux, cols, rows, file.string()).c_str()) == 0) {
    while (seconds() < 120) {
      if (platform::testing::command_output(tmux + " capture-pane -p -t flood").find(text) != std::string::npos) {
        took = seconds();
        break;
      }
      ::usleep(10000);
    }
  }
  platform::testing::command_output(tmux + " kill-server 2>/dev/null");
  std::error_code ignored;
  fs::remove(socket, ignored);
  return took;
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

// Seconds for the terminal, as the panel runs it, to take a shell's output to its end and draw it;
// -1 when the terminal did not start.
double panel_seconds(TerminalScreen& screen, ViewFrame& view) {
  const auto begin = std::chrono::steady_clock::now();
  auto terminal = terminal::start_terminal(std::nullopt, nullptr, screen.cols(), screen.rows());
  if (!terminal) return -1;
  while (!(*terminal)->exit_text) {
    terminal::pump_terminal_output(**terminal, screen);
    view.draw(screen);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// `cat` of the file through the terminal as the panel runs it, the screen showing the last line,
// each run beside a run of the peer right after it (its seconds, at most 0 when it failed): on a
// busy machine the fastest of each, not one peer run against the mean, says how the two compare.
template <typename Peer>
void cat_beside_peer(benchmark::State& state, const fs::path& file, std::string_view last_line, const std::string& peer_name,
                     Peer peer) {
  const Scratch shell{shell_running("cat", "cat " + file.string())};
  ::setenv("SHELL", shell.path.c_str(), 1);
  ViewFrame view(120, 40);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak below is this benchmark's own
  const double before = resident_mb("VmRSS:");
  double fastest = HUGE_VAL, fastest_peer = HUGE_VAL;
  for (auto _ : state) {
    TerminalScreen screen(40, 120);
    const double took = panel_seconds(screen, view);
    if (took < 0) return state.SkipWithError("the terminal did not start");
    if (terminal::terminal_screen_text(screen).find(last_line) == std::string::npos)
      return state.SkipWithError("the terminal does not show the last line");
    fastest = std::min(fastest, took);
    state.PauseTiming();
    const double peer_took = peer();
    state.ResumeTiming();
    if (peer_took <= 0) return state.SkipWithError((peer_name + " could not run cat").c_str());
    fastest_peer = std::min(fastest_peer, peer_took);
  }
  state.counters[peer_name + "_s"] = fastest_peer;
  state.counters["time_over_" + peer_name] = fastest / fastest_peer;
  state.counters["rss_growth_mb"] = resident_mb("VmHWM:") - before;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

void BM_TerminalCat50MB(benchmark::State& state) {
  const fs::path& file = coloured_file();
  cat_beside_peer(state, file, "lorem ipsum", "script", [&] { return script_seconds(file); });
}
BENCHMARK(BM_TerminalCat50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// libvterm joins every combining mark to the glyph before it: the stream keeps what a cell holds.
// Beside tmux of the same size, timed until its pane shows the last line.
void BM_TerminalCombiningMarks50MB(benchmark::State& state) {
  const fs::path& file = marks_file();
  cat_beside_peer(state, file, flood_end, "tmux", [&] { return tmux_seconds(file, 120, 40, flood_end); });
}
BENCHMARK(BM_TerminalCombiningMarks50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
