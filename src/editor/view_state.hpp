// The view state of one editor pane: carets and selections, folds, scroll position, queued motions,
// and the small operations on it that the widget, the editing operations and the commands share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc/document.hpp"
#include "doc/selection.hpp"

namespace penwright::editor {

using doc::Selection;

// The editing settings every caret and line operation receives; the caller builds it from the
// settings for each call.
struct EditOptions {
  std::string word_chars = "_";  // characters that count as word characters besides letters and digits
  std::uint64_t tab_width = 4;   // 0 counts as 1
  bool insert_spaces = false;    // the indentation unit is tab_width spaces instead of one tab
  bool auto_indent = true;       // Enter copies the caret line's leading spaces and tabs
  bool home_first_nonblank = true;  // Home goes to the first non-blank character first
};

// The caret motions. The numbers are stored in pending motions and must not change.
enum class Motion : std::uint64_t {
  CharLeft = 0,
  CharRight = 1,
  LineUp = 2,
  LineDown = 3,
  WordLeft = 4,
  WordRight = 5,
  LineStart = 6,
  LineEnd = 7,
  FileStart = 8,
  FileEnd = 9,
  PageUp = 10,
  PageDown = 11,
  PrevParagraph = 12,
  NextParagraph = 13,
  PrevWordEnd = 14,
  NextWordEnd = 15,
};

// A caret motion queued by the keyboard handling or a command, applied by the widget next frame.
struct PendingMotion {
  Motion motion = Motion::CharLeft;
  std::uint64_t count = 1;  // the page size in rows; read only by PageUp and PageDown
  bool extend = false;      // the selection grows instead of collapsing
  friend bool operator==(const PendingMotion&, const PendingMotion&) = default;
};

// A folded range of lines: `start` stays visible, start+1 through `end` (included) are hidden.
struct Fold {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend auto operator<=>(const Fold&, const Fold&) = default;
};

// The fixed corner of a column selection.
struct ColumnAnchor {
  std::uint64_t line = 0;
  std::uint64_t column = 0;  // display column
  friend bool operator==(const ColumnAnchor&, const ColumnAnchor&) = default;
};

// One pane's view of a document; positions are char indices, lines count from 0. A document shown
// in two panes has two of these. Owned by its Tab; touched only on the UI thread. Copying gives an
// independent view (the split commands copy pane 0).
struct EditorView {
  std::optional<std::uint64_t> goal_column;  // display column that vertical motions keep
  std::optional<ColumnAnchor> column_anchor;
  std::vector<Selection> selections{Selection{}};  // never empty; sorted and merged by set_selections
  std::vector<Fold> folds;  // sorted by (start, end); start < end for each
  std::vector<PendingMotion> pending_motions;
  std::uint64_t document_id = 0;
  std::size_t primary = 0;  // read through primary_index(), which clamps it
  std::uint64_t seen_revision = 0;  // document revision the folds were mapped up to
  std::uint64_t first_visible_line = 0;
  std::uint64_t last_visible_line = 0;
  float scroll_row = 0.0f;  // whole part: first line shown; fraction: how far it is scrolled out
  float scroll_x = 0.0f;    // points; 0 while wrapping
  bool overwrite = false;
  bool reveal_caret = true;  // the widget scrolls the primary caret into sight next frame
};

// A primary press remembered for double and triple clicks.
struct PressRecord {
  double time = 0.0;  // seconds of the toolkit clock
  std::uint64_t position = 0;
  std::uint8_t click_count = 1;  // 1 to 3
};

struct CharRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

// The editor widget's interaction memory for one pane, kept by the tab next to the view.
struct EditorPaneState {
  std::optional<CharRange> drag_anchor;  // what a primary-button drag extends from
  std::optional<PressRecord> last_press;
  std::optional<float> wrap_goal_x;  // points from the row's left edge kept over wrapped rows
  // Fold-range lookups by line; an absent end means the line is not foldable.
  std::unordered_map<std::uint64_t, std::optional<std::uint64_t>> fold_cache;
  std::uint64_t fold_cache_revision = 0;  // emptied when the document's revision differs
  bool drag_by_words = false;
  bool column_drag = false;
  bool scrollbar_drag = false;
};

// [SECTION] Selections
EditorView new_editor_view(std::uint64_t document_id);
// One selection, primary 0, caret revealed.
void set_selection(EditorView& view, std::uint64_t anchor, std::uint64_t head);
// Stores the sorted, merged list with the primary kept where it can be; an empty list becomes one
// caret at 0. Reveals the caret.
void set_selections(EditorView& view, const std::vector<Selection>& selections);
std::size_t primary_index(const EditorView& view);  // `primary` clamped to the last selection
Selection primary_selection(const EditorView& view);
void clamp_selections(EditorView& view, std::uint64_t limit);
bool has_selection(const EditorView& view);  // some selection is not empty
// Queues a motion for the widget; the next typing starts a new undo step and a column selection ends.
void queue_motion(doc::Document& doc, EditorView& view, PendingMotion motion);

// [SECTION] Folds
bool is_line_hidden(const EditorView& view, std::uint64_t line);
// The first fold that hides `line`, if any.
const Fold* fold_hiding(const EditorView& view, std::uint64_t line);
// The next line below `line` that no fold hides; none at the end.
std::optional<std::uint64_t> next_visible_line(const EditorView& view, std::uint64_t line, std::uint64_t line_count);
// Unfolds a fold starting at `start`, or folds start..end, dropping the folds nested in it.
void toggle_fold(EditorView& view, std::uint64_t start, std::uint64_t end);
// Maps the folds through the document's edits since the view last looked; drops those an edit
// touched, and all of them when the change log no longer reaches back far enough.
void sync_view_with_document(EditorView& view, const doc::Document& doc);

}  // namespace penwright::editor
