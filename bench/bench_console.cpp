// SSH console throughput: `cat` of 50 MB of text lines through a console to a loopback sshd, events
// taken as they come, beside OpenSSH's client running the same `cat` on a forced pty; and a console
// panel's frame while a session floods it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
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

namespace {

using namespace penwright::remote;

long long resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

void BM_SshConsoleCat50MB(benchmark::State& state) {
  const platform::testing::TempDir dir;
  const auto user = penwright::remote::testing::ssh_test_user();
  const auto key = penwright::remote::testing::make_key_pair(dir.path(), "login", "ed25519");
  if (!user || !key) return state.SkipWithError("no test user or key");
  penwright::remote::testing::SshdOptions options;
  options.authorized_keys = platform::testing::read_text(key->string() + ".pub");
  const auto server = penwright::remote::testing::start_sshd(options);
  if (!server) return state.SkipWithError(server.error().c_str());
  const KnownHosts known{dir / "known_hosts"};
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

  Account account;
  account.protocol = Protocol::Sftp{};
  account.host = server->address();
  account.port = server->port();
  account.user = user->name;
  account.auth = Auth::KeyFile{key->string()};
  const long long rss_before = resident_bytes();
  long long rss_peak = rss_before;
  double took = 0;
  std::size_t received = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto handle = start_ssh_console(account, {}, known.path, 80, 24);
    send_console_input(handle, fmt::format("exec cat {}\n", file.string()));
    received = 0;
    std::size_t counted = 0;
    while (auto event = handle.events->receive()) {
      if (const auto* output = std::get_if<ConsoleEvent::Output>(&event->value)) received += output->bytes.size();
      if (const auto* failed = std::get_if<ConsoleEvent::Failed>(&event->value))
        return state.SkipWithError(format_remote_error(failed->error).c_str());
      if (received - counted > (8u << 20)) {
        counted = received;
        rss_peak = std::max(rss_peak, resident_bytes());
      }
    }
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  took /= static_cast<double>(state.iterations());
  if (received < text.size()) return state.SkipWithError("the console delivered less than the file");
  const std::vector<std::string> args{"-tt", "-F", "/dev/null", "-o", "BatchMode=yes", "-o",
                                      "UserKnownHostsFile=" + known.path.string(), "-i", key->string(), "-p",
                                      std::to_string(server->port()), user->name + "@" + server->address(), "cat", file.string()};
  const auto begin = std::chrono::steady_clock::now();
  const auto run = platform::run_capture("/usr/bin/ssh", args);
  if (!run || run->exit_status != 0) return state.SkipWithError("ssh failed");
  const double ssh_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.counters["ssh_s"] = ssh_s;
  state.counters["time_over_ssh"] = took / ssh_s;
  state.counters["rss_growth"] = static_cast<double>(rss_peak - rss_before);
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
