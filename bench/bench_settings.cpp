// The Settings window's frame: the Files page with the grouped encoding list open, headless.
#include <benchmark/benchmark.h>

#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/settings_frame.hpp"
#include "commands/dispatcher_state.hpp"

namespace {

using namespace penwright;

void BM_SettingsWindowFrame(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app;
  app::new_untitled_document(app);
  app.preferences_open = true;
  app.dispatch->preferences_page = 2;
  // Takes the events of one frame and draws the window with them; called without any, it only
  // redraws.
  const auto frame = [&](std::vector<brisa::ui::Event> events = {}) {
    driver.frame(std::move(events), [&](brisa::ui::Ui& ui) { app::show_settings_window(app, ui); });
  };
  // The combo box can be looked up only after a frame has filled the access nodes.
  frame();
  const auto combo = [&]() -> std::optional<brisa::ui::Rect> {
    for (const brisa::ui::AccessNode& n : driver.ui().access_nodes())
      if (n.role == "combo" && n.label == "Fallback encoding for opening") return n.rect;
    return std::nullopt;
  }();
  if (!combo) {
    state.SkipWithError("no encoding combo box");
    return;
  }
  const float x = (combo->x0 + combo->x1) / 2, y = (combo->y0 + combo->y1) / 2;
  // Move, press and release each get their own frame, so the window sees the pointer over the box
  // before the click begins.
  frame({brisa::ui::PointerMoved{x, y}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, true, {}}});
  frame({brisa::ui::PointerButtonEvent{x, y, brisa::ui::PointerButton::Primary, false, {}}});
  // Draws the open list once more before its options are counted.
  frame();
  std::size_t options = 0;
  for (const brisa::ui::AccessNode& n : driver.ui().access_nodes()) options += n.role == "option";
  // Without this check a list that stayed closed would be timed as a much cheaper frame.
  if (options == 0) {
    state.SkipWithError("the encoding list did not open");
    return;
  }
  for (auto _ : state) frame();
  state.counters["rows"] = static_cast<double>(options);
}
BENCHMARK(BM_SettingsWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
