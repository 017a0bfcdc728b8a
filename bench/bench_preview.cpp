// The preview: parsing a generated 5 MB Markdown text with the inline runs of every block, beside
// cmark and markdown-it; a headless frame of the panel body scrolled to the middle, with and without
// a character typed before each frame.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/headless.hpp>

#include "beside_peer.hpp"
#include "preview/preview_source.hpp"
#include "preview/preview_view.hpp"
#include "python_peer.hpp"
#include "view/theme.hpp"

namespace penwright::bench {
namespace {

using namespace preview;

// About 5 MB: headings, paragraphs with inline markers in most lines, lists, quotes, fences, tables.
const std::string& markdown_5mb() {
  // Built on the first call and kept, so the benchmarks here share one text and the returned
  // reference stays valid.
  static const std::string text = [] {
    std::string out;
    // The size is tested only between sections, so the text ends with a whole section and runs a
    // little past the limit: 5,000,133 bytes, 133 over.
    for (std::size_t i = 0; out.size() < 5'000'000; ++i) {
      out += fmt::format("## Section {}\n\nSome **strong {}** words, `code {}` and *emphasis* with a [link](page{}.html).\n", i, i, i, i);
      out += fmt::format("A second line of the paragraph {} without markers.\n\n", i);
      out += fmt::format("- item **{}**\n- item `{}`\n1. first *one*\n\n> quoted {}\n\n", i, i, i);
      if (i % 5 == 0) out += fmt::format("```\ncode line {}\n```\n\n| a | b |\n|---|---|\n| `{}` | **x** |\n\n", i, i);
    }
    return out;
  }();
  return text;
}

// These go to time_beside_peer together with the text of markdown_5mb; a changed format string
// there changes the text, so both values have to follow.
constexpr std::size_t markdown_size = 5'000'133;
constexpr unsigned long markdown_crc = 2138444317;

std::size_t render_all(const std::string& text) {
  std::size_t runs = 0;
  for (const MarkdownBlock& block : parse_markdown_blocks(text)) {
    std::visit(
        [&]<typename B>(const B& b) {
          // The lambda is instantiated for each block type, and those without a text member would
          // not compile here; they are parsed but add no runs.
          if constexpr (requires { b.text; }) runs += markdown_inline_runs(b.text).size();
        },
        block);
  }
  return runs;
}

// Wall time with the start of the shell and the program included; a nonzero exit status gives 0.
double command_seconds(const std::string& command) {
  const auto begin = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_MarkdownRender5MB(benchmark::State& state) {
  const std::string& text = markdown_5mb();
  // Written by the second callback and read by the first, so time_over_markdown_it means something
  // only when our run came before the peer's.
  double ours = 0;
  time_beside_peer(
      state, text, markdown_size, markdown_crc, "cmark", "cmark failed",
      [&](const std::filesystem::path& file) {
        const double seconds = command_seconds(fmt::format("cmark '{}' >/dev/null", file.string()));
        // The commonmark preset leaves tables out, and the text has them, so the rule is enabled.
        // Reading the file stands apart from the md.parse statement.
        const auto mdit = python_ms(fmt::format("from markdown_it import MarkdownIt\nmd = MarkdownIt('commonmark').enable('table')\n"
                                                "text = open('{}').read()", file.string()),
                                    "md.parse(text)");
        if (mdit) state.counters["markdown_it_s"] = *mdit / 1000;
        if (mdit) state.counters["time_over_markdown_it"] = ours / (*mdit / 1000);
        return seconds;
      },
      [&] {
        const auto begin = std::chrono::steady_clock::now();
        const std::size_t runs = render_all(text);
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        return runs;
      });
}
BENCHMARK(BM_MarkdownRender5MB)->Unit(benchmark::kMillisecond);

// On Linux ru_maxrss is a high-water mark in KiB: it never falls, so a difference of two calls
// shows how far the peak rose.
long rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void preview_frames(benchmark::State& state, bool edited) {
  const long rss_before = rss_kib();
  brisa::ui::HeadlessDriver driver(420, 800);
  PreviewSource source;
  PreviewLayout layout;
  const rope::Rope text(markdown_5mb());
  std::uint64_t revision = 1;
  // The first frame lays out the blocks in view; the later ones scroll to the middle.
  const auto frame = [&] {
    // An edit is stood in for by a new revision alone; the rope stays the same.
    if (edited) ++revision;
    const PreviewContent* content = source.update({1, revision, PreviewKind::Markdown}, text, {});
    while (!content) content = source.update({1, revision, PreviewKind::Markdown}, text, {});
    // ImGui builds a child window's full name from its parent's, hence the search for a part of
    // it. Before the first frame no such window exists and nothing scrolls.
    for (ImGuiWindow* window : GImGui->Windows)
      if (std::string_view(window->Name).find("preview-scroll") != std::string_view::npos)
        ImGui::SetScrollY(window, window->ScrollMax.y / 2);
    driver.frame({}, [&](brisa::ui::Ui& ui) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(420, 800));
      ImGui::Begin("preview-bench");
      draw_preview_body(ui, PreviewStyle::Default, PreviewKind::Markdown, content, source.generation(),
                        view::THEME_PALETTES[0], layout);
      ImGui::End();
    });
  };
  // Run outside the loop, so that the first layout is not timed and the scroll window exists for
  // the timed frames.
  frame();
  for (auto _ : state) frame();
  state.counters["rss_growth_mib"] = static_cast<double>(rss_kib() - rss_before) / 1024.0;
}

void BM_PreviewFrame5MB(benchmark::State& state) { preview_frames(state, false); }
BENCHMARK(BM_PreviewFrame5MB)->Unit(benchmark::kMillisecond);
void BM_PreviewFrame5MB_edited(benchmark::State& state) { preview_frames(state, true); }
BENCHMARK(BM_PreviewFrame5MB_edited)->Name("BM_PreviewFrame5MB/edited")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penwright::bench
