// Selections, folds and their upkeep after document edits.
#include "editor/view_state.hpp"

#include <algorithm>

namespace penwright::editor {
namespace {

// Maps one fold through one logged edit; none when the edit swallowed or touched it.
std::optional<Fold> map_fold(Fold f, const doc::LineChange& change) {
  // `change.line` and the fold share the line numbering from before this edit, so a fold that ends
  // above the edited line keeps its numbers.
  std::uint64_t line = change.line;
  if (f.end < line) return f;
  if (line < f.start) {
    std::int64_t start = static_cast<std::int64_t>(f.start) + change.line_delta;
    std::int64_t end = static_cast<std::int64_t>(f.end) + change.line_delta;
    if (start <= static_cast<std::int64_t>(line) || end <= start) return std::nullopt;
    return Fold{static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)};
  }
  // An edit within the fold's visible first line keeps the fold only if the number of lines stays
  // the same.
  if (line == f.start && change.line_delta == 0) return f;
  return std::nullopt;
}

}  // namespace

EditorView new_editor_view(std::uint64_t document_id) {
  EditorView view;
  view.document_id = document_id;
  return view;
}

void set_selection(EditorView& view, std::uint64_t anchor, std::uint64_t head) {
  view.selections.assign(1, Selection{anchor, head});
  view.primary = 0;
  view.reveal_caret = true;
}

void set_selections(EditorView& view, const std::vector<Selection>& selections) {
  // Clamped against the incoming list, because normalizing takes the primary as an index into it;
  // merging may then move it, hence the index read back below.
  std::size_t primary = selections.empty() ? 0 : std::min(view.primary, selections.size() - 1);
  doc::NormalizedSelections normalized = doc::normalize_selections(selections, primary);
  view.selections = std::move(normalized.selections);
  view.primary = normalized.primary;
  view.reveal_caret = true;
}

std::size_t primary_index(const EditorView& view) {
  return view.selections.empty() ? 0 : std::min(view.primary, view.selections.size() - 1);
}

Selection primary_selection(const EditorView& view) {
  if (view.selections.empty()) return {};
  return view.selections[primary_index(view)];
}

void clamp_selections(EditorView& view, std::uint64_t limit) {
  for (Selection& s : view.selections) {
    s.anchor = std::min(s.anchor, limit);
    s.head = std::min(s.head, limit);
  }
}

bool has_selection(const EditorView& view) {
  return std::any_of(view.selections.begin(), view.selections.end(),
                     [](const Selection& s) { return s.anchor != s.head; });
}

void queue_motion(doc::Document& doc, EditorView& view, PendingMotion motion) {
  doc.group_closed = true;
  view.column_anchor.reset();
  view.pending_motions.push_back(motion);
}

// A fold's own `start` line is not hidden by it, hence `>=` below. The pointer refers into
// `view.folds` and is valid only until that vector changes.
const Fold* fold_hiding(const EditorView& view, std::uint64_t line) {
  for (const Fold& f : view.folds) {
    if (f.start >= line) break;  // sorted by start: no later fold can hide the line
    if (line <= f.end) return &f;
  }
  return nullptr;
}

bool is_line_hidden(const EditorView& view, std::uint64_t line) { return fold_hiding(view, line) != nullptr; }

std::optional<std::uint64_t> next_visible_line(const EditorView& view, std::uint64_t line, std::uint64_t line_count) {
  std::uint64_t candidate = line + 1;
  while (candidate < line_count) {
    const Fold* f = fold_hiding(view, candidate);
    if (!f) return candidate;
    // Jumps past the whole fold, then tests again, since another fold may hide that line too. With
    // fold 5..8, the line after 5 is 9.
    candidate = f->end + 1;
  }
  return std::nullopt;
}

void toggle_fold(EditorView& view, std::uint64_t start, std::uint64_t end) {
  auto existing = std::find_if(view.folds.begin(), view.folds.end(), [&](const Fold& f) { return f.start == start; });
  if (existing != view.folds.end()) {
    view.folds.erase(existing);
    return;
  }
  // Tested only after the lookup, so unfolding works whatever `end` is, while an empty range is
  // never stored.
  if (start >= end) return;
  // Folding 2..10 drops 4..6 but keeps 8..12, which reaches beyond it. Unfolding later does not
  // bring the dropped ones back.
  std::erase_if(view.folds, [&](const Fold& f) { return f.start > start && f.end <= end; });
  view.folds.push_back({start, end});
  std::stable_sort(view.folds.begin(), view.folds.end());
}

void sync_view_with_document(EditorView& view, const doc::Document& doc) {
  if (doc.revision == view.seen_revision) return;
  // The log is usable only if it still holds the revision right after the last one seen; a gap
  // would leave the folds on wrong lines.
  auto first = std::find_if(doc.change_log.begin(), doc.change_log.end(),
                            [&](const doc::LineChange& c) { return c.revision == view.seen_revision + 1; });
  if (first == doc.change_log.end()) {
    view.folds.clear();
  } else {
    for (auto change = first; change != doc.change_log.end() && !view.folds.empty(); ++change) {
      std::vector<Fold> kept;
      kept.reserve(view.folds.size());
      for (const Fold& f : view.folds)
        if (std::optional<Fold> mapped = map_fold(f, *change)) kept.push_back(*mapped);
      // No sorting is needed: folds below the edit all shift by the same amount and stay below it,
      // so their order holds.
      view.folds = std::move(kept);
    }
  }
  std::uint64_t last = doc::line_count(doc) - 1;
  std::erase_if(view.folds, [&](const Fold& f) { return f.end > last; });
  view.seen_revision = doc.revision;
}

}  // namespace penwright::editor
