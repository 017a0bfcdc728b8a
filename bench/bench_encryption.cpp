// File encryption: the window's streamed path on a 1 GiB file, file to file with the final flush,
// beside `openssl enc -chacha20 -pbkdf2` followed by `sync` of its output.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "encryption/crypt_action.hpp"

namespace {

namespace fs = std::filesystem;
using penwright::encryption::CryptTask;

// Keep this a multiple of the 1 MiB block in `plain_file`, which writes only whole blocks, 1024 of
// them here.
constexpr std::size_t file_size = std::size_t{1} << 30;

// The process id keeps simultaneous runs apart, while the same name gives the same path throughout
// one run.
fs::path scratch(const char* name) {
  return fs::temp_directory_path() / fmt::format("penwright-bench-crypt-{}-{}", getpid(), name);
}

// 1 GiB of varied bytes, made once per run.
const fs::path& plain_file() {
  static const fs::path path = [] {
    fs::path p = scratch("plain");
    std::string block(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream out(p, std::ios::binary);
    for (std::size_t i = 0; i < file_size / block.size(); ++i) {
      // Stamps the block number, modulo 256, so that neighbouring blocks differ.
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return p;
  }();
  return path;
}

// `field` includes its colon, as in "VmRSS:". `stod` skips the blanks and stops at the unit, and
// the kB figure is divided by 1024: 2048 kB gives 2.0. A field that is not found gives 0.
double rss_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stod(line.substr(std::string_view(field).size())) / 1024.0;
  return 0;
}

// Resets the peak to what is resident now, so that the peak afterwards is this run's.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Wall time of a shell command, or 0 when it fails, which callers must tell apart from a real
// time.
double run_seconds(const std::string& command) {
  const auto begin = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Setup and the openssl run stay outside the benchmark loop, so the reported time covers only our
// own task and the small memory readings around it. Decryption first encrypts the plain file with
// the same passphrase to get its input.
void time_crypt(benchmark::State& state, bool decrypt) {
  const fs::path enc = scratch("enc"), out = scratch("out"), peer = scratch("peer");
  const fs::path& plain = plain_file();
  if (decrypt) {
    CryptTask make;
    make.input = plain.string();
    make.output = enc.string();
    make.passphrase = "bench passphrase";
    make.replace_output = true;
    if (!penwright::encryption::run_crypt_task(make).succeeded) state.SkipWithError("could not make the input");
  }
  double growth = 0, ours = 0;
  for (auto _ : state) {
    CryptTask task;
    task.input = decrypt ? enc.string() : plain.string();
    task.output = out.string();
    task.passphrase = "bench passphrase";
    task.decrypt = decrypt;
    task.replace_output = true;
    // The reset must come before the baseline reading and the task; otherwise the peak could still
    // be that of the setup or an earlier iteration.
    reset_peak_rss();
    const double before = rss_mib("VmRSS:");
    const auto begin = std::chrono::steady_clock::now();
    const auto outcome = penwright::encryption::run_crypt_task(task);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Overwritten in each iteration, so the counter shows the last one, whereas `ours` adds them
    // all up.
    growth = rss_mib("VmHWM:") - before;
    if (!outcome.succeeded) state.SkipWithError(outcome.text.c_str());
  }
  const std::string peer_command =
      fmt::format("openssl enc {} -chacha20 -pbkdf2 -iter 600000 -md sha256 -pass pass:secret -in '{}' -out '{}' && sync '{}'",
                  decrypt ? "-d" : "-e", decrypt ? scratch("peer-in").string() : plain.string(),
                  peer.string(), peer.string());
  // openssl decrypts a file that it encrypted itself, made here before its timed run.
  if (decrypt)
    run_seconds(fmt::format("openssl enc -e -chacha20 -pbkdf2 -iter 600000 -md sha256 -pass pass:secret -in '{}' -out '{}'",
                            plain.string(), scratch("peer-in").string()));
  const double peer_seconds = run_seconds(peer_command);
  if (peer_seconds <= 0) state.SkipWithError("openssl failed");
  state.counters["openssl_s"] = peer_seconds;
  // Mean seconds per iteration over openssl's seconds: 1.5 against 3 gives 0.5, and a value below
  // 1 means ours was faster.
  state.counters["time_over_openssl"] = ours / static_cast<double>(state.iterations()) / peer_seconds;
  state.counters["rss_growth_mib"] = growth;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
  // An encryption run makes neither `enc` nor "peer-in"; removing a missing file just returns
  // false. The plain file is left for the next benchmark.
  for (const fs::path& p : {enc, out, peer, scratch("peer-in")}) fs::remove(p);
}

void BM_EncryptFile1GiB(benchmark::State& state) { time_crypt(state, false); }
void BM_DecryptFile1GiB(benchmark::State& state) {
  time_crypt(state, true);
  fs::remove(plain_file());
}

// Real time, because waiting for the disk does not count as CPU time. Decryption stays registered
// last: it deletes the plain file, which is made only once per process.
BENCHMARK(BM_EncryptFile1GiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DecryptFile1GiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
