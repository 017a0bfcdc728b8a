// The shortcuts dialog's bench keymap and its search queries, shared by the benchmark and the
// Python-reference test: menus with a submenu, non-ASCII labels, tools of two groups, panel
// commands, aliases, single and double-press defaults and a few overrides.
#pragma once

#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "brisa-keymap/dialog_rows.hpp"
#include "brisa-keymap/keymap.hpp"

namespace brisa::keymap {

// Builds a fixed table of 1024 commands by arithmetic on the index, so every run gives the same
// labels, menus, chords and overrides, and pairs it with a fixed list of row queries. A caller
// builds the keymap, runs the queries in list order through the row builder and appends each
// result to one digest string. That text depends on the index formulas, the query order and the
// line format together, so a change to one of them can change the digest.
inline Keymap dialog_bench_keymap() {
  const std::vector<std::string> menus = {"File", "Edit", "View", "\u03A9\u03BC\u03AD\u03B3\u03B1"};
  const std::vector<std::string> words = {"Line", "Select", "\u039F\u0394\u039F\u03A3", "Gr\u00F6\u00DFe", "Tab"};
  const std::vector<std::string> prefixes = {"file", "edit", "view", "omega"};
  std::vector<CommandSpec> specs;
  KeymapOverrides overrides;
  for (int i = 0; i < 1024; ++i) {
    CommandSpec spec;
    const std::string n = std::to_string(i);
    if (i % 8 == 7) {
      spec.call = make_command_call("tools.run-tool", nlohmann::json{{"slot", i}});
      spec.label = "Tool " + n;
      spec.choice_group = ChoiceGroup{i % 16 == 7 ? "Global Tools" : "Project Tools"};
    } else if (i % 8 == 6) {
      spec.call = make_command_call("panel.cmd-" + n);
      spec.label = "Panel item " + n;
      spec.scope = "Panel" + std::to_string(i % 3);
    } else {
      spec.call = make_command_call(prefixes[i % 4] + ".cmd-" + n);
      spec.label = words[i % 5] + " " + n;
      std::vector<std::string> path{menus[i % 4]};
      // Remainders 6 and 7 of 8 went to the branches above, so only i % 8 == 2 gets here, always
      // under View: command 10 lands in Sub1 and command 18 in Sub0.
      if (i % 4 == 2) path.push_back("Sub" + std::to_string(i / 8 % 2));
      path.push_back(spec.label);
      spec.menu_paths.push_back(std::move(path));
    }
    if (i % 10 == 0) spec.other_names.push_back("alias" + n);
    std::vector<std::string> defaults;
    // Even numbers give Ctrl with A, C, E and so on, odd ones Cmd with B, D, F: command 27 gets
    // Cmd+B. No default spells Ctrl+B, so the "ctrl+b" query needs Cmd to fold to Ctrl on the PC
    // layout.
    if (i % 3 == 0) defaults.push_back(std::string(i % 2 ? "Cmd+" : "Ctrl+") + static_cast<char>('A' + i % 26));
    // Only remainders 1, 4, 7 and 10 of 12 occur here, hence F2, F5, F8 and F11; the "t+f1" query
    // can match only inside Shift+F11.
    if (i % 3 == 1) defaults.push_back("Shift+F" + std::to_string(i % 12 + 1));
    if (i % 64 == 5) defaults.push_back("Ctrl+K Ctrl+K");
    // The parse result is dereferenced unchecked, so each default text built above has to be a
    // valid chord.
    for (const std::string& text : defaults) spec.defaults.push_back(*parse_chord(text));
    if (i % 100 == 1) overrides.overrides[command_text(spec.call)] = {std::string("Alt+") + static_cast<char>('A' + i % 26)};
    if (i % 100 == 51) overrides.overrides[command_text(spec.call)] = {};
    specs.push_back(std::move(spec));
  }
  Keymap keymap = build_keymap(std::move(specs), {}, ChordLayout::Pc);
  set_overrides(keymap, std::move(overrides));
  return keymap;
}

struct BenchRowQuery {
  std::string search;
  CommandGroup group;
  std::set<std::string> collapsed;
  ShortcutFilter filter = ShortcutFilter::All;
};

inline std::vector<BenchRowQuery> dialog_bench_queries() {
  using F = ShortcutFilter;
  const CommandGroup all{};
  auto menu = [](std::string name) { return CommandGroup{GroupKind::Menu, std::move(name), {}}; };
  return {
      {"", all, {}, F::All},
      {"", all, {"Edit"}, F::All},
      {"  LINE  ", all, {}, F::All},
      {"\u039F\u0394\u039F\u03A3", all, {}, F::All},
      {"\u03BF\u03B4\u03BF\u03C3", all, {}, F::All},
      {"GR\u00D6SSE", all, {}, F::All},
      {"gr\u00F6\u00DFe", all, {}, F::All},
      {"\u03C9\u03BC\u03AD\u03B3\u03B1", all, {}, F::All},
      {"alias30", all, {}, F::All},
      {"ctrl+b", all, {}, F::All},
      {"ctrl+k ctrl+k", all, {}, F::All},
      {"ctrl+k", all, {}, F::All},
      {"t+f1", all, {}, F::All},
      {"h", all, {}, F::All},
      {"cmd-10", all, {}, F::All},
      {"", all, {}, F::WithShortcut},
      {"", all, {}, F::Changed},
      {"", menu("View"), {}, F::All},
      {"", menu("Edit"), {}, F::All},
      {"", CommandGroup{GroupKind::Tools, {}, {}}, {}, F::All},
      {"", CommandGroup{GroupKind::Panel, "Panel1", {}}, {}, F::All},
      {"sub1", menu("View"), {}, F::WithShortcut},
  };
}

// The digest text of one query's rows: "Q{n} {total}", then "H+ {title}", "H- {title}" (collapsed)
// or "C {command key}" per row, each ended by a line feed.
inline void append_rows_digest(std::string& out, std::size_t n, const RowSet& rows) {
  // The total also counts commands hidden in collapsed sections, which have no line of their own
  // below.
  out += "Q" + std::to_string(n) + " " + std::to_string(rows.total) + "\n";
  for (const ShortcutRow& row : rows.rows) {
    if (const auto* header = std::get_if<HeaderRow>(&row)) {
      out += (header->collapsed ? "H- " : "H+ ") + header->title + "\n";
    } else if (const auto* command = std::get_if<CommandRow>(&row)) {
      out += "C " + command->key + "\n";
    }
  }
}

}  // namespace brisa::keymap
