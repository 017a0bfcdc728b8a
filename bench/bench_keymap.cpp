// Speed of the keymap: building it, looking a chord up, writing set files and the dialog's group list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "brisa-keymap/groups.hpp"
#include "brisa-keymap/import_review.hpp"
#include "brisa-keymap/keymap.hpp"
#include "brisa-keymap/search.hpp"
#include "brisa-keymap/set_actions.hpp"
#include "brisa-keymap/set_file.hpp"
#include "../libs/brisa-keymap/tests/search_items.hpp"
#include "commands/catalog_parser.hpp"
#include "commands/registration.hpp"
#include "shortcuts_window_bench.hpp"

namespace {

using namespace brisa::keymap;

// The quote, backslash, tab and non-ASCII letters make the set's name need the same care in the
// writer as the shortcut texts. The same constant stores the set and looks it up.
constexpr std::string_view kBenchSetName = "Bench \"set\" \\ \t \u00e9\u2713";

// About as many commands as the command catalog registers: menu commands with one or two default
// shortcuts, some without, and a block of tool slots that share an id and differ by arguments.
std::vector<CommandSpec> catalog_specs() {
  // Chord texts repeat after 258 commands, the least common multiple of 6 modifiers and 86 keys:
  // commands 0 and 258 both ask for Ctrl+A. The keymap built from these specs therefore has to
  // deal with shared default chords.
  static const char* menus[] = {"File", "Edit", "Search", "View", "Format", "Tools", "Project", "Window", "Help"};
  static const char* mods[] = {"Ctrl+", "Ctrl+Shift+", "Alt+", "Ctrl+Alt+", "Shift+", ""};
  std::vector<CommandSpec> specs;
  for (int i = 0; i < 420; ++i) {
    CommandSpec s;
    const std::string menu = menus[i % 9];
    // The last 40 commands, slots 0 to 39, have one id and differ only in the slot argument. They
    // have a choice group in place of a menu path.
    if (i >= 380) {
      s.call = make_command_call("tools.run-tool", nlohmann::json{{"slot", i - 380}});
      s.choice_group = ChoiceGroup{"Global Tools"};
    } else {
      s.call = make_command_call(menu + ".command-number-" + std::to_string(i));
      s.menu_paths.push_back({menu, "Command " + std::to_string(i)});
    }
    s.label = "Command " + std::to_string(i);
    // Leaves every third command without a default, so 280 of the 420 ask for one. Command 7 gets
    // Ctrl+Shift+H from modifier 1 and key 7.
    if (i % 3 != 2) {
      const std::string text = std::string(mods[i % 6]) + std::string(key_name(static_cast<KeyCode>(i % 86)));
      if (auto b = parse_chord(text)) s.defaults.push_back(*b);
      // Commands divisible by 7 add a two-step chord behind the shared prefix Ctrl+K, so command 7
      // also gets Ctrl+K H. Taking i modulo 26 keeps the second key among the letters.
      if (i % 7 == 0)
        if (auto b = parse_chord("Ctrl+K " + std::string(key_name(static_cast<KeyCode>(i % 26))))) s.defaults.push_back(*b);
    }
    specs.push_back(std::move(s));
  }
  return specs;
}

void BM_KeymapBuild(benchmark::State& state) {
  // Made once outside the loop, so only building and destroying the keymap is timed.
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
  // Letter key codes count from A as 0, which makes S 18. Command 18 has Ctrl+S as a default, so
  // this lookup finds something.
  ctrl_s.key = static_cast<KeyCode>('S' - 'A');
  Chord unbound;
  // No default in catalog_specs holds Ctrl, Alt and Shift together, so this chord misses whatever
  // its key.
  unbound.ctrl = unbound.alt = unbound.shift = true;
  unbound.key = key::F1 + 30;
  const ScopeContext context{{}, std::nullopt, false};
  bool hit = false;
  for (auto _ : state) {
    // Hits and misses alternate, starting with a miss, so the reported time is an average of the
    // two.
    ChordLookup found = lookup_chord(keymap, hit ? ctrl_s : unbound, false, context);
    benchmark::DoNotOptimize(found);
    hit = !hit;
  }
}
BENCHMARK(BM_LookupChord);

// A custom set of 4096 commands: ids cmd.i, Cmd.i, émd.i; every fifth without shortcuts. The texts
// carry control characters, quotes, backslashes and non-ASCII text, so the writer escapes often.
SetStore bench_store(bool list) {
  // With list false a command has at most one text; with list true, odd-numbered commands that
  // have shortcuts get two. Command 33 then holds "Ctrl+F10" and a second text that ends in
  // "Alt+3".
  static const char* prefixes[] = {"cmd", "Cmd", "\u00e9md"};
  KeymapOverrides table;
  for (int i = 0; i < 4096; ++i) {
    std::vector<std::string> texts;
    if (i % 5 != 0) {
      // The count-and-character constructor matters: when i is a multiple of 32 the character is
      // NUL, which a C string would drop.
      const std::string odd(1, static_cast<char>(i % 32));
      if (!list) {
        texts.push_back("Ctrl+" + odd + "\"\\\u00e9\u2713" + std::to_string(i));
      } else {
        texts.push_back("Ctrl+F" + std::to_string(i % 12 + 1));
        if (i % 2) texts.push_back("P" + odd + "\"\\\u00e9\u2713: Alt+" + std::to_string(i % 10));
      }
    }
    // The number at the end makes each id unique, so no emplace is refused and the table holds all
    // 4096 commands.
    table.overrides.emplace(std::string(prefixes[i % 3]) + "." + std::to_string(i), std::move(texts));
  }
  SetStore store;
  store.custom.emplace(kBenchSetName, std::move(table));
  return store;
}

std::uint32_t crc_of(std::string_view text) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Both set-file benchmarks run through here, and list picks the data. The checksum lets two runs
// be compared for identical output.
void run_set_to_json(benchmark::State& state, bool list) {
  const SetStore store = bench_store(list);
  std::string text;
  for (auto _ : state) {
    // If no JSON comes back the text is empty, and the bytes counter shows 0.
    text = set_to_json(store, kBenchSetName, {}).value_or(std::string());
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["crc32"] = static_cast<double>(crc_of(text));
}

void BM_SetToJsonCompact(benchmark::State& state) { run_set_to_json(state, false); }
BENCHMARK(BM_SetToJsonCompact)->Unit(benchmark::kMicrosecond);

void BM_SetToJsonList(benchmark::State& state) { run_set_to_json(state, true); }
BENCHMARK(BM_SetToJsonList)->Unit(benchmark::kMicrosecond);

void BM_BuildCommandGroups(benchmark::State& state) {
  // Parsing the embedded catalog and registering its commands happen before the loop, so the time
  // covers the grouping alone.
  const auto entries = penwright::commands::parse_command_catalog(penwright::commands::embedded_catalog_text());
  const Keymap keymap = penwright::commands::register_commands(entries, {});
  const KeymapTexts texts;
  std::size_t groups = 0;
  for (auto _ : state) {
    const std::vector<CommandGroup> list = build_command_groups(keymap, {}, texts);
    groups = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_BuildCommandGroups)->Unit(benchmark::kMicrosecond);

// Indexing 192 commands named by word pairs (and two long names), then 23 queries.
void BM_CommandSearch(benchmark::State& state) {
  const std::vector<CommandSearchItem> items = word_pair_search_items();
  // The queries mix word order, letter case, accented and Greek capitals, swapped letters
  // ("lnie"), punctuation alone and an empty string.
  const std::vector<std::string> queries = {
      "open save", "Open-Save\u2026", "save open", "sav", "go to line", "selectWord", "zoom",
      "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3", "GR\u00d6SSE file", "...", "", "foo bar", "x2 go", "tool cmd",
      "word word word", "lnie", "cmd.find.next", "Find Next", "zebra", "yak", "Save As", "al tab", "replacene"};
  // Records the results as text for the checksum: one line per query, "!" first if the search is
  // confident, then the hit positions in order. A confident result with hits 4 and 17 reads
  // "!4,17", and a query without hits or confidence leaves an empty line.
  std::string lines;
  for (auto _ : state) {
    // The index is rebuilt in each iteration, so the time covers building it as well as the
    // queries.
    const CommandSearch search = build_command_search(items);
    // Without this the text would grow with each iteration, and the checksum would depend on how
    // many were run.
    lines.clear();
    for (const std::string& q : queries) {
      const SearchResult r = search_commands(search, q);
      if (r.confident) lines += "!";
      for (std::size_t h = 0; h < r.hits.size(); ++h) {
        if (h > 0) lines += ",";
        lines += std::to_string(r.hits[h].position);
      }
      lines += "\n";
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["results_crc32"] = static_cast<double>(crc_of(lines));
}
BENCHMARK(BM_CommandSearch)->Unit(benchmark::kMicrosecond);

// Built on the first call and then shared by the import benchmarks as a const reference, so a
// benchmark that changes the keymap must work on its own copy.
const Keymap& registered_keymap() {
  static const Keymap keymap = penwright::commands::register_commands(
      penwright::commands::parse_command_catalog(penwright::commands::embedded_catalog_text()), {});
  return keymap;
}

// 20000 items naming the registered commands in turn by menu path (or label), every tenth with an
// unknown last part, each with one of twelve F-key chords; suggestions on.
ImportReviewInput review_input_20k() {
  const Keymap& keymap = registered_keymap();
  ImportReviewInput input;
  input.options.suggest = true;
  for (std::size_t i = 0; i < 20000; ++i) {
    const CommandSpec& spec = keymap.specs[i % keymap.specs.size()];
    ImportItem item;
    item.line = i + 1;
    if (!spec.menu_paths.empty()) {
      // The first part of a menu path names the menu and the rest becomes the item's path. A path
      // of one part leaves item.path empty, which is why the replacement below tests for that
      // before calling back().
      item.menu = spec.menu_paths.front().front();
      item.path.assign(spec.menu_paths.front().begin() + 1, spec.menu_paths.front().end());
    } else {
      item.path = {spec.label};
    }
    // Hits items 9, 19, 29 and so on, 2,000 in all, so that the review also has names to report as
    // unmatched or to find suggestions for.
    if (i % 10 == 9 && !item.path.empty()) item.path.back() = "Unknown " + std::to_string(i);
    item.kind = command_kind(spec);
    item.allow_partial = true;
    // Twelve chords for 20,000 items means about 1,667 items ask for each one. Item 19 gets
    // Ctrl+F8.
    const std::string text = "Ctrl+F" + std::to_string(i % 12 + 1);
    item.keys.push_back({parse_chord(text).value().chord, text, false, std::nullopt});
    input.items.push_back(std::move(item));
  }
  return input;
}

void BM_ImportReview20k(benchmark::State& state) {
  const Keymap& keymap = registered_keymap();
  const ImportReviewInput input = review_input_20k();
  ReviewResult result;
  for (auto _ : state) {
    // The previous result is replaced here, so freeing it counts towards the time. The counters
    // after the loop describe the last run.
    result = build_import_review(input, keymap, input.options);
    benchmark::DoNotOptimize(result.planned.data());
  }
  state.counters["planned"] = static_cast<double>(result.planned.size());
  state.counters["not_matched"] = static_cast<double>(result.report.not_matched.size());
  state.counters["suggestions"] = static_cast<double>(result.report.suggestions.size());
  state.counters["cut_at_limit"] = static_cast<double>(result.report.counts.cut_at_limit);
}
BENCHMARK(BM_ImportReview20k)->Unit(benchmark::kMillisecond);

// The import sheet over that review, scrolled to its middle: only the rows in view are laid out.
void BM_ImportSheetFrame(benchmark::State& state) {
  penwright::bench::ShortcutsWindowBench b(registered_keymap());
  b.frame();
  open_import_review(b.dialog, make_shortcuts_context(b.dialog, b.host), review_input_20k());
  // The sheet's windows join ImGui's list only once a frame has drawn them, so this frame must
  // come before the search by name.
  b.frame();
  // ImGui builds a child window's name from its parent's name, a slash, its own label and an id,
  // so this picks the child labelled "review".
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("/review_") != std::string_view::npos) ImGui::SetScrollY(w, w->ScrollMax.y / 2);
  // A scroll position set from outside takes effect when the window next begins, so one more frame
  // runs before timing.
  b.frame();
  for (auto _ : state) b.frame();
  state.counters["rows"] = static_cast<double>(b.dialog.review->rows->heights.size());
}
BENCHMARK(BM_ImportSheetFrame)->Unit(benchmark::kMillisecond);

void BM_ApplyImportReview(benchmark::State& state) {
  const Keymap& keymap = registered_keymap();
  const ImportReviewInput input = review_input_20k();
  const ReviewResult review = build_import_review(input, keymap, input.options);
  ImportReport report;
  for (auto _ : state) {
    // Applying the review changes the keymap, so each iteration needs a fresh copy; otherwise the
    // second would start from shortcuts already changed. The copying is part of the measured time.
    Keymap copy = keymap;
    report = apply_review_changes(review, copy);
    benchmark::DoNotOptimize(copy.current.data());
  }
  state.counters["changed"] = static_cast<double>(report.counts.changed_count);
  state.counters["skipped"] = static_cast<double>(report.skipped.size());
  state.counters["taken"] = static_cast<double>(report.taken.size());
}
BENCHMARK(BM_ApplyImportReview)->Unit(benchmark::kMillisecond);

}  // namespace
