// SSH console throughput: `cat` of 50 MB of text lines in the console panel to a loopback sshd, fed
// into its screen and drawn, beside OpenSSH's client running the same `cat` on a forced pty; and a
// console panel's frame while a session floods it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-ui/headless.hpp>

#include <penwright-remote/console.hpp>
#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/testing/scripted_console.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

#include "bench_app.hpp"
#include "remote_ui/console_job.hpp"
#include "remote_ui/console_panel.hpp"
#include "remote_ui/remote_state.hpp"
#include "remote_ui/session_worker.hpp"
#include "terminal/terminal_screen.hpp"

namespace {

using namespace penwright::remote;

long long resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// The console's panel at the size the local terminal's benchmark draws (120 × 40) in the window's
// loop: a frame when one was asked for, by the console's job or by a frame, as the program waits for
// its repaint events; each frame the pump into the screen and the panel drawn, its intents (the
// view's size) carried out.
class ConsolePanelFrames {
public:
  explicit ConsolePanelFrames(penwright::app::App& app) : app_(app) {
    const ImVec2 m = driver_.font().CalcTextSizeA(13, 1e9f, 0, "M");
    view_ = {12 + 120 * m.x + 0.5f, 4 + 40 * std::round(std::max(m.y, 14.0f)) + 0.5f};
    app_.remote->repaint_notifier = [asked = asked_] { asked->ask(); };
  }
  // Waits for the next frame that is asked for, then draws it.
  void next() {
    asked_->wait_until(driver_.ui().repaint().deadline());
    draw();
  }
  void draw() {
    namespace ru = penwright::remote_ui;
    const auto fed = app_.remote->console_screen.fed_bytes();
    ru::pump_console_messages(app_);
    if (fed == app_.remote->console_screen.fed_bytes()) ++unfed_;
    ++frames_;
    driver_.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1600, 1000});
      ImGui::Begin("bench-console", nullptr, ImGuiWindowFlags_NoDecoration);
      // The header's two lines above the view.
      const float header = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetStyle().ItemSpacing.y * 2;
      ru::show_console_panel(app_, ui, false, [&](float, const std::function<void()>& body) {
        ImGui::BeginChild("remote-console", {view_.x, view_.y + header});
        body();
        ImGui::EndChild();
      });
      ImGui::End();
    });
  }
  std::size_t frames() const { return frames_; }
  std::size_t unfed() const { return unfed_; }

private:
  struct Asked {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    void ask() {
      {
        std::lock_guard lock(mutex);
        asked = true;
      }
      changed.notify_one();
    }
    void wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
      std::unique_lock lock(mutex);
      if (deadline) changed.wait_until(lock, *deadline, [&] { return asked; });
      else changed.wait(lock, [&] { return asked; });
      asked = false;
    }
  };
  penwright::app::App& app_;
  brisa::ui::HeadlessDriver driver_{1600, 1000};
  ImVec2 view_;
  std::shared_ptr<Asked> asked_ = std::make_shared<Asked>();
  std::size_t frames_ = 0, unfed_ = 0;
};

