// The App's idle frame: 50 open tabs, nothing typed, headless; with the argument 1 the find bar is
// open with a query that matches in the active document.
#include <benchmark/benchmark.h>

#include <brisa-keymap/keymap.hpp>
#include <brisa-ui/headless.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_update.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "editor/tab.hpp"
#include "find/find_state.hpp"
#include "settings/store.hpp"

namespace {

using namespace penwright;

void BM_IdleAppFrame50Tabs(benchmark::State& state) {
  brisa::ui::HeadlessDriver driver(1120, 760);
  app::App app;
  *app.catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  *app.keymap = commands::register_commands(*app.catalog, app.settings->prefs.shortcuts);
  for (int i = 0; i < 50; ++i) {
    app::new_untitled_document(app);
    app.documents->at(app.tabs->back().document_id).document.text = rope::Rope("int main() {\n  return 0;\n}\n");
  }
  if (state.range(0) == 1) {
    app.find_bar->open = true;
    app.find_bar->find_text = "return";
  }
  app::WindowFrame window;
  const auto frame = [&] {
    window = app::WindowFrame{};
    driver.frame({}, [&](brisa::ui::Ui& ui) { app::update_app(app, ui, window); });
  };
  for (int i = 0; i < 5; ++i) frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_IdleAppFrame50Tabs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
