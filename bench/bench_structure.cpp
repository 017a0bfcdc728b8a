// Frames of the Structure panel on a JSON array of a million elements, drawn headless once the
// tree is built: only the rows in view may cost anything.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <penwright-io/encoding.hpp>

#include "app/app_ops.hpp"
#include "textops/structure_panel.hpp"
#include "textops/textop_state.hpp"

namespace {

using namespace penwright;

void BM_StructurePanelFrame(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < 1'000'000; ++i) text += i == 0 ? "1" : ",1";
  text += "]";
  app::App app;
  app::add_document_tab(app, doc::Document::from_text(text, doc::LineEnding::Lf, io::find_encoding("UTF-8")->name));
  app.text_op_dialogs->structure_mode = textops::StructureMode::Json;
  brisa::ui::HeadlessDriver driver(1120, 760);
  const auto frame = [&] {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      textops::draw_structure_panel(app, ui, [](float width, const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 740));
        ImGui::Begin("structure-bench");
        body();
        ImGui::End();
      });
    });
  };
  // The slowest frame while the tree is taken in: the one that lays out the million rows once.
  double slowest = 0;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto begin = std::chrono::steady_clock::now();
    frame();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
  } while (textops::structure_building(app.text_op_dialogs->structure));
  state.counters["intake_frame_ms"] = slowest;
  if (app.text_op_dialogs->structure.rows.size() != 1'000'001) state.SkipWithError("the tree was not built");
  for (auto _ : state) frame();
  state.counters["vertices"] = driver.vertex_count();
}
BENCHMARK(BM_StructurePanelFrame)->Unit(benchmark::kMillisecond);

}  // namespace
