// The system font index and the fallback lookup, on a hermetic fonts.conf over the installed fonts
// (its own cache folder, warmed before timing).
#include <brisa-ui/font_lookup.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& font_fixture() {
  static const std::filesystem::path conf = [] {
    const auto dir = std::filesystem::temp_directory_path() / "penwright-bench-fonts";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir><cachedir>"
                                      << (dir / "cache").string()
                                      << "</cachedir><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                      << "</fontconfig>\n";
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    (void)std::system("fc-cache >/dev/null 2>&1");
    return dir / "fonts.conf";
  }();
  return conf;
}

void BM_SystemFontIndexBuild(benchmark::State& state) {
  font_fixture();
  for (auto _ : state) {
    auto index = brisa::ui::build_system_font_index();
    if (!index) state.SkipWithError(index.error().c_str());
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_SystemFontIndexBuild)->Unit(benchmark::kMillisecond);

// The peer figure: fontconfig's own listing of the same fixture.
void BM_SystemFontIndexBuildFcList(benchmark::State& state) {
  font_fixture();
  for (auto _ : state) benchmark::DoNotOptimize(std::system("fc-list >/dev/null"));
}
BENCHMARK(BM_SystemFontIndexBuildFcList)->Unit(benchmark::kMillisecond);

void BM_FallbackLookup3000Han(benchmark::State& state) {
  font_fixture();
  const auto locale = brisa::ui::parse_language_tag("en");
  std::vector<brisa::ui::CharQuery> queries;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
    std::string text;
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    queries.push_back({std::move(text), brisa::ui::ToolkitFamily::proportional()});
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto index = brisa::ui::build_system_font_index();
    state.ResumeTiming();
    if (!index) {
      state.SkipWithError(index.error().c_str());
      break;
    }
    std::lock_guard guard((*index)->lock);
    int found = 0;
    for (const auto& q : queries) found += brisa::ui::find_system_face(**index, q, locale).has_value();
    if (found < 2900) state.SkipWithError("Han characters without a face: is fonts-noto-cjk installed?");
  }
}
BENCHMARK(BM_FallbackLookup3000Han)->Unit(benchmark::kMillisecond);

}  // namespace
