// Toolkit layer: one headless frame with nothing to do (goal: under 0.3 ms).
#include <brisa-ui/headless.hpp>

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

void BM_IdleFrame(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1120, 760);
  auto window = [](brisa::ui::Ui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1120, 760));
    ImGui::Begin("###penwright-empty-window", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Penwright");
    ImGui::End();
  };
  driver.frame({}, window);
  for (auto _ : state) {
    driver.frame({}, window);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
}
BENCHMARK(BM_IdleFrame);

}  // namespace
