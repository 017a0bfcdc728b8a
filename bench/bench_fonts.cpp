// The system font index and the fallback lookup, on a hermetic fonts.conf over the installed fonts
// (its own cache folder, warmed before timing).
#include <brisa-ui/font_install.hpp>
#include <brisa-ui/font_lookup.hpp>
#include <brisa-ui/headless.hpp>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "view/fonts_ui.hpp"

namespace {

// The static local makes the setup run once per process, however many benchmarks ask for it. Each
// benchmark here calls this first, because the environment variable must be set before fontconfig
// reads its configuration.
const std::filesystem::path& font_fixture() {
  static const std::filesystem::path conf = [] {
    const auto dir = std::filesystem::temp_directory_path() / "penwright-bench-fonts";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before `fc-cache` reads it.
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir><cachedir>"
                                      << (dir / "cache").string()
                                      << "</cachedir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                      << "</fontconfig>\n";
    // Replaces any value already set, and child processes inherit it, so `fc-cache` here and
    // `fc-list` later use the same fixture.
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    (void)std::system("fc-cache >/dev/null 2>&1");
    return dir / "fonts.conf";
  }();
  return conf;
}

void BM_SystemFontIndexBuild(benchmark::State& state) {
  font_fixture();
  for (auto _ : state) {
    // The index lives inside the loop body, so destroying it is timed along with building it.
    auto index = brisa::ui::build_system_font_index();
    if (!index) state.SkipWithError(index.error().c_str());
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_SystemFontIndexBuild)->Unit(benchmark::kMillisecond);

// The peer figure: fontconfig's own listing of the same fixture.
void BM_SystemFontIndexBuildFcList(benchmark::State& state) {
  font_fixture();
  // The figure includes starting a shell and the `fc-list` process, as well as the listing itself.
  for (auto _ : state) benchmark::DoNotOptimize(std::system("fc-list >/dev/null"));
}
BENCHMARK(BM_SystemFontIndexBuildFcList)->Unit(benchmark::kMillisecond);

void BM_FallbackLookup3000Han(benchmark::State& state) {
  font_fixture();
  const auto locale = brisa::ui::parse_language_tag("en");
  std::vector<brisa::ui::CharQuery> queries;
  // Covers U+4E00 to U+59B7, one query per character.
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
    std::string text;
    // Encodes the character as three UTF-8 bytes, enough for this whole range. U+4E00 gives 0xE0 |
    // 4, 0x80 | 0x38 and 0x80 | 0, that is E4 B8 80.
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    queries.push_back({std::move(text), brisa::ui::ToolkitFamily::proportional()});
  }
  for (auto _ : state) {
    // Each pass gets a newly built index, so no lookup can profit from what an earlier pass left
    // in it. Building it stays off the clock.
    state.PauseTiming();
    auto index = brisa::ui::build_system_font_index();
    state.ResumeTiming();
    if (!index) {
      state.SkipWithError(index.error().c_str());
      break;
    }
    // Taken once for all 3000 lookups, so the time holds a single lock and not one per character.
    std::lock_guard guard((*index)->lock);
    int found = 0;
    for (const auto& q : queries) found += brisa::ui::find_system_face(**index, q, locale).has_value();
    // Up to 100 of the 3000 characters may lack a face before the run counts as failed.
    if (found < 2900) state.SkipWithError("Han characters without a face: is fonts-noto-cjk installed?");
  }
}
BENCHMARK(BM_FallbackLookup3000Han)->Unit(benchmark::kMillisecond);


// The program's atlas rebuilt (an editor size change), with or without 1,000 Han glyphs merged in
// from the system fonts.
void font_atlas_rebuild(benchmark::State& state, int han) {
  font_fixture();
  brisa::ui::HeadlessDriver driver;
  ImGuiContext& context = *ImGui::GetCurrentContext();
  penwright::view::install_default_fonts(context);
  penwright::view::apply_pending_fonts(context);
  // Waits at most 1000 times 10 ms, about 10 seconds, for the index to leave the running phase.
  // Failure ends the wait too; the glyph check below then catches it when Han glyphs were asked
  // for.
  for (int i = 0; i < 1000 && brisa::ui::system_font_index().phase() == brisa::ui::FontIndexPhase::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string text;
  for (char32_t c = 0x4E00; c < 0x4E00 + static_cast<char32_t>(han); ++c) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  brisa::ui::note_missing_glyphs(text, penwright::view::fonts::proportional());
  // A moment one second ahead, so that a shorter delay before noted glyphs are merged would
  // already count as over, with no sleep here.
  auto now = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  penwright::view::apply_pending_fonts(context);
  brisa::ui::apply_pending_fonts(context, now);
  // The lookup without fallback returns null for a missing glyph, where the plain one would return
  // the replacement glyph and hide the failure.
  if (han > 0 && penwright::view::fonts::proportional()->FindGlyphNoFallback(0x4E00) == nullptr)
    state.SkipWithError("no Han glyphs merged: is fonts-noto-cjk installed?");
  float size = 14.0f;
  for (auto _ : state) {
    // Alternates between 15 and 14, starting with 15, so each pass asks for a size other than the
    // current one.
    size = size == 14.0f ? 15.0f : 14.0f;
    penwright::view::set_editor_font_size(context, size);
    benchmark::DoNotOptimize(penwright::view::apply_pending_fonts(context));
  }
}

// With 0 the Han loop adds nothing and the glyph check is skipped, which leaves the default atlas
// as the baseline for the 1,000-glyph run.
void BM_FontAtlasRebuild(benchmark::State& state) { font_atlas_rebuild(state, 0); }
BENCHMARK(BM_FontAtlasRebuild)->Unit(benchmark::kMillisecond);

void BM_FontAtlasRebuild1000Han(benchmark::State& state) { font_atlas_rebuild(state, 1000); }
BENCHMARK(BM_FontAtlasRebuild1000Han)->Unit(benchmark::kMillisecond);

}  // namespace
