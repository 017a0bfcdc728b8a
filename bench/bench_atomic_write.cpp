// Atomic writes of small and large files, flush to the device included.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"

namespace {

// Writes the same bytes to one target in a temporary folder of its own: the first write creates
// the file, later ones replace it.
void BM_AtomicWrite(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "penwright-bench-XXXXXX").string();
  // mkdtemp puts the real name over the X's in folder itself, so the paths below must be built
  // after it.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::filesystem::path target = std::filesystem::path(folder) / "doc.txt";
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    if (!brisa::atomic_write::atomic_write(target, bytes)) state.SkipWithError("atomic_write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(folder);
}
// Waiting for the device uses little processor time, so wall time is measured.
BENCHMARK(BM_AtomicWrite)->Arg(4 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
