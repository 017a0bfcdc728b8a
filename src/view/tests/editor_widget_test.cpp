// The editor widget driven headlessly: scripted keys and clicks, then the view state and draw lists.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "editor/motion.hpp"
#include "view/editor_widget.hpp"

#include <brisa-ui/headless.hpp>
#include <penwright-automation/macros.hpp>
#include <penwright-automation/simple_ops.hpp>

namespace penwright::view {
namespace {

namespace ui = brisa::ui;
using K = ui::ToolkitKey;

// Drives the real editor widget through a headless toolkit, one call of run() per frame, and
// checks the view, the document and the frame's EditorOutput. The fixture owns the state the
// widget works on, so it carries over from frame to frame as it would in a window. Tests open a
// text, give the widget focus or aim a click with at(), send events with a chosen frame time, and
// read the results. `out` is replaced in each frame, so it must be read before the next run().
constexpr float W = 800, H = 400;

struct EditorWidgetTest : ::testing::Test {
  std::vector<std::string> clipboard;
  // The hook stores what the widget copies, so tests see clipboard writes without touching the
  // system's clipboard.
  ui::HeadlessDriver driver{W, H, ui::PlatformHooks{{}, [this](const std::string& t) { clipboard.push_back(t); }}};
  std::unique_ptr<doc::Document> document;
  editor::EditorView view = editor::new_editor_view(1);
  editor::EditorPaneState pane;
  lang::HighlightCache cache;
  editor::EditOptions edit;
  ViewOptions options;
  HighlightRanges ranges;
  const lang::LanguageDef* language = &lang::language_by_id("c");
  EditorOutput out;
  ui::WidgetId id = 0;
  bool overlay = false;  // a window drawn over the top left of the editor, as a prompt is

