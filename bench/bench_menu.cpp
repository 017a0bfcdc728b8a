// The App's menu bar per frame: the model built from the catalog, laid out, and the closed bar drawn.
#include "app/menu_model.hpp"
#include "commands/registration.hpp"

#include <brisa-menu/bar.hpp>
#include <brisa-ui/headless.hpp>

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

// Catalog, keymap and an all-default context are made once before the loop, so the time covers a
// whole headless frame and none of the parsing or registration.
void BM_MenuModelFrame(benchmark::State& state) {
  using namespace penwright;
  const std::vector<commands::CatalogEntry> catalog = commands::parse_command_catalog(commands::embedded_catalog_text());
  const brisa::keymap::Keymap keymap = commands::register_commands(catalog, {});
  const std::vector<std::string> recent = {"/home/user/a.txt", "/home/user/b.md", "/srv/c.cpp"};
  const commands::CommandContext context;
  brisa::ui::HeadlessDriver driver(1280, 800);
  for (auto _ : state) {
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      // Built afresh in each frame, as the model's cost is part of the figure; the same three
      // paths serve as both recent lists.
      const std::vector<brisa::menu::Menu> menus =
          app::build_menu_model(app::MenuModelInputs{catalog, context, keymap, recent, recent});
      ImGui::Begin("menubar");
      // A new bar each frame carries no open menu over from the last.
      benchmark::DoNotOptimize(brisa::menu::show_menu_bar(ui, brisa::menu::MenuBar::new_bar(menus)));
      ImGui::End();
    });
  }
}
BENCHMARK(BM_MenuModelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
