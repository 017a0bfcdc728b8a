// Hex view goals: the background search over a warm 1 GiB file with cancel, and paging down through a
// 10 GB file in the large-file viewer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include <imgui.h>

#include <brisa-ui/headless.hpp>

#include "hex/hex_search.hpp"
#include "hex/hex_widget.hpp"

namespace {

using namespace penwright::hex;

// A sparse file in a scratch folder, removed with it.
struct SparseFile {
  std::filesystem::path dir;
  std::filesystem::path path;
  SparseFile(std::uint64_t length, std::uint64_t plant_at, std::string_view planted) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/penwright-bench-hex-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    path = dir / "data.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)::ftruncate(fd, static_cast<off_t>(length));
    if (!planted.empty()) (void)::pwrite(fd, planted.data(), planted.size(), static_cast<off_t>(plant_at));
    ::close(fd);
  }
  ~SparseFile() { std::filesystem::remove_all(dir); }
};

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

void wait(HexView& view) {
  while (view.search) {
    poll_hex_search(view);
    if (view.search) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The whole 1 GiB is read before the match at its end.
void BM_HexSearch1GiB(benchmark::State& state) {
  SparseFile file(gib, gib - 4, "\xDE\xAD\xBE\xEF");
  auto view = open_large_file_view(file.path);
  const ByteBuffer pattern{0xDE, 0xAD, 0xBE, 0xEF};
  spawn_hex_search(*view, pattern, {});  // warms the system's cache
  wait(*view);
  double cancel_ms = 0;
  for (auto _ : state) {
    view->caret = 0;
    spawn_hex_search(*view, pattern, {});
    wait(*view);
    if (view->caret != gib - 4) state.SkipWithError("the match was not found");
    // Cancel: how long a cancelled search takes to give up (at most one chunk).
    view->caret = 0;
    spawn_hex_search(*view, pattern, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    view->search->cancel->store(true);
    wait(*view);
    cancel_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
  state.counters["cancel_ms"] = cancel_ms;
}
BENCHMARK(BM_HexSearch1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Page Down per frame, drawn by the headless driver.
void BM_LargeFileScroll(benchmark::State& state) {
  SparseFile file(10'000'000'000ull, 0, {});
  auto view = open_large_file_view(file.path);
  brisa::ui::HeadlessDriver driver(1100, 760);
  HexViewFrame frame;
  frame.area = {0, 0, 1100, 740};
  frame.id = 1;
  frame.mono = &driver.font();
  frame.proportional = &driver.font();
  driver.ui().request_focus(1);
  hex_go_to_offset(*view, 5'000'000'000ull);  // 12-digit offsets
  const brisa::ui::Event page_down = brisa::ui::KeyEvent{brisa::ui::ToolkitKey::PageDown, std::nullopt, true, false, {}};
  for (auto _ : state) {
    driver.frame({page_down}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1100, 760});
      ImGui::Begin("bench-hex", nullptr, ImGuiWindowFlags_NoDecoration);
      show_hex_view(ui, *view, frame);
      ImGui::End();
    });
  }
  state.counters["cache_KiB"] = static_cast<double>(page_cache_bytes_held(std::get<PageCache>(view->source)) / 1024);
  state.counters["offset_GB"] = static_cast<double>(view->caret) / 1e9;
}
BENCHMARK(BM_LargeFileScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