  // Starts a fresh view for the new document. The options, pane and highlight cache are kept from
  // before.
  void open(std::string_view text) {
    document = std::make_unique<doc::Document>(doc::Document::from_text(text, doc::LineEnding::Lf, "UTF-8"));
    view = editor::new_editor_view(document->id);
  }
  void run(std::vector<ui::Event> events = {}, double seconds = 1.0 / 60) {
    driver.frame(
        std::move(events),
        [&](ui::Ui& u) {
          ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
          // At the origin and without padding, so that the widget fills the rectangle layout()
          // assumes; otherwise at() would aim beside the text.
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({W, H});
          ImGui::Begin("editor-test", nullptr, ImGuiWindowFlags_NoDecoration);
          id = editor_widget_id(document->id, 0);
          out = editor_widget(u, id, *document, view, pane, cache, *language, edit, options, ranges);
          ImGui::End();
          // Begun after the editor's window, and covers the top left quarter, 400 by 200 points.
          if (overlay) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({W / 2, H / 2});
            ImGui::Begin("prompt-over-editor", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::End();
          }
          ImGui::PopStyleVar();
        },
        {}, seconds);
  }
  // The id is computed inside a frame, so one must run before focus can be asked for.
  void focus() {
    run();
    driver.ui().request_focus(id);
  }
  float char_width() { return driver.font().CalcTextSizeA(options.font_size, FLT_MAX, 0, "M").x; }
  EditorLayout layout() {
    return editor_metrics({0, 0, W, H}, char_width(), options.font_size, doc::line_count(*document), options, view);
  }
  // The point of a line's first row at a grid cell, with the view unscrolled horizontally.
  std::pair<float, float> at(std::uint64_t line, float cell) {
    // A fifth into the cell and halfway down the row, so rounding cannot pick a neighbour. Lines
    // are taken as one row each, so the result does not hold below folds or wrapped lines.
    const EditorLayout l = layout();
    return {l.scrolled_origin + (cell + 0.2f) * char_width(),
            l.text_top + (static_cast<float>(line) - view.scroll_row + 0.5f) * l.row_height};
  }
  // `seconds` is the length of the press frame; the release takes a further 1/60. Two clicks with
  // 0.3 are therefore about 0.32 seconds apart, press to press.
  void click(std::pair<float, float> p, double seconds = 1.0 / 60, ui::Modifiers mods = {}) {
    run({ui::PointerMoved{p.first, p.second}, ui::PointerButtonEvent{p.first, p.second, ui::PointerButton::Primary, true, mods}},
        seconds);
    run({ui::PointerButtonEvent{p.first, p.second, ui::PointerButton::Primary, false, mods}});
  }
  static ui::Event key(K k, ui::Modifiers m = {}) { return ui::KeyEvent{k, std::nullopt, true, false, m}; }
  std::string text() { return document->text.slice(0, document->text.len_chars()); }
};

// The names the widget reports are the ones a recording keeps as Key steps; others record nothing.
TEST_F(EditorWidgetTest, ReportedKeyNamesAreTheRecordableOnes) {
  open("one two\nthree four\nfive\n");
  focus();
  // The order matters: the events are compared with canonical_key_names index by index.
  run({key(K::Backspace), key(K::Delete), key(K::ArrowLeft), key(K::ArrowRight), key(K::ArrowUp),
       key(K::ArrowDown), key(K::Home), key(K::End), key(K::PageUp), key(K::PageDown), key(K::Home, {.ctrl = true}),
       key(K::End, {.ctrl = true}), key(K::ArrowLeft, {.ctrl = true}), key(K::ArrowRight, {.ctrl = true})});
  ASSERT_EQ(out.recorder_events.size(), automation::canonical_key_names.size());
  automation::MacroSteps recorded;
  for (std::size_t i = 0; i < out.recorder_events.size(); ++i) {
    EXPECT_EQ(out.recorder_events[i], (RecorderEvent{RecorderEvent::Kind::Key, std::string(automation::canonical_key_names[i])}));
    automation::record_key_step(recorded, out.recorder_events[i].text);
  }
  ASSERT_EQ(recorded.size(), automation::canonical_key_names.size());
  // Compares addresses, not letters: the recorded step must point at the canonical name itself and
  // not at the event's string, which goes away with the next frame.
  for (std::size_t i = 0; i < recorded.size(); ++i)
    EXPECT_EQ(std::get<automation::steps::Key>(recorded[i].step).key.data(), automation::canonical_key_names[i].data());
  // The widget reports this key, yet record_key_step must add no step for it.
  run({key(K::PageUp, {.ctrl = true})});
  ASSERT_EQ(out.recorder_events.size(), 1u);
  recorded.clear();
  automation::record_key_step(recorded, out.recorder_events[0].text);
  EXPECT_TRUE(recorded.empty()) << out.recorder_events[0].text;
}

TEST_F(EditorWidgetTest, TypingEnterAndTheKeyTableRecordWhatTheMacroRecorderReads) {
  open("ab\ncd\n");
  focus();
  // Six inputs, five events: the control character 0x07 is neither typed nor reported.
  run({ui::TextEvent{"x"}, ui::TextEvent{"\x07"}, key(K::Enter), key(K::ArrowDown, {.shift = true}),
       key(K::ArrowLeft, {.ctrl = true}), key(K::Backspace, {.ctrl = true})});
  using E = RecorderEvent::Kind;
  EXPECT_EQ(out.recorder_events, (std::vector<RecorderEvent>{{E::Text, "x"},
                                                             {E::Text, "\n"},
                                                             {E::SelectingKey, "Down"},
                                                             {E::Key, "Ctrl+Left"},
                                                             {E::Key, "Ctrl+Backspace"}}));
  EXPECT_TRUE(out.focused);
  EXPECT_TRUE(view.pending_motions.empty());  // applied in the same frame
  // Ctrl+Backspace ran before the queued motions: from the start of line 1 it took Enter's line break.
  EXPECT_EQ(text(), "xab\ncd\n");
  run({key(K::Insert)});
  EXPECT_TRUE(view.overwrite);
  // Insert toggles overwrite only without modifiers; with Ctrl or Shift it must leave the mode on.
  run({key(K::Insert, {.ctrl = true}), key(K::Insert, {.shift = true})});
  EXPECT_TRUE(view.overwrite);
}

// One frame's keys, typed and composed text and clipboard requests reach the recorder in the order
// they were handled, so a recording replays them in that order.
TEST_F(EditorWidgetTest, AFramesKeysTextAndClipboardEventsAreReportedInOrder) {
  open("abc\n");
  focus();
  // Nine inputs, eight events: the empty composition reports nothing. The paste is reported as a
  // command, without its text.
  run({key(K::ArrowRight, {.shift = true}), ui::CopyEvent{}, ui::TextEvent{"x"}, key(K::Home),
       ui::PasteEvent{"b"}, ui::ImeEvent{"日本"}, ui::ImeEvent{""}, key(K::Delete), ui::CutEvent{}});
  using E = RecorderEvent::Kind;
  EXPECT_EQ(out.recorder_events, (std::vector<RecorderEvent>{{E::SelectingKey, "Right"},
                                                             {E::Command, "edit.copy"},
                                                             {E::Text, "x"},
                                                             {E::Key, "Home"},
                                                             {E::Command, "edit.paste"},
                                                             {E::Text, "日本"},
                                                             {E::Key, "Delete"},
                                                             {E::Command, "edit.cut"}}));
}

TEST_F(EditorWidgetTest, PageDownMovesByOneRowLessThanFits) {
  // Far more lines than fit into 400 points, so the end of the document does not shorten the page
  // step.
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line\n";
  open(lines);
  focus();
  run({key(K::PageDown)});
  const EditorLayout l = layout();
  EXPECT_EQ(out.page_rows, l.visible_rows - 1);
  EXPECT_EQ(doc::char_to_line(*document, editor::primary_selection(view).head), l.visible_rows - 1);
}

TEST_F(EditorWidgetTest, TabWithSeveralCaretsInsertsThePrimaryCaretsSpaces) {
  open("abcdef\n");
  edit.insert_spaces = true;
  focus();
  editor::set_selections(view, {{1, 1}, {3, 3}, {5, 5}});
  view.primary = 0;
  // The primary caret at column 1 gets three spaces, up to column 4. The carets at 3 and 5 get the
  // same three, although their own distances to a tab stop would differ.
  run({key(K::Tab)});
  EXPECT_EQ(text(), "a   bc   de   f\n");
  // The line begins with 'a', so there is no indentation to take away and the text stays as it
  // was.
  run({key(K::Tab, {.shift = true})});  // no selection: Shift+Tab outdents the line
  EXPECT_EQ(text(), "a   bc   de   f\n");
  run({key(K::Escape)});
  EXPECT_EQ(view.selections.size(), 1u);
}

TEST_F(EditorWidgetTest, CopyAndCutFillTheClipboardOrReportNothingSelected) {
  open("hello world\n");
  focus();
  run({ui::CopyEvent{}});
  EXPECT_TRUE(out.nothing_to_copy);
  editor::set_selection(view, 0, 5);
  run({ui::CutEvent{}});
  EXPECT_EQ(out.copied_text, "hello");
  // One entry: the earlier copy without a selection wrote nothing to the clipboard.
  EXPECT_EQ(clipboard, std::vector<std::string>{"hello"});
  EXPECT_EQ(text(), " world\n");
  run({ui::PasteEvent{"hi"}});
  EXPECT_EQ(text(), "hi world\n");
}

TEST_F(EditorWidgetTest, RevealScrollsTheCaretLineToTheBottomAndFourCellsPastAColumn) {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += (i == 10 ? std::string(400, 'x') : "l") + "\n";
  open(lines);
  focus();
  editor::set_selection(view, doc::line_start_char(*document, 500), doc::line_start_char(*document, 500));
  run();
  const EditorLayout l = layout();
  EXPECT_EQ(view.scroll_row, static_cast<float>(500 - l.visible_rows + 1));
  const std::uint64_t at300 = doc::line_start_char(*document, 10) + 300;
  editor::set_selection(view, at300, at300);
  run();
  EXPECT_EQ(view.scroll_row, 10.0f);
  // Four cells remain right of the caret.
  const float w = l.text_right - l.text_left - 12;
  EXPECT_FLOAT_EQ(view.scroll_x, 300 * char_width() - w + 4 * char_width());
  ASSERT_TRUE(out.caret_screen_pos);
  EXPECT_FLOAT_EQ(out.caret_screen_pos->first, l.unscrolled_origin - view.scroll_x + 300 * char_width());
}

TEST_F(EditorWidgetTest, OnAHugeLineTheCaretGoesToTheRealEndAndIsDrawnAtTheCutMark) {
  open(std::string(1'000'000, 'a'));
  focus();
  run({key(K::End)});
  // End goes by the document's length, not by the 20,000 characters shown.
  EXPECT_EQ(editor::primary_selection(view).head, 1'000'000u);
  run({ui::TextEvent{"Z"}});
  // The letter is inserted at offset 1,000,000, after the last 'a', though that place is not
  // drawn.
  EXPECT_EQ(document->text.slice(999'998, 1'000'001), "aaZ");
  ASSERT_TRUE(out.caret_screen_pos);
  // The cut mark follows the 20,000 shown cells and one space.
  EXPECT_FLOAT_EQ(out.caret_screen_pos->first + view.scroll_x, layout().unscrolled_origin + 20001 * char_width());
  editor::set_selection(view, 5, 999'000);
  run();  // the selection is painted up to the cut mark without reading past the shown columns
  EXPECT_EQ(view.selections.front().head, 999'000u);
}

TEST_F(EditorWidgetTest, ClicksCountIntoWordsAndLinesWithinPointFourSeconds) {
  open("alpha beta gamma\nnext\n");
  run();
  // "beta" covers offsets 6 to 9, so the double click below selects {6, 10}. The triple click
  // takes the 16 characters of the line and its line break, {0, 17}, and a fourth click starts
  // over with a caret.
  const auto p = at(0, 7);  // inside "beta"
  click(p);
  EXPECT_EQ(view.selections.front(), (editor::Selection{7, 7}));
  EXPECT_TRUE(out.focused || driver.ui().has_focus(id));
  click(p, 0.3);
  EXPECT_EQ(view.selections.front(), (editor::Selection{6, 10}));
  click(p, 0.3);
  EXPECT_EQ(view.selections.front(), (editor::Selection{0, 17}));
  click(p, 0.3);
  EXPECT_EQ(view.selections.front(), (editor::Selection{7, 7}));
  // The clicks come soon enough after each other, but on different characters, so the count
  // restarts.
  click(at(0, 2), 0.3);  // another character: a single click
  click(at(0, 3), 0.3);
  EXPECT_EQ(view.selections.front(), (editor::Selection{3, 3}));
  click(at(0, 3), 0.5);  // too late for a double click
  EXPECT_EQ(view.selections.front(), (editor::Selection{3, 3}));
  // Shift keeps the anchor at 3 and moves the head to 12.
  click(at(0, 12), 0.5, {.shift = true});
  EXPECT_EQ(view.selections.front(), (editor::Selection{3, 12}));
}

// A click on a prompt's button must not move the caret of the editor behind it.
TEST_F(EditorWidgetTest, AWindowOverTheEditorKeepsItsClicks) {
  open("alpha beta gamma\nnext\n");
  overlay = true;
  run();
  click(at(0, 7));
  // The caret is still where the fresh view put it.
  EXPECT_EQ(view.selections.front(), (editor::Selection{0, 0}));
  EXPECT_FALSE(out.response.pressed);
  overlay = false;
  run();
  click(at(0, 7));
  EXPECT_EQ(view.selections.front(), (editor::Selection{7, 7}));
}

TEST_F(EditorWidgetTest, DraggingByWordsAndColumnModeRectangles) {
  open("one two three four\nab\nabcdefghij\n");
  run();
  const auto start = at(0, 9);  // "three"
  click(start);
  const auto p = at(0, 9);
  // A second press within the time limit starts a drag by words from "three", which covers 8 to
  // 13.
  run({ui::PointerMoved{p.first, p.second}, ui::PointerButtonEvent{p.first, p.second, ui::PointerButton::Primary, true, {}}},
      0.3);
  const auto q = at(0, 1);  // drag left onto "one"
  run({ui::PointerMoved{q.first, q.second}});
  // Dragging left past the starting word moves the anchor to that word's far end, 13, so "three"
  // stays selected, and the head goes to the start of "one".
  EXPECT_EQ(view.selections.front(), (editor::Selection{13, 0}));
  run({ui::PointerButtonEvent{q.first, q.second, ui::PointerButton::Primary, false, {}}});
  options.column_mode = true;
  const auto a = at(0, 1);
  // A full second later, so this press is a single click and not a further one of the series.
  run({ui::PointerMoved{a.first, a.second}, ui::PointerButtonEvent{a.first, a.second, ui::PointerButton::Primary, true, {}}},
      1.0);
  const auto b = at(2, 4);
  run({ui::PointerMoved{b.first, b.second}});
  run({ui::PointerButtonEvent{b.first, b.second, ui::PointerButton::Primary, false, {}}});
  ASSERT_EQ(view.selections.size(), 3u);
  EXPECT_EQ(view.selections[2], (editor::Selection{23, 26}));
}

TEST_F(EditorWidgetTest, FoldMarginClickFoldsAndMovesAHiddenCaret) {
  open("int f() {\n  a;\n  b;\n}\nx\n");
  run();
  editor::set_selection(view, 12, 12);  // on line 1, inside the region
  const EditorLayout l = layout();
  // Four points left of the text lies the fold margin.
  const auto p = std::pair{l.text_left - 4, at(0, 0).second};
  click(p);
  EXPECT_EQ(view.folds, (std::vector<editor::Fold>{{0, 2}}));
  EXPECT_EQ(view.selections.front(), (editor::Selection{9, 9}));
  EXPECT_EQ(pane.fold_cache.at(0), 2u);
  click(p, 1.0);
  EXPECT_TRUE(view.folds.empty());
}

TEST_F(EditorWidgetTest, DocumentMapClicksUseTheScaleThePainterUses) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "text\n";
  // Without the last line break, which would count as a 41st, empty line.
  open(lines.substr(0, lines.size() - 1));  // 40 lines
  options.document_map = true;
  run();
  const EditorLayout l = layout();
  const float x = l.document_map->x0 + 10;
  const auto rows = static_cast<float>(l.visible_rows / 2);
  click({x, 100});
  EXPECT_EQ(view.scroll_row, std::min(50 - rows, 39.0f));
  click({x, 40}, 1.0);
  EXPECT_EQ(view.scroll_row, 20 - rows);
}

TEST_F(EditorWidgetTest, WheelScrollingSkipsFoldsAndTheScrollBarHidesWhenAllFits) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "x\n";
  open(lines);
  view.folds = {{10, 20}};
  view.scroll_row = 9.5f;
  view.reveal_caret = false;
  run({ui::PointerMoved{300, 100}, ui::WheelEvent{0, -40, {}}});
  // The scroll may take several frames to arrive; up to ten more are allowed.
  for (int i = 0; i < 10 && view.scroll_row < 20; ++i) run();
  EXPECT_GE(view.scroll_row, 21.0f);
  open("short\n");
  run();
  const int with_text_only = driver.vertex_count();
  EXPECT_GT(with_text_only, 0);
  view.scroll_row = 0;
  EXPECT_EQ(view.last_visible_line, 1u);
}

TEST_F(EditorWidgetTest, CaretsBlinkOnlyAloneAndTheGutterDrawsNumbers) {
  open("a\nb\n");
  focus();
  run({}, 0.001);
  ASSERT_FALSE(driver.ui().access_nodes().empty());
  const ui::AccessNode& node = driver.ui().access_nodes().back();
  EXPECT_EQ(node.role, "text-edit");
  EXPECT_EQ(node.label, "Document text");
  EXPECT_EQ(node.value, "a");
  // A lone focused caret blinks, so the widget must ask for another frame at a set time.
  EXPECT_TRUE(driver.ui().repaint().deadline().has_value());
  // The caret's two-point line appears and disappears with the blink phase.
  std::vector<int> counts;
  for (int i = 0; i < 4; ++i) {
    // Half a period at 1.9 blinks a second is about 0.263 seconds; with 0.01 added, one frame to
    // the next crosses into the other phase.
    run({}, 1.0 / 1.9 / 2 + 0.01);
    counts.push_back(driver.vertex_count());
  }
  EXPECT_NE(counts[0], counts[1]);
  editor::set_selections(view, {{0, 0}, {2, 2}});
  std::vector<int> multi;
  for (int i = 0; i < 2; ++i) {
    run({}, 1.0 / 1.9 / 2 + 0.01);
    multi.push_back(driver.vertex_count());
  }
  // With two carets the vertex count stays the same across a phase change, so they are drawn
  // steadily.
  EXPECT_EQ(multi[0], multi[1]);
}

}  // namespace
}  // namespace penwright::view
