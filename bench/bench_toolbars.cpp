// The main toolbar's frame (headless, icon style) and the monospace font list beside fc-list.
#include <benchmark/benchmark.h>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>
#include <imgui.h>
#include <platform/monospace_fonts.hpp>

#include <cstdio>

#include "app/app_ops.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "commands/toolbars.hpp"
#include "settings/store.hpp"

namespace {

using namespace penwright;

// Times a whole headless frame, not just the toolbar call, so the small window set up around the
// toolbar counts too.
void BM_MainToolbarFrame(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1120, 60);
  app::App app;
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  app::new_untitled_document(app);
  // One vector serves all frames, so its storage is not set up again for each of them.
  std::vector<std::string_view> clicked;
  const auto frame = [&] {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1120, 38));
      ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration);
      commands::show_main_toolbar(ui, app, "icon", false, clicked);
      ImGui::End();
    });
  };
  // Five untimed frames come first, so that work done only while the interface settles stays out
  // of the figure.
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_MainToolbarFrame)->Unit(benchmark::kMicrosecond);

void BM_SystemMonospaceFonts(benchmark::State& state) {
  // One call before the loop keeps any first-call cost out of the timing, so the figure is that of
  // a repeated call.
  benchmark::DoNotOptimize(platform::system_monospace_fonts());
  for (auto _ : state) benchmark::DoNotOptimize(platform::system_monospace_fonts());
}
BENCHMARK(BM_SystemMonospaceFonts)->Unit(benchmark::kMicrosecond);

// The peer: one run of `fc-list :spacing=mono family file`, read to its end.
void BM_FcListSpacingMono(benchmark::State& state) {
  for (auto _ : state) {
    // The shell and the fc-list process are started anew in each iteration, so their start-up is
    // part of the peer's time.
    std::FILE* p = ::popen("fc-list :spacing=mono family file", "r");
    if (p == nullptr) {
      state.SkipWithError("fc-list did not start");
      return;
    }
    char buffer[4096];
    // The output is thrown away, but it has to be read to the end: closing the pipe early could
    // stop fc-list before it had finished its list.
    while (std::fread(buffer, 1, sizeof buffer, p) > 0) {
    }
    ::pclose(p);
  }
}
BENCHMARK(BM_FcListSpacingMono)->Unit(benchmark::kMicrosecond);

}  // namespace
