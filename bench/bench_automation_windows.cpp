// The automation's windows and bars drawn over large lists: one headless frame with the macro
// properties, Scripts, Tool Configuration, Templates, Insert Template, UUID Generator and Number
// Converter windows open at once; one with every toolbar group and every lists section shown.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/app_ops.hpp"
#include "automation_ui/windows/automation_bars.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/windows/management_and_insert_windows.hpp"
#include "brisa-ui/headless.hpp"
#include "doc/document.hpp"

namespace {

using namespace penwright;

// Measures the steady cost of redrawing automation UI that is already open, not the cost of
// opening it. Each benchmark fills the app's automation state with generated entries, switches on
// what is to be shown, draws two frames untimed and then repeats the same frame in the timed loop.
// The windows are drawn straight into the headless frame, while the bars get panel slots that
// stand in for the window layout.
automation::ToolSpec tool_named(std::string name) {
  automation::ToolSpec tool;
  tool.name = std::move(name);
  return tool;
}

// Appends to what the state already holds and names the entries from 0 up; the windows benchmark
// relies on that when it opens the properties of "Macro 0".
void add_macros_and_scripts(automation_ui::AutomationState& a, int macros, int scripts) {
  for (int i = 0; i < macros; ++i) {
    automation::Macro m;
    m.name = fmt::format("Macro {}", i);
    a.macros.push_back(std::move(m));
  }
  for (int i = 0; i < scripts; ++i)
    a.stored.scripts.scripts.push_back({fmt::format("/scripts/s{}.js", i), fmt::format("Script {}", i), {}});
}

void BM_AutomationWindowsFrame(benchmark::State& state) {
  app::App app;
  app::add_document_tab(app, doc::Document::from_text("text\n", doc::LineEnding::Lf, "UTF-8"));
  automation_ui::AutomationState& a = *app.automation;
  add_macros_and_scripts(a, 2000, 500);
  for (int i = 0; i < 1000; ++i) a.stored.tools.tools.push_back(tool_named(fmt::format("Tool {}", i)));
  a.templates.assign(1000, std::nullopt);
  // Steps by two, so templates 0, 2, 4 and so on are filled and the odd slots stay empty: 500
  // templates among 1000 slots.
  for (std::size_t i = 0; i < a.templates.size(); i += 2)
    a.templates[i] = automation::Template{fmt::format("Template {}", i), {}, std::string(200, 'x')};

  a.properties_window = automation_ui::MacroPropertiesDialog{"Macro 0", "", std::nullopt, 0, false};
  a.scripts_window = automation_ui::ScriptsDialog{0};
  // Takes the tool list as its argument, as the templates window below takes the templates, so
  // both lists must be filled before the dialogs are made.
  a.tool_config_window = automation_ui::ToolConfigurationDialog{0, a.stored.tools.tools, false, std::nullopt};
  a.templates_window = automation_ui::TemplatesDialog{a.templates, "", 0};
  a.insert_template_window = automation_ui::InsertTemplateDialog{};
  a.uuid_window = automation_ui::UuidDialog{"0f8fad5b-d9cb-469f-a165-70867728950e"};
  a.number_converter = automation_ui::NumberConverterDialog{"0xff", 10};

  brisa::ui::HeadlessDriver driver(1920, 1200);
  const auto draw = [&](brisa::ui::Ui& ui) {
    automation_ui::show_macro_properties_window(app, ui);
    automation_ui::show_scripts_window(app, ui);
    automation_ui::show_tool_configuration_window(app, ui);
    automation_ui::show_templates_window(app, ui);
    automation_ui::show_insert_template_window(app, ui);
    automation_ui::show_uuid_window(app, ui);
    automation_ui::show_number_converter_window(app, ui);
  };
  // Dear ImGui works out window sizes and scroll ranges from the contents of the frame before, so
  // the first frames differ from the later ones and are kept out of the timing.
  driver.frame({}, draw);
  driver.frame({}, draw);
  for (auto _ : state) {
    driver.frame({}, draw);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
  // The draw calls work on this state and may clear it; a window that closed on the way would make
  // the frames cheaper and the result meaningless.
  if (!a.properties_window || !a.templates_window || !a.number_converter) state.SkipWithError("a window closed");
}
BENCHMARK(BM_AutomationWindowsFrame)->Unit(benchmark::kMicrosecond);

// A panel slot for the bars outside the window layout: a plain window at the given place.
automation_ui::PanelSlot panel_at(const char* id, ImVec2 pos, bool along_top) {
  // The slot keeps the id pointer, not a copy of the characters, so the id must outlive it; the
  // string literals passed below do.
  return [id, pos, along_top](float extent, const std::function<void()>& body) {
    ImGui::SetNextWindowPos(pos);
    // The extent is the bar's thickness: the height of a bar across the top, 1920 wide, or the
    // width of a side list, 1100 high.
    ImGui::SetNextWindowSize(along_top ? ImVec2(1920, extent) : ImVec2(extent, 1100));
    ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    // Dear ImGui wants End after each Begin, whatever Begin returned, so its result is not tested.
    ImGui::End();
  };
}

void BM_AutomationBarsFrame(benchmark::State& state) {
  app::App app;
  app::add_document_tab(app, doc::Document::from_text("text\n", doc::LineEnding::Lf, "UTF-8"));
  automation_ui::AutomationState& a = *app.automation;
  add_macros_and_scripts(a, 2000, 200);
  for (int i = 0; i < 50; ++i)
    a.templates.push_back(automation::Template{fmt::format("Template {}", i), {}, std::string(200, 'x')});
  for (int i = 0; i < 50; ++i) a.stored.tools.tools.push_back(tool_named(fmt::format("Tool {}", i)));
  // The toolbar groups and the list sections below are set explicitly, so the load does not depend
  // on the default settings.
  a.stored.tb_macros = a.stored.tb_scripting = a.stored.tb_tools = a.stored.tb_user_tools = true;
  a.stored.script_list = a.stored.macro_list = a.stored.template_list = true;

  brisa::ui::HeadlessDriver driver(1920, 1200);
  // The places fit the 1920 by 1200 frame: the lists start at y 40 and end at 1140, and a list 230
  // wide from x 1690 would just reach the right edge.
  const automation_ui::AutomationPanels panels{panel_at("toolbar", {0, 0}, true), panel_at("lists", {1690, 40}, false)};
  const auto draw = [&](brisa::ui::Ui& ui) { automation_ui::show_automation_bars(app, ui, panels); };
  driver.frame({}, draw);
  driver.frame({}, draw);
  for (auto _ : state) {
    driver.frame({}, draw);
    benchmark::DoNotOptimize(driver.vertex_count());
  }
}
BENCHMARK(BM_AutomationBarsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
