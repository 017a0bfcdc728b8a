// SSH connection speed: a connect, handshake and Ed25519 key login to a loopback sshd, beside
// OpenSSH's own client doing the same and running `true`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <penwright-remote/known_hosts.hpp>
#include <penwright-remote/ssh.hpp>
#include <penwright-remote/testing/sshd.hpp>
#include <platform/process.hpp>
#include <platform/testing/support.hpp>

namespace {

using namespace penwright::remote;

void BM_SshConnectAuth(benchmark::State& state) {
  const platform::testing::TempDir dir;
  const auto user = penwright::remote::testing::ssh_test_user();
  const auto key = penwright::remote::testing::make_key_pair(dir.path(), "login", "ed25519");
  if (!user || !key) return state.SkipWithError("no test user or key");
  penwright::remote::testing::SshdOptions options;
  // The public key has to be in the options before the server starts, since they are what the
  // login is checked against.
  options.authorized_keys = platform::testing::read_text(key->string() + ".pub");
  const auto server = penwright::remote::testing::start_sshd(options);
  if (!server) return state.SkipWithError(server.error().c_str());
  const KnownHosts known{dir / "known_hosts"};
  const auto host_key = parse_public_key(platform::testing::read_text(server->folder() / "ssh_host_ed25519_key.pub"));
  // The host key is recorded under the same address and port that both clients connect to, so
  // neither meets an unknown host. The parsed key is tested first because it is dereferenced in
  // the call.
  if (!host_key || !learn_host_key(known, server->address(), server->port(), *host_key))
    return state.SkipWithError("the host key could not be learned");
  Account account;
  account.protocol = Protocol::Sftp{};
  account.host = server->address();
  account.port = server->port();
  account.user = user->name;
  account.auth = Auth::KeyFile{key->string()};
  double took = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto session = ssh_connect(account, {}, known.path);
    if (!session) return state.SkipWithError(format_remote_error(session.error()).c_str());
    // Ends the session inside the timed part, because the ssh command's time also includes its
    // disconnect.
    session->reset();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  took /= static_cast<double>(state.iterations());
  // An empty configuration keeps the user's own ssh settings out of the comparison, and batch mode
  // makes ssh fail instead of waiting for a password. Both clients use the same key and known
  // hosts file.
  const std::vector<std::string> args{"-F", "/dev/null", "-o", "BatchMode=yes", "-o", "UserKnownHostsFile=" + known.path.string(),
                                      "-i", key->string(), "-p", std::to_string(server->port()),
                                      user->name + "@" + server->address(), "true"};
  constexpr int peer_runs = 5;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < peer_runs; ++i) {
    const auto run = platform::run_capture("/usr/bin/ssh", args);
    // A failed run stops the benchmark, as its short time would pull the mean down.
    if (!run || run->exit_status != 0) return state.SkipWithError("ssh failed");
  }
  const double ssh_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / peer_runs;
  state.counters["ssh_s"] = ssh_s;
  // Both are mean seconds per connection, so 0.03 s against 0.06 s gives 0.5, half of ssh's time.
  state.counters["time_over_ssh"] = took / ssh_s;
}
BENCHMARK(BM_SshConnectAuth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
