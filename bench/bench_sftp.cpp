// SFTP speed through a loopback sshd: an iteration connects, moves 100 MiB of random bytes (or only
// connects) and closes, beside `sftp -b` doing the same; with the resident growth of a transfer.
#include <benchmark/benchmark.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include <penwright-remote/connect_backend.hpp>
#include <platform/testing/support.hpp>

#include "sftp_server.hpp"

namespace penwright::remote::sftp_bench {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t file_size = 100u * 1024 * 1024;

// 100 MiB of random bytes, the same in every run.
std::string random_bytes() {
  std::string bytes(file_size, '\0');
  std::mt19937_64 random(7);
  // Steps of 8 fill the string exactly because file_size is a multiple of 8 (104,857,600 / 8 =
  // 13,107,200). With another size the last copy would run past the end.
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  return bytes;
}

SftpServer& server() {
  // Built on the first call and shared by the three benchmarks, so the random bytes and the server
  // setup are made once, outside the timed loops.
  static SftpServer s("100m.bin", random_bytes());
  return s;
}

// `what` 0: connect only; 1: download; 2: upload.
void sftp_run(benchmark::State& state, int what) {
  SftpServer& s = server();
  if (!s.server) return state.SkipWithError(s.failure.c_str());
  const std::string upload = what == 2 ? platform::testing::read_text(s.root() / "100m.bin") : std::string();
  const CancelFlag never{false};
  double took = 0, growth = 0;
  for (auto _ : state) {
    // Writing 5 resets the kernel's peak resident size (VmHWM) for this process. Otherwise an
    // earlier, higher peak would count as growth of this transfer.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = resident_mib("VmRSS:");
    const auto begin = std::chrono::steady_clock::now();
    auto backend = connect_backend(s.account, {}, s.known(), {});
    if (!backend) return state.SkipWithError(format_remote_error(backend.error()).c_str());
    if (what == 1) {
      auto bytes = (*backend)->read_file("100m.bin", {}, never);
      if (!bytes || bytes->size() != file_size) return state.SkipWithError("the download failed");
      benchmark::DoNotOptimize(bytes->data());
    } else if (what == 2) {
      if (!(*backend)->write_file("up.bin", upload, {}, never)) return state.SkipWithError("the upload failed");
    }
    (*backend)->close();
    // Destroying the backend before the clock is read puts the whole teardown in the measured
    // time, as the peer's run includes its own exit.
    backend->reset();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Overwritten each time, so the counter shows the last iteration's growth, while the seconds
    // above are summed for a mean.
    growth = resident_mib("VmHWM:") - before;
  }
  took /= static_cast<double>(state.iterations());
  const std::string local = (s.dir.path() / "100m.bin").string();
  if (what == 2) platform::testing::write_text(local, upload);
  // Indexed by `what`. Only the upload batch has a placeholder; the other two ignore the path
  // passed to format.
  const char* batches[] = {"pwd\n", "get 100m.bin /dev/null\n", "put '{}' up2.bin\n"};
  const double peer = s.sftp_seconds(fmt::format(fmt::runtime(batches[what]), local));
  if (peer <= 0) return state.SkipWithError("sftp failed");
  state.counters["sftp_s"] = peer;
  // Above 1 means slower than sftp: 3 s against 2 s gives 1.5.
  state.counters["time_over_sftp"] = took / peer;
  if (what != 0) {
    state.counters["rss_growth_mib"] = growth;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  }
}

void BM_SftpConnect(benchmark::State& state) { sftp_run(state, 0); }
void BM_SftpDownload100MB(benchmark::State& state) { sftp_run(state, 1); }
void BM_SftpUpload100MB(benchmark::State& state) { sftp_run(state, 2); }
// Real time, because much of the work is waiting for the server process, which this process's CPU
// time leaves out.
BENCHMARK(BM_SftpConnect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SftpDownload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SftpUpload100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace penwright::remote::sftp_bench