// `cat` of 50 MB of short lines in the console, from Connect to the end of the session, through the
// console job, the pump into the console's screen and the panel's frames; each run beside
// `ssh -tt … cat` of the same file right after it, the fastest of each compared.
void BM_SshConsoleCat50MB(benchmark::State& state) {
  namespace ru = penwright::remote_ui;
  const platform::testing::TempDir dir;
  const auto user = penwright::remote::testing::ssh_test_user();
  const auto key = penwright::remote::testing::make_key_pair(dir.path(), "login", "ed25519");
  if (!user || !key) return state.SkipWithError("no test user or key");
  penwright::remote::testing::SshdOptions options;
  options.authorized_keys = platform::testing::read_text(key->string() + ".pub");
  const auto server = penwright::remote::testing::start_sshd(options);
  if (!server) return state.SkipWithError(server.error().c_str());
  penwright::app::App app = penwright::bench::in_memory_app();
  ru::RemoteUiState& remote = *app.remote;
  // The console's own known-hosts file (none in the settings folder of an in-memory app).
  const auto known_hosts = ru::known_hosts_path(std::nullopt);
  if (!known_hosts) return state.SkipWithError(known_hosts.error().c_str());
  const KnownHosts known{*known_hosts};
  const struct Removed {
    std::filesystem::path path;
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removed{known.path};
  const auto host_key = parse_public_key(platform::testing::read_text(server->folder() / "ssh_host_ed25519_key.pub"));
  if (!host_key || !learn_host_key(known, server->address(), server->port(), *host_key))
    return state.SkipWithError("the host key could not be learned");
  std::string text;
  text.reserve(50'000'000);
  for (std::size_t i = 0; text.size() < 50'000'000; ++i) text += fmt::format("line {} of the console's text\n", i);
  const auto file = dir / "lines.txt";
  platform::testing::write_text(file, text);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(file.c_str(), 0644);

  ru::StoredAccount account;
  account.account.id = "bench";
  account.account.protocol = Protocol::Sftp{};
  account.account.host = server->address();
  account.account.port = server->port();
  account.account.user = user->name;
  account.account.auth = Auth::KeyFile{key->string()};
  account.console = ru::ConsoleKind::Ssh;
  const std::vector<std::string> args{"-tt", "-F", "/dev/null", "-o", "BatchMode=yes", "-o",
                                      "UserKnownHostsFile=" + known.path.string(), "-i", key->string(), "-p",
                                      std::to_string(server->port()), user->name + "@" + server->address(), "cat", file.string()};
  ConsolePanelFrames frames(app);
  remote.console_open = true;
  const long long rss_before = resident_bytes();
  long long rss_peak = rss_before;
  double fastest = HUGE_VAL, fastest_peer = HUGE_VAL;
  std::uint64_t screen_bytes = 0;
  std::string last_rows;
  for (auto _ : state) {
    remote.console_screen = penwright::terminal::TerminalScreen(24, 80, 5000);
    frames.draw();  // the panel is open before Connect: the session starts at the view's size
    const std::uint64_t fed_before = remote.console_screen.fed_bytes();
    const auto begin = std::chrono::steady_clock::now();
    ru::start_console_connection(app, account, std::nullopt);
    bool typed = false;
    for (std::size_t n = 0; !remote.console_state.is<ru::ConsoleState::Closed>(); ++n) {
      if (!remote.console_state.is<ru::ConsoleState::Connecting>() && !remote.console_state.is<ru::ConsoleState::Connected>())
        return state.SkipWithError(remote.console_state.is<ru::ConsoleState::Failed>()
                                       ? std::get<ru::ConsoleState::Failed>(remote.console_state.value).text.c_str()
                                       : "the console did not connect");
      frames.next();
      if (!typed && remote.console_handle) {
        send_console_input(*remote.console_handle, fmt::format("exec cat {}\n", file.string()));
        typed = true;
      }
      if (n % 64 == 0) rss_peak = std::max(rss_peak, resident_bytes());
    }
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    screen_bytes = remote.console_screen.fed_bytes() - fed_before;
    last_rows = penwright::terminal::terminal_screen_text(remote.console_screen);
    state.PauseTiming();
    const auto peer_begin = std::chrono::steady_clock::now();
    const auto run = platform::run_capture("/usr/bin/ssh", args);
    const double peer = std::chrono::duration<double>(std::chrono::steady_clock::now() - peer_begin).count();
    state.ResumeTiming();
    if (!run || run->exit_status != 0) return state.SkipWithError("ssh failed");
    fastest_peer = std::min(fastest_peer, peer);
  }
  if (screen_bytes < text.size()) return state.SkipWithError("the console's screen took less than the file");
  const std::string last_line = fmt::format("line {} of the console's text", std::count(text.begin(), text.end(), '\n') - 1);
  if (last_rows.find(last_line) == std::string::npos) return state.SkipWithError("the screen does not show the file's last line");
  state.counters["frames"] = static_cast<double>(frames.frames()) / static_cast<double>(state.iterations());
  state.counters["frames_unfed"] = static_cast<double>(frames.unfed()) / static_cast<double>(state.iterations());
  state.counters["screen_bytes"] = static_cast<double>(screen_bytes);
  state.counters["cols"] = remote.console_size.first;
  state.counters["rows"] = remote.console_size.second;
  state.counters["ssh_s"] = fastest_peer;
  state.counters["time_over_ssh"] = fastest / fastest_peer;
  state.counters["rss_growth"] = static_cast<double>(rss_peak - rss_before);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SshConsoleCat50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A scripted session sends 64 KiB of `yes` lines as fast as the bounds let it, through the real
// job and channel; a frame is the pump into the screen and the panel drawn.
void BM_ConsoleFloodFrame(benchmark::State& state) {
  namespace ru = penwright::remote_ui;
  penwright::app::App app = penwright::bench::in_memory_app();
  ru::RemoteUiState& remote = *app.remote;
  testing::ScriptedConsole session;
  auto [sender, receiver] = platform::make_channel<ru::ConsoleJobMessage>();
  auto flow = std::make_shared<ru::ConsoleFlow>();
  remote.console_open = true;
  remote.console_state = ru::ConsoleState{ru::ConsoleState::Connecting{}};
  remote.console_events.emplace(std::move(receiver), flow);
  ru::ConsoleJobInput input{std::move(sender), flow, {}, {}, {}, {}, 200, 60};
  std::thread job([&input, handle = session.take_handle()]() mutable {
    ru::forward_console_session(input, std::move(handle), std::nullopt);
  });
  std::string chunk;
  while (chunk.size() < (64u << 10)) chunk += "y\r\n";
  chunk.resize(64u << 10);
  std::atomic<std::int64_t> sent{0};
  std::thread source([&session, &chunk, &sent] {
    session.send({ConsoleEvent::Started{}});
    while (session.send_output(chunk)) sent += static_cast<std::int64_t>(chunk.size());
  });
  brisa::ui::HeadlessDriver driver{1600, 1000};
  const auto frame = [&] {
    ru::pump_console_messages(app);
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1600, 1000});
      ImGui::Begin("bench-console", nullptr, ImGuiWindowFlags_NoDecoration);
      ru::ConsoleIntents intents;
      ru::console_panel_body(ui, remote, false, intents);
      ImGui::End();
    });
  };
  while (!remote.console_state.is<ru::ConsoleState::Connected>() || flow->untaken() < ru::console_hop_bound / 2) frame();
  std::size_t most = 0;
  const std::int64_t sent_before = sent;
  for (auto _ : state) {
    most = std::max(most, flow->untaken());
    frame();
  }
  state.SetBytesProcessed(sent - sent_before);
  remote.console_events.reset();
  job.join();
  source.join();
  remote.console_handle.reset();
  state.counters["max_untaken_mb"] = static_cast<double>(most) / (1 << 20);
}
BENCHMARK(BM_ConsoleFloodFrame)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
