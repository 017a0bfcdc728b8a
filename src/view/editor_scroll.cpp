// Wheel scrolling, queued caret motions (over wrapped rows when wrapping), and the caret reveal.
#include <algorithm>
#include <cmath>

#include "doc/columns.hpp"
#include "editor/motion.hpp"
#include "view/editor_frame.hpp"

namespace penwright::view {

namespace ui = brisa::ui;
using editor::Motion;

void scroll_editor(EditorFrame& f) {
  const auto pointer = f.ui.pointer();
  if (pointer && f.layout.rect.contains(pointer->first, pointer->second)) {
    const auto [dx, dy] = f.ui.smooth_scroll_delta();
    if (dy != 0) {
      f.view.scroll_row -= dy / f.layout.row_height;
      const auto line = static_cast<std::uint64_t>(std::max(f.view.scroll_row, 0.0f));
      if (const editor::Fold* fold = editor::fold_hiding(f.view, line))
        f.view.scroll_row = static_cast<float>(dy < 0 ? fold->end + 1 : fold->start);
    }
    if (dx != 0 && !f.options.word_wrap) f.view.scroll_x = std::max(0.0f, f.view.scroll_x - dx);
  }
  if (f.options.word_wrap) f.view.scroll_x = 0;
  // Runs even without wheel input, so a scroll position left past the end by a shortened document
  // is pulled back. It also has to follow the fold jump, since fold->end + 1 can lie beyond the
  // last line.
  f.view.scroll_row = std::clamp(f.view.scroll_row, 0.0f, static_cast<float>(f.last_line()));
}

namespace {

// The wrapped row of a laid-out line that holds the caret before `offset`.
std::size_t wrapped_row(const LineLayout& row, std::uint64_t offset) {
  return ui::row_of_char(*row.galley, row.display.display_index_of(offset));
}

// The caret's x from the row's left edge.
float caret_x(const EditorFrame& f, const LineLayout& row, std::uint64_t offset) {
  return row.caret_rect_of(offset, f.layout.char_width).x0;
}

// Hit-tests at the row's vertical middle so that x picks a character of this row and not of a
// neighbour. The result is relative to the line's start; callers add line_start_char.
std::uint64_t offset_at(const LineLayout& row, std::size_t galley_row, float x) {
  const ui::GalleyRow& r = row.galley->rows[galley_row];
  return row.display.offset_of_display_index(ui::char_at_point(*row.galley, x, r.y + r.height / 2));
}

// One selection's new head for a wrapped LineUp or LineDown.
std::uint64_t vertical_target(EditorFrame& f, const LineLayout& row, std::uint64_t head, float x, bool down) {
  const doc::Document& d = f.document;
  const std::uint64_t start = doc::line_start_char(d, row.line);
  const std::size_t r = wrapped_row(row, head - start);
  const std::size_t last = row.galley->rows.size() - 1;
  // While the line still has a wrapped row in that direction, the caret stays in the same logical
  // line.
  if (down ? r < last : r > 0) return start + offset_at(row, down ? r + 1 : r - 1, x);
  std::optional<std::uint64_t> line;
  if (down) {
    line = editor::next_visible_line(f.view, row.line, doc::line_count(d));
  } else if (row.line > 0) {
    // A hidden line is replaced by the start of its fold, repeatedly, because that start may
    // itself lie inside an outer fold.
    std::uint64_t l = row.line - 1;
    while (const editor::Fold* fold = editor::fold_hiding(f.view, l)) l = fold->start;
    line = l;
  }
  // With no line left to go to, down ends at the document's end and up at offset 0.
  if (!line) return down ? doc::char_count(d) : 0;
  if (const LineLayout* other = row_of_line(f.layout, *line))
    return doc::line_start_char(d, *line) + offset_at(*other, down ? 0 : other->galley->rows.size() - 1, x);
  // The target line has no layout to hit-test, so x becomes a column counted from the start of the
  // logical line: x 83 with a character width of 8 gives column 10.
  const auto column = static_cast<std::uint64_t>(std::max(0.0f, std::floor(x / f.layout.char_width)));
  return doc::char_at_display_column(d, *line, column, f.edit.tab_width);
}

// LineUp, LineDown, LineStart and LineEnd over visual rows; false when some caret's line is not laid
// out (the caller then moves by logical lines).
bool move_over_rows(EditorFrame& f, const editor::PendingMotion& m) {
  const doc::Document& d = f.document;
  // Checked for each selection before anything changes, so a false return leaves the view
  // untouched and the loop below can dereference row_of_line.
  for (const editor::Selection& s : f.view.selections)
    if (!row_of_line(f.layout, doc::char_to_line(d, s.head))) return false;
  std::vector<editor::Selection> next = f.view.selections;
  const bool vertical = m.motion == Motion::LineUp || m.motion == Motion::LineDown;
  const std::size_t primary = editor::primary_index(f.view);
  std::optional<float> primary_goal;
  for (std::size_t i = 0; i < next.size(); ++i) {
    editor::Selection& s = next[i];
    const std::uint64_t line = doc::char_to_line(d, s.head);
    const LineLayout& row = *row_of_line(f.layout, line);
    const std::uint64_t start = doc::line_start_char(d, line);
    std::uint64_t target;
    if (vertical) {
      float x = caret_x(f, row, s.head - start);
      if (i == primary) {
        // The remembered x keeps the primary caret's column across short rows: starting at x 200,
        // passing a row that ends at 50, it returns to 200 on the next long row. Other carets use
        // their current x.
        if (f.pane.wrap_goal_x) x = *f.pane.wrap_goal_x;
        primary_goal = x;
      }
      target = vertical_target(f, row, s.head, x, m.motion == Motion::LineDown);
    } else {
      const std::size_t r = wrapped_row(row, s.head - start);
      const ui::GalleyRow& gr = row.galley->rows[r];
      const bool last_row = r + 1 == row.galley->rows.size();
      const std::uint64_t row_start = start + row.display.offset_of_display_index(gr.first_char);
      // A row that wraps ends one character before end_char's offset, short of the wrap boundary;
      // the last row ends at the logical line's end.
      const std::uint64_t row_end = last_row ? doc::line_end_char(d, line)
                                             : start + row.display.offset_of_display_index(gr.end_char) - 1;
      target = m.motion == Motion::LineStart ? row_start : row_end;
      if (target == s.head) {
        // Already at the row's edge: smart Home or End on the logical line, for this selection alone.
        editor::EditorView one = f.view;
        // A copy of the view narrowed to one selection lets move_carets run without touching the
        // other carets. Its result already carries the anchor, hence the continue.
        one.selections = {s};
        one.primary = 0;
        editor::move_carets(d, one, m.motion, m.count, m.extend, f.edit);
        s = one.selections.front();
        continue;
      }
    }
    s.head = target;
    if (!m.extend) s.anchor = target;
  }
  editor::set_selections(f.view, next);
  if (vertical) f.pane.wrap_goal_x = primary_goal;
  else f.pane.wrap_goal_x.reset();
  return true;
}

}  // namespace

// Runs the queued motions in order, each starting from the selections the previous one left.
// Returns whether there were any, which tells the caller to lay out again.
bool apply_pending_motions(EditorFrame& f) {
  std::vector<editor::PendingMotion> motions;
  // The swap empties the queue first, so each motion runs once.
  motions.swap(f.view.pending_motions);
  for (const editor::PendingMotion& m : motions) {
    const bool row_motion = m.motion == Motion::LineUp || m.motion == Motion::LineDown ||
                            m.motion == Motion::LineStart || m.motion == Motion::LineEnd;
    if (f.options.word_wrap && row_motion && move_over_rows(f, m)) continue;
    // A motion by logical lines makes the remembered wrapped-row x obsolete.
    f.pane.wrap_goal_x.reset();
    editor::move_carets(f.document, f.view, m.motion, m.count, m.extend, f.edit);
  }
  return !motions.empty();
}

// Scrolls by the least needed to show the primary caret, first vertically, then horizontally when
// lines don't wrap. It does nothing unless the view's reveal_caret flag is set, and clears the
// flag at the end.
void reveal_caret(EditorFrame& f) {
  if (!f.view.reveal_caret) return;
  EditorLayout& l = f.layout;
  const std::uint64_t head = editor::primary_selection(f.view).head;
  const std::uint64_t line = doc::char_to_line(f.document, head);
  const std::uint64_t offset = head - doc::line_start_char(f.document, line);
  const LineLayout* row = row_of_line(l, line);
  bool inside = false;
  if (row) {
    const ui::Rect r = row->caret_rect_of(offset, l.char_width);
    // Half a pixel of slack keeps rounding from triggering a scroll: with text_top at 100, a caret
    // top at 99.6 still counts as inside.
    inside = row->top + r.y0 >= l.text_top - 0.5f && row->top + r.y1 <= l.text_bottom + 0.5f;
  }
  if (!inside) {
    if (l.rows.empty() || line <= l.rows.front().line) {
      f.view.scroll_row = static_cast<float>(line);
    } else {
      // Make the line the last one fully visible: stack lines above it while they fit.
      const float height = l.text_bottom - l.text_top;
      float sum = line_display_text(f.rows, l, line).pitch(l.row_height);
      std::uint64_t top = line;
      while (top > 0) {
        std::uint64_t above = top - 1;
        while (const editor::Fold* fold = editor::fold_hiding(f.view, above)) above = fold->start;
        const float pitch = line_display_text(f.rows, l, above).pitch(l.row_height);
        if (sum + pitch > height) break;
        sum += pitch;
        top = above;
      }
      f.view.scroll_row = static_cast<float>(top);
    }
    // The new scroll_row changes which lines are laid out, so the row must be looked up again
    // afterwards.
    f.relayout();
    row = row_of_line(l, line);
  }
  if (!f.options.word_wrap && row) {
    const float x = row->caret_rect_of(offset, l.char_width).x0;
    const float w = l.text_right - l.text_left - 12;
    // Both directions leave about four characters of margin. With w 400, character width 8 and x
    // 500, scroll_x becomes 500 - 400 + 32 = 132, placing the caret at 368.
    if (x - f.view.scroll_x < 0) f.view.scroll_x = std::max(0.0f, x - 4 * l.char_width);
    else if (x - f.view.scroll_x > w - l.char_width) f.view.scroll_x = x - w + 4 * l.char_width;
    // No relayout follows a horizontal scroll here, so the origin is updated by hand.
    l.scrolled_origin = l.unscrolled_origin - f.view.scroll_x;
  }
  f.view.reveal_caret = false;
}

}  // namespace penwright::view
