// Caret motions and the selection shapes that do not come from typing: words, whole lines, the
// lines a selection touches, and column (rectangular) selections.
#pragma once

#include <cstdint>

#include "doc/document.hpp"
#include "editor/view_state.hpp"

namespace penwright::editor {

// Moves every selection's head by `motion` (with `extend` the anchors stay) and installs the result
// with set_selections. `count` is the page size in lines for PageUp and PageDown (0 counts as 1).
// The goal column survives only the four vertical motions. Does not close the typing undo group:
// callers do that before moving carets.
void move_carets(const doc::Document& doc, EditorView& view, Motion motion, std::uint64_t count, bool extend,
                 const EditOptions& options);

// Word motion targets, also used for word deletion. At a line edge they cross the line terminator.
std::uint64_t prev_word_start(const doc::Document& doc, std::uint64_t position, const EditOptions& options);
std::uint64_t next_word_start(const doc::Document& doc, std::uint64_t position, const EditOptions& options);

// The run of one character class around a position (at a line end, the run before it).
CharRange word_bounds_at(const doc::Document& doc, std::uint64_t position, const EditOptions& options);

struct LineSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The lines a selection touches; one that ends at column 0 of a later line does not touch that line.
LineSpan selected_line_span(const doc::Document& doc, Selection selection);
// Replaces every selection with the whole lines it touches, terminators included.
void select_whole_lines(const doc::Document& doc, EditorView& view);
// One selection per visible line between the two lines, from the anchor column to the target
// column (display columns); stored unmerged in line order. Changes nothing when every line is
// hidden or the range starts past the last line.
void select_rectangle(const doc::Document& doc, EditorView& view, std::uint64_t anchor_line,
                      std::uint64_t anchor_column, std::uint64_t target_line, std::uint64_t target_column,
                      std::uint64_t tab_width);

}  // namespace penwright::editor
