// Editor widget goals: headless frames of a 1,000,000-line C document (steady and right after a
// keystroke), of a 10 MB one-line document, and with 100,000 selections and 1,000,000 find matches.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <brisa-ui/headless.hpp>

#include "view/editor_widget.hpp"

namespace {

using namespace penwright;
namespace ui = brisa::ui;

// One headless window with everything the widget needs to keep between frames. The members
// initialise in the order they are declared, and the view is built from `document.id`, so
// `document` must stay above `view`.
struct Pane {
  ui::HeadlessDriver driver{1100, 700};
  doc::Document document;
  editor::EditorView view;
  editor::EditorPaneState pane;
  lang::HighlightCache cache;
  editor::EditOptions edit;
  view::ViewOptions options;
  view::HighlightRanges ranges;
  const lang::LanguageDef& language = lang::language_by_id("c");

  explicit Pane(std::string text)
      : document(doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8")), view(editor::new_editor_view(document.id)) {
    options.document_map = true;
  }
  // Focus is requested again in each frame, before the widget is drawn, so that the typed text and
  // key events of that frame have a target. Called without events, it draws a steady frame.
  void frame(std::vector<ui::Event> events = {}) {
    driver.frame(std::move(events), [&](ui::Ui& u) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1100, 700});
      ImGui::Begin("bench-editor", nullptr, ImGuiWindowFlags_NoDecoration);
      const ui::WidgetId id = view::editor_widget_id(document.id, 0);
      u.request_focus(id);
      view::editor_widget(u, id, document, view, pane, cache, language, edit, options, ranges);
      ImGui::End();
    });
  }
};

// Six line shapes in rotation, 86 bytes per round. The longest is 27 bytes with its newline, so
// reserving 28 per line means the string never reallocates.
std::string c_document(std::size_t lines) {
  std::string text;
  text.reserve(lines * 28);
  for (std::size_t i = 0; i < lines; ++i) {
    switch (i % 6) {
      case 0: text += "int f(int a) {\n"; break;
      case 1: text += "  /* sum */ int x = a + 1;\n"; break;
      case 2: text += "  if (x > 0x1F) x--;\n"; break;
      case 3: text += "  return x; // done\n"; break;
      case 4: text += "}\n"; break;
      default: text += "\n"; break;
    }
  }
  return text;
}

// Built on the first call and shared by both benchmarks that use it, because the library may run a
// benchmark function several times to settle its iteration count. The characters typed by the
// keystroke benchmark therefore stay in the document.
Pane& million_lines() {
  static Pane* pane = [] {
    auto* p = new Pane(c_document(1'000'000));
    const std::uint64_t middle = doc::line_start_char(p->document, 500'000);
    editor::set_selection(p->view, middle, middle);
    return p;
  }();
  return *pane;
}

void BM_EditorFrame1MLines(benchmark::State& state) {
  Pane& p = million_lines();
  p.frame();
  for (auto _ : state) p.frame();
}
BENCHMARK(BM_EditorFrame1MLines)->Unit(benchmark::kMillisecond);

// Every frame types one character, so the highlight cache and the fold cache start over at the caret.
void BM_EditorFrame1MLinesAfterKeystroke(benchmark::State& state) {
  Pane& p = million_lines();
  p.frame();
  for (auto _ : state) p.frame({ui::TextEvent{"y"}});
}
BENCHMARK(BM_EditorFrame1MLinesAfterKeystroke)->Unit(benchmark::kMillisecond);

void BM_EditorFrameLongLine(benchmark::State& state) {
  Pane p(std::string(10'000'000, 'a') + "\n");
  p.frame({ui::KeyEvent{ui::ToolkitKey::End, std::nullopt, true, false, {}}});
  for (auto _ : state) p.frame();
}
BENCHMARK(BM_EditorFrameLongLine)->Unit(benchmark::kMillisecond);

void BM_EditorFrame100kSelections(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200'000; ++i) text += "abcdefghij\n";
  Pane p(text);
  std::vector<doc::Selection> selections;
  // A line is 11 characters, so a step of 22 selects "cde" on every second line: i = 1 gives 24 to
  // 27, on the line that starts at 22.
  for (std::uint64_t i = 0; i < 100'000; ++i) selections.push_back({i * 22 + 2, i * 22 + 5});
  editor::set_selections(p.view, selections);
  // One-character matches at every even offset, ascending and disjoint; the last ends at
  // 1,999,999, inside the 2,200,000 characters.
  for (std::uint64_t i = 0; i < 1'000'000; ++i) p.ranges.push_back({i * 2, i * 2 + 1});
  // An index into the selections, which must stay below 100,000. This one starts at 1,100,002,
  // halfway down the document.
  p.view.primary = 50'000;
  p.frame();
  for (auto _ : state) p.frame();
}
BENCHMARK(BM_EditorFrame100kSelections)->Unit(benchmark::kMillisecond);

}  // namespace
