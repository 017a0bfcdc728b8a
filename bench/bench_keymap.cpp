// Speed of the keymap: building it from a catalog-sized list of commands, and looking a chord up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisa-keymap/keymap.hpp"

namespace {

using namespace brisa::keymap;

// About as many commands as the command catalog registers: menu commands with one or two default
// shortcuts, some without, and a block of tool slots that share an id and differ by arguments.
std::vector<CommandSpec> catalog_specs() {
  static const char* menus[] = {"File", "Edit", "Search", "View", "Format", "Tools", "Project", "Window", "Help"};
  static const char* mods[] = {"Ctrl+", "Ctrl+Shift+", "Alt+", "Ctrl+Alt+", "Shift+", ""};
  std::vector<CommandSpec> specs;
  for (int i = 0; i < 420; ++i) {
    CommandSpec s;
    const std::string menu = menus[i % 9];
    if (i >= 380) {
      s.call = make_command_call("tools.run-tool", nlohmann::json{{"slot", i - 380}});
      s.choice_group = ChoiceGroup{"Global Tools"};
    } else {
      s.call = make_command_call(menu + ".command-number-" + std::to_string(i));
      s.menu_paths.push_back({menu, "Command " + std::to_string(i)});
    }
    s.label = "Command " + std::to_string(i);
    if (i % 3 != 2) {
      const std::string text = std::string(mods[i % 6]) + std::string(key_name(static_cast<KeyCode>(i % 86)));
      if (auto b = parse_chord(text)) s.defaults.push_back(*b);
      if (i % 7 == 0)
        if (auto b = parse_chord("Ctrl+K " + std::string(key_name(static_cast<KeyCode>(i % 26))))) s.defaults.push_back(*b);
    }
    specs.push_back(std::move(s));
  }
  return specs;
}

void BM_KeymapBuild(benchmark::State& state) {
  const std::vector<CommandSpec> specs = catalog_specs();
  for (auto _ : state) {
    Keymap keymap = build_keymap(specs, {}, ChordLayout::Pc);
    benchmark::DoNotOptimize(keymap.chord_index.size());
  }
  state.counters["commands"] = static_cast<double>(specs.size());
}
BENCHMARK(BM_KeymapBuild)->Unit(benchmark::kMicrosecond);

void BM_LookupChord(benchmark::State& state) {
  const Keymap keymap = build_keymap(catalog_specs(), {}, ChordLayout::Pc);
  Chord ctrl_s;
  ctrl_s.ctrl = true;
  ctrl_s.key = static_cast<KeyCode>('S' - 'A');
  Chord unbound;
  unbound.ctrl = unbound.alt = unbound.shift = true;
  unbound.key = key::F1 + 30;
  const ScopeContext context{{}, std::nullopt, false};
  bool hit = false;
  for (auto _ : state) {
    ChordLookup found = lookup_chord(keymap, hit ? ctrl_s : unbound, false, context);
    benchmark::DoNotOptimize(found);
    hit = !hit;
  }
}
BENCHMARK(BM_LookupChord);

}  // namespace
