// Inside the editor widget: one frame's state shared by its steps (keys, scrolling, motions, reveal,
// pointer, painting). Not for use outside src/view.
#pragma once

#include "view/editor_widget.hpp"

namespace penwright::view {

struct EditorFrame {
  brisa::ui::Ui& ui;
  brisa::ui::WidgetId id;
  doc::Document& document;
  editor::EditorView& view;
  editor::EditorPaneState& pane;
  RowContext rows;
  const editor::EditOptions& edit;
  const ViewOptions& options;
  const HighlightRanges& highlight_ranges;
  const ImFont* font = nullptr;
  EditorLayout layout;
  EditorOutput out;

  void relayout() { layout.rows = layout_rows(rows, layout, view); }
  std::uint64_t last_line() const { return doc::line_count(document) - 1; }
};

// Step 4: the frame's key, text and clipboard events while focused; true when the text changed.
bool handle_editor_events(EditorFrame& f);
// Step 5: the wheel, and the clamp of scroll_row.
void scroll_editor(EditorFrame& f);
// Step 7: applies and empties the queued motions; true when one ran.
bool apply_pending_motions(EditorFrame& f);
// Step 8.
void reveal_caret(EditorFrame& f);
// Step 10a, the pointer.
void handle_editor_pointer(EditorFrame& f);
// Step 10b.
void paint_editor_lines(EditorFrame& f);
// The fold end for a line from the pane's cache, computing and storing it when missing.
std::optional<std::uint64_t> cached_fold_end(EditorFrame& f, std::uint64_t line);

}  // namespace penwright::view
