// Editor metrics: gutter, row height, text area, strips, page step, and the document map's scale.
#include <gtest/gtest.h>

#include <cmath>

#include "view/editor_layout.hpp"

namespace penwright::view {
namespace {

// Feeds fixed rectangles, glyph sizes and options to the pure layout functions and compares the
// numbers, with no window or font involved. The cases vary one setting at a time on a shared
// ViewOptions, so later expectations depend on what earlier lines left set. The last test checks
// the document map's points per line for short and very long documents.
TEST(EditorMetrics, GutterRowHeightAndPageStep) {
  ViewOptions o;
  const editor::EditorView view = editor::new_editor_view(1);
  struct Case {
    std::uint64_t lines;
    bool numbers, folding;
    float gutter;
  };
  for (const Case& c : {Case{99, true, true, 3 * 8 + 18 + 12}, Case{1000, true, true, 4 * 8 + 18 + 12},
                        Case{5, false, true, 24}, Case{5, false, false, 12}}) {
    o.line_numbers = c.numbers;
    o.folding = c.folding;
    EXPECT_EQ(editor_metrics({0, 0, 800, 600}, 8, 14, c.lines, o, view).gutter_width, c.gutter) << c.lines;
  }
  o.font_size = 10;
  EXPECT_EQ(editor_metrics({0, 0, 800, 600}, 8, 14, 1, o, view).row_height, 14);
  o.font_size = 20;
  EXPECT_EQ(editor_metrics({0, 0, 800, 600}, 8, 22, 1, o, view).row_height, 24);
  o.font_size = 14;  // row height 17
  EXPECT_EQ(editor_metrics({0, 0, 800, 30 * 17 + 5}, 8, 14, 1, o, view).page_rows, 29u);
  EXPECT_EQ(editor_metrics({0, 0, 800, 10}, 8, 14, 1, o, view).page_rows, 1u);
}

TEST(EditorMetrics, TextAreaStripsAndOrigins) {
  ViewOptions o;
  o.ruler = true;
  o.document_map = true;
  o.column_guide = 10;
  o.pin_columns = true;
  editor::EditorView view = editor::new_editor_view(1);
  view.scroll_x = 30;
  const EditorLayout l = editor_metrics({10.01f, 0, 810, 600}, 8, 14, 50, o, view);
  // 10.01 times 32 is 320.32, which rounds to 320, that is 10.0.
  EXPECT_EQ(l.rect.x0, 10.0f);  // snapped to 1/32 point
  EXPECT_EQ(l.text_top, 17);
  EXPECT_EQ(l.text_right, 810 - 10 - 72);
  EXPECT_EQ(l.scrollbar, (brisa::ui::Rect{800, 0, 810, 600}));
  EXPECT_EQ(l.document_map, (brisa::ui::Rect{728, 0, 800, 600}));
  EXPECT_EQ(l.unscrolled_origin, l.text_left + 6);
  EXPECT_EQ(l.scrolled_origin, l.text_left + 6 - 30);
  ASSERT_TRUE(l.pin_x);
  // Column 10 at 8 points a cell is 80 points from the unscrolled origin; scroll_x must not move
  // the pin. Left of it the text stays put, right of it the text scrolls.
  EXPECT_EQ(*l.pin_x, l.text_left + 6 + 80);
  EXPECT_EQ(l.origin_at(*l.pin_x - 1), l.unscrolled_origin);
  EXPECT_EQ(l.origin_at(*l.pin_x + 1), l.scrolled_origin);
  o.word_wrap = true;
  EXPECT_FALSE(editor_metrics({0, 0, 800, 600}, 8, 14, 50, o, view).pin_x);
}

TEST(DocumentMapScale, CappedAtTwoAndNeverFloored) {
  EXPECT_EQ(document_map_scale(400, 10), 2.0f);
  EXPECT_EQ(document_map_scale(400, 40), 2.0f);
  // A million lines in 600 points: the bottom point row still reaches the end of the document.
  const float s = document_map_scale(600, 1'000'000);
  EXPECT_GE(std::floor(599.5f / s), 998'000.0f);
}

}  // namespace
}  // namespace penwright::view
