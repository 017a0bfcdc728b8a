// Timing an operation beside a peer tool on the same generated text, in the same run.
#pragma once

#include <unistd.h>

#include <chrono>
#include <concepts>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "sort_text.hpp"

namespace penwright::bench {

// Times `ours` as the benchmark's loop, after checking the text's size and CRC-32, then writes the
// text to a file and times the peer once on it (`peer` gives its seconds, or at most 0 when it failed,
// which skips with `peer_failed`). A result of `ours` is freed outside the timed part; a bool result
// is whether the operation succeeded.
template <typename Ours, typename Peer>
void time_beside_peer(benchmark::State& state, const std::string& text, std::size_t size, unsigned long crc,
                      const std::string& peer_name, const std::string& peer_failed, Peer peer, Ours ours) {
  if (!matches(text, size, crc)) {
    state.SkipWithError("the generated text has the wrong size or CRC-32");
    return;
  }
  double took = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const auto result = ours();
    took += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if constexpr (std::same_as<std::remove_const_t<decltype(result)>, bool>) {
      if (!result) state.SkipWithError("the operation failed");
    } else {
      benchmark::DoNotOptimize(result);
    }
  }
  took /= static_cast<double>(state.iterations());
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("penwright-bench-" + peer_name + "-" + std::to_string(getpid()));
  write_file(file, text);
  const double seconds = peer(file);
  std::filesystem::remove(file);
  if (seconds <= 0) state.SkipWithError(peer_failed.c_str());
  state.counters[peer_name + "_s"] = seconds;
  state.counters["time_over_" + peer_name] = took / seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace penwright::bench
