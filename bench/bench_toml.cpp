// TOML document speed: parse and print a settings-like document of about 1 MB.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "toml-edit/document.hpp"

namespace {

// Whole sections are added until the size reaches `target`, so the result may pass it by up to one
// section. The shortcuts at the top are written even for a small target.
std::string settings_like(std::size_t target) {
  std::string s = "# Penwright settings\nschema_version = 1\nshortcuts = [\n";
  // Doubled braces print as single ones in a fmt format string. Entry 12 becomes command
  // "cmd.number-12" with the key "Ctrl+2".
  for (int i = 0; i < 200; ++i) s += fmt::format("  {{ command = \"cmd.number-{}\", keys = [\"Ctrl+{}\"] }},\n", i, i % 10);
  s += "]\n";
  for (int t = 0; s.size() < target; ++t) {
    s += fmt::format("\n# section {}\n[section_{}]\n", t, t);
    s += "theme = \"Dark\"   # colours\nfont_size = 14.0\nline_spacing = 1.2000000476837158\n";
    s += "show_toolbar = true\ntab_width = 4\nlarge_file_kb = 51_200\nescape = '^'\n";
    s += "recent_files = [\n  'C:\\Users\\me\\notes.txt',\n  \"/home/me/src/main.cpp\",\n]\n";
    // The remainder plus 1 stays within 1 to 9, so the day after the fixed 0 is always valid:
    // section 8 gets 09 and section 9 starts again at 01.
    s += fmt::format("last_check = 2024-05-0{}T10:00:00Z\n", t % 9 + 1);
    s += "nested.inline = { a = 1, b = \"two\", c = [1, 2, 3] }\n";
    s += "multi = \"\"\"\nline one\nline two \\\n  folded\"\"\"\n";
  }
  return s;
}

void BM_TomlParsePrint(benchmark::State& state) {
  const std::string text = settings_like(1 << 20);
  for (auto _ : state) {
    auto doc = toml_edit::Document::parse(text);
    if (!doc) state.SkipWithError(doc.error().text().c_str());
    std::string out = doc->print();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TomlParsePrint)->Unit(benchmark::kMillisecond);

}  // namespace
