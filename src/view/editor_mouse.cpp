// The editor widget's pointer: document map and scroll bar, fold margin, clicks counted into words
// and lines, drags by characters, words and columns, automatic scrolling, and the secondary click.
#include <algorithm>
#include <cmath>

#include "editor/motion.hpp"
#include "lang/fold.hpp"
#include "view/editor_frame.hpp"

namespace penwright::view {

namespace ui = brisa::ui;

// The stored value is itself optional, so a line without a fold is remembered too and is not
// scanned again. The gutter painter and the fold click share these entries. They are keyed by line
// number alone, so they hold only while the text stays the same.
std::optional<std::uint64_t> cached_fold_end(EditorFrame& f, std::uint64_t line) {
  const auto it = f.pane.fold_cache.find(line);
  if (it != f.pane.fold_cache.end()) return it->second;
  const auto end = lang::find_fold_range(f.rows.language, lang::document_line_source(f.document), line,
                                         doc::line_count(f.document), f.edit.tab_width, lang::gutter_fold_scan_limit);
  f.pane.fold_cache.emplace(line, end);
  return end;
}

namespace {

// Left and top edges belong to the area, right and bottom do not, so a point on the scroll bar's
// or the map's left edge is not text.
bool in_text_area(const EditorLayout& l, float x, float y) {
  return x >= l.text_left && x < l.text_right && y >= l.text_top && y < l.text_bottom;
}

// An existing fold that starts on the line is toggled with its own stored end; otherwise the
// fold's end is looked up, and a line without one is left alone.
void fold_margin_click(EditorFrame& f, float y) {
  const LineLayout* row = row_at_y(f.layout, y);
  if (!row) return;
  const std::uint64_t line = row->line;
  for (const editor::Fold& fold : f.view.folds) {
    if (fold.start == line) {
      // The call may change the list being walked, so the function returns at once.
      editor::toggle_fold(f.view, line, fold.end);
      return;
    }
  }
  const auto end = cached_fold_end(f, line);
  if (!end) return;
  editor::toggle_fold(f.view, line, *end);
  // Folding can hide a caret. One hidden head is enough to replace the selections with a caret at
  // the end of the fold's first line, and the loop then stops because the list has changed.
  for (const editor::Selection& s : f.view.selections) {
    if (editor::is_line_hidden(f.view, doc::char_to_line(f.document, s.head))) {
      const std::uint64_t at = doc::line_end_char(f.document, line);
      editor::set_selection(f.view, at, at);
      break;
    }
  }
}

// Grid cell under x, converted to the document's display column of the line under y.
std::uint64_t column_at(EditorFrame& f, float x, float y) {
  const LineLayout* row = row_at_y(f.layout, y);
  const std::uint32_t cell = cell_at_x(f.layout, x);
  // Without rows there is no line to convert against, so the grid cell itself is the answer.
  if (!row) return cell;
  return document_column_at_cell(row->display, f.document, row->line, cell, f.edit.tab_width);
}

void press(EditorFrame& f, std::uint64_t p, float x, float y) {
  editor::EditorPaneState& pane = f.pane;
  editor::EditorView& view = f.view;
  const double now = f.ui.input().time;
  std::uint8_t count = 1;
  // Repeated presses count when they hit the same document position within 0.4 seconds, so small
  // pointer movement inside a character does not matter. The count runs 1, 2, 3 and then 1 again,
  // as 3 % 3 + 1 is 1.
  if (pane.last_press && pane.last_press->position == p && now - pane.last_press->time < 0.4)
    count = static_cast<std::uint8_t>(pane.last_press->click_count % 3 + 1);
  pane.last_press = editor::PressRecord{now, p, count};
  f.document.group_closed = true;
  pane.column_drag = false;
  pane.wrap_goal_x.reset();
  // Modifiers held now are joined with those recorded on the press itself, so a Shift or Alt
  // released before this frame is handled still applies.
  ui::Modifiers mods = f.ui.input().modifiers;
  for (const ui::Event& e : f.ui.input().raw) {
    const auto* b = std::get_if<ui::PointerButtonEvent>(&e);
    if (b && b->pressed && b->button == ui::PointerButton::Primary) {
      mods.shift |= b->modifiers.shift;
      mods.alt |= b->modifiers.alt;
    }
  }
  view.goal_column.reset();
  if (count == 2) {
    // The whole word is kept as the anchor, which lets a following drag extend by words without
    // losing the first one.
    const editor::CharRange w = editor::word_bounds_at(f.document, p, f.edit);
    editor::set_selection(view, w.start, w.end);
    pane.drag_anchor = w;
    pane.drag_by_words = true;
  } else if (count == 3) {
    // The caret goes down first because the line selection works from the view's selections. The
    // resulting range is read back as the drag anchor.
    editor::set_selection(view, p, p);
    editor::select_whole_lines(f.document, view);
    const editor::Selection s = editor::primary_selection(view);
    pane.drag_anchor = editor::CharRange{s.anchor, s.head};
    pane.drag_by_words = false;
  } else if (mods.alt && f.options.word_wrap) {
    std::vector<editor::Selection> list = view.selections;
    list.push_back({p, p});
    editor::set_selections(view, list);
    // The new caret need not stay last in the view's list, so it is searched for. If it is not
    // found as it was added, the primary index is left as it is. Clearing the anchor then makes a
    // drag from here do nothing.
    const auto it = std::find(view.selections.begin(), view.selections.end(), editor::Selection{p, p});
    if (it != view.selections.end()) view.primary = static_cast<std::size_t>(it - view.selections.begin());
    pane.drag_anchor.reset();
  } else if ((mods.alt || f.options.column_mode) && !f.options.word_wrap) {
    const std::uint64_t line = line_at_y(f.layout, y);
    const std::uint64_t column = column_at(f, x, y);
    // The rectangle starts with both corners at the same cell; this corner stays fixed while drag
    // moves the other.
    view.column_anchor = editor::ColumnAnchor{line, column};
    pane.column_drag = true;
    pane.drag_anchor.reset();
    editor::select_rectangle(f.document, view, line, column, line, column, f.edit.tab_width);
  } else {
    // Shift keeps the primary selection's anchor: with the anchor at 10, a click at 25 selects 10
    // to 25. It must be read before the selection is set.
    const std::uint64_t a = mods.shift ? editor::primary_selection(view).anchor : p;
    pane.drag_anchor = editor::CharRange{a, a};
    pane.drag_by_words = false;
    view.column_anchor.reset();
    editor::set_selection(view, a, p);
  }
}

void drag(EditorFrame& f, std::uint64_t p, float x, float y) {
  editor::EditorPaneState& pane = f.pane;
  editor::EditorView& view = f.view;
  if (pane.column_drag && view.column_anchor) {
    // The corner is copied and written back after the call, so it stays fixed whatever
    // select_rectangle does to the view.
    const editor::ColumnAnchor a = *view.column_anchor;
    editor::select_rectangle(f.document, view, a.line, a.column, line_at_y(f.layout, y), column_at(f, x, y),
                             f.edit.tab_width);
    view.column_anchor = a;
    return;
  }
  // There is no anchor after an Alt click that added a caret, or when the drag did not begin with
  // a press in the text.
  if (!pane.drag_anchor) return;
  const std::uint64_t lo = std::min(pane.drag_anchor->start, pane.drag_anchor->end);
  const std::uint64_t hi = std::max(pane.drag_anchor->start, pane.drag_anchor->end);
  editor::Selection s;
  // The anchor range stays selected in both directions. With the word 10 to 15 as anchor, dragging
  // back into a word 3 to 6 selects from 15 to 3, and dragging on into a word 20 to 24 selects
  // from 10 to 24.
  if (pane.drag_by_words) {
    const editor::CharRange w = editor::word_bounds_at(f.document, p, f.edit);
    s = p < lo ? editor::Selection{hi, w.start} : editor::Selection{lo, w.end};
  } else {
    s = p < lo ? editor::Selection{hi, p} : editor::Selection{lo, p};
  }
  // The list is replaced as a whole, so other carets are dropped.
  view.selections = {s};
  view.primary = 0;
}

// Moves by one visible line per call and leaves the scroll position on a whole line. The pointer
// must be above or below the text; in between nothing changes.
void auto_scroll(EditorFrame& f, float y) {
  editor::EditorView& view = f.view;
  const auto top = static_cast<std::uint64_t>(std::floor(view.scroll_row));
  if (y < f.layout.text_top) {
    if (top == 0) {
      view.scroll_row = 0;
      return;
    }
    // The line above may be hidden, so the search climbs to the start of the hiding fold, and
    // repeats in case that line is hidden as well.
    std::uint64_t line = top - 1;
    while (const editor::Fold* fold = editor::fold_hiding(view, line)) line = fold->start;
    view.scroll_row = static_cast<float>(line);
  } else if (y > f.layout.text_bottom) {
    // When no visible line follows, the last line becomes the scroll position.
    const auto next = editor::next_visible_line(view, top, doc::line_count(f.document));
    view.scroll_row = static_cast<float>(next.value_or(f.last_line()));
  }
}

// The record of the last press is kept, because a release lies between the clicks of a double
// click.
void end_drags(editor::EditorPaneState& pane) {
  pane.drag_anchor.reset();
  pane.column_drag = false;
  pane.scrollbar_drag = false;
}

}  // namespace

void handle_editor_pointer(EditorFrame& f) {
  const EditorResponse& r = f.out.response;
  const EditorLayout& l = f.layout;
  const auto pointer = f.ui.pointer();
  const bool primary_click = r.pressed;
  // While the button is held, a missing pointer leaves the drag alive so it can resume.
  if (!pointer) {
    if (!r.held) end_drags(f.pane);
    return;
  }
  const auto [x, y] = *pointer;
  const float line_count = static_cast<float>(doc::line_count(f.document));
  // 1. Document map.
  if (l.document_map && l.document_map->contains(x, y) && (primary_click || r.held)) {
    const float s = document_map_scale(l.rect.y1 - l.rect.y0, doc::line_count(f.document));
    const float line = std::floor((y - l.rect.y0) / s);
    const float half = std::floor(static_cast<float>(l.visible_rows) / 2);
    f.view.scroll_row = std::min(std::max(0.0f, line - half), static_cast<float>(f.last_line()));
    f.relayout();
    return;
  }
  // 2. Scroll bar drag start.
  if (r.drag_started && l.scrollbar.contains(x, y)) f.pane.scrollbar_drag = true;
  // 3. Fold margin.
  if (f.options.folding && primary_click && x >= l.text_left - l.fold_margin - 2 && x <= l.text_left &&
      y >= l.rect.y0 && y < l.rect.y1) {
    fold_margin_click(f, y);
    return;
  }
  // 4. Secondary click.
  std::optional<std::uint64_t> secondary;
  // The position is only noted here and acted on in step 7, after a primary action of the same
  // frame.
  if (r.secondary_clicked && in_text_area(l, x, y)) secondary = position_at_point(l, f.document, x, y);
  // 5. Scroll bar drag.
  if (f.pane.scrollbar_drag) {
    // The pointer marks the middle of the view: halfway down 1,000 lines with 40 visible rows
    // gives 500 - 20 = 480. Beyond either end of the bar the fraction stays at 0 or 1.
    const float frac = std::clamp((y - l.rect.y0) / (l.rect.y1 - l.rect.y0), 0.0f, 1.0f);
    f.view.scroll_row = std::min(std::max(0.0f, frac * line_count - static_cast<float>(l.visible_rows) * 0.5f),
                                 static_cast<float>(f.last_line()));
  } else if ((r.held || primary_click) && (in_text_area(l, x, y) || r.dragged)) {
    // 6. Text area.
    const std::uint64_t p = position_at_point(l, f.document, x, y);
    // Drags act once the pointer moved: a held triple click keeps its whole line.
    if (primary_click) press(f, p, x, y);
    else if (r.dragged) drag(f, p, x, y);
    if (r.dragged) auto_scroll(f, y);
  }
  // 7. Secondary-click caret.
  if (secondary) {
    const std::uint64_t p = *secondary;
    // A click within a non-empty selection, its ends included, keeps that selection; elsewhere the
    // caret moves to the click.
    bool inside = false;
    for (const editor::Selection& s : f.view.selections)
      if (s.anchor != s.head && std::min(s.anchor, s.head) <= p && p <= std::max(s.anchor, s.head)) inside = true;
    if (!inside) {
      f.document.group_closed = true;
      f.view.column_anchor.reset();
      f.view.goal_column.reset();
      f.view.selections = {editor::Selection{p, p}};
      f.view.primary = 0;
      f.view.reveal_caret = true;
    }
    f.ui.request_focus(f.id);
  }
  // 8. Release.
  if (!r.held) end_drags(f.pane);
}

}  // namespace penwright::view
