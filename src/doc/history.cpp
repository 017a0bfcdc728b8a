// Undo steps: recording edits, merging typing, undo groups, undo and redo, and the saved state.
#include "doc/history.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "doc/edit_apply.hpp"
#include "doc/utf8_text.hpp"

namespace penwright::doc {
namespace {

// Changes a Document's text through EditOps and keeps the undo and redo stacks that can reverse
// them. replace_ranges and set_text build the ops, and commit_transaction applies them and pushes
// a Transaction or merges them into the top one. undo and redo move a Transaction between the
// stacks while applying its ops backwards or forwards. The id on top of the undo stack identifies
// the state of the text, so comparing it with saved_id tells whether the Document is modified;
// code that merges or drops steps must keep that true.
std::atomic<std::uint64_t> next_transaction_id{1};

std::uint64_t top_id(const Document& doc) { return doc.undo_stack.empty() ? 0 : doc.undo_stack.back().id; }

void push_edit_position(Document& doc, std::uint64_t position) {
  doc.edit_positions.push_back(position);
  // One position is added per call, so dropping one is enough to hold the limit.
  if (doc.edit_positions.size() > max_edit_positions) doc.edit_positions.pop_front();
}

// Applies one op with its line bookkeeping; gives the line where the text changed.
std::uint64_t apply_op(Document& doc, const EditView& op) {
  // Taken before the rope changes, because shift_bookmarks needs the old line count.
  std::uint64_t lines_before = doc.text.len_lines();
  apply_edit_to_rope(doc, op);
  shift_bookmarks(doc, op, lines_before);
  return doc.text.char_to_line(std::min<std::uint64_t>(op.position, doc.text.len_chars()));
}

bool same_text(const rope::Rope& text, std::string_view other) {
  // Equal lengths also keep `offset` within `other`, where substr would otherwise throw.
  if (text.len_bytes() != other.size()) return false;
  std::size_t offset = 0;
  bool equal = true;
  text.for_each_chunk([&](std::string_view chunk) {
    if (equal && other.substr(offset, chunk.size()) != chunk) equal = false;
    offset += chunk.size();
  });
  return equal;
}

}  // namespace

std::optional<std::vector<Selection>> replace_ranges(Document& doc, TransactionKind kind,
                                                     const std::vector<Selection>& ranges,
                                                     std::vector<std::string> texts) {
  if (doc.read_only) return std::nullopt;
  std::size_t n = std::min(ranges.size(), texts.size());
  for (std::size_t i = 1; i < n; ++i) {
    if (ranges[i].start() < ranges[i - 1].end()) {
      std::fprintf(stderr, "penwright: internal error: replacement ranges overlap or are out of order\n");
      std::abort();
    }
  }
  std::vector<Selection> after;
  after.reserve(n);
  std::int64_t shift = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t a = ranges[i].start(), b = ranges[i].end();
    auto inserted = static_cast<std::int64_t>(count_chars(texts[i]));
    // Carets are in coordinates of the finished text, so `shift` sums the length changes of
    // earlier ranges. Replacing 2..5 by "x" and 8..9 by "yy" gives caret 2 + 0 + 1 = 3 and shift
    // -2, then caret 8 - 2 + 2 = 8. This loop must run before the next one moves the texts away.
    auto caret = static_cast<std::uint64_t>(static_cast<std::int64_t>(a) + shift + inserted);
    after.push_back({caret, caret});
    shift += inserted - static_cast<std::int64_t>(b - a);
  }
  std::vector<EditOp> edits;
  // Ops are built from the last range to the first, because they are applied in that order: a
  // change further on leaves the positions before it valid, so no op needs shifting.
  for (std::size_t i = n; i-- > 0;) {
    std::uint64_t a = ranges[i].start(), b = ranges[i].end();
    EditOp op{text_of_range(doc, a, b), std::move(texts[i]), a};
    if (!op.removed.empty() || !op.inserted.empty()) edits.push_back(std::move(op));
  }
  if (edits.empty()) return ranges;
  commit_transaction(doc, kind, std::move(edits), ranges, after);
  return after;
}

bool set_text(Document& doc, std::string_view new_text, const std::vector<Selection>& selections) {
  if (same_text(doc.text, new_text)) return false;
  bool read_only = doc.read_only;
  // commit_transaction refuses a read-only Document, so the flag is lifted for the call and put
  // back after it.
  doc.read_only = false;
  std::uint64_t new_chars = count_chars(new_text);
  std::vector<Selection> after;
  after.reserve(selections.size());
  for (const Selection& s : selections) {
    std::uint64_t caret = std::min(s.head, new_chars);
    after.push_back({caret, caret});
  }
  std::vector<EditOp> edits;
  edits.push_back({doc.text.to_string(), std::string(new_text), 0});
  bool committed = commit_transaction(doc, TransactionKind::Standalone, std::move(edits), selections, std::move(after));
  doc.read_only = read_only;
  return committed;
}

bool commit_transaction(Document& doc, TransactionKind kind, std::vector<EditOp> edits,
                        std::vector<Selection> selections_before, std::vector<Selection> selections_after) {
  if (doc.read_only || edits.empty()) return false;
  for (const EditOp& op : edits) apply_op(doc, EditView{op});
  push_edit_position(doc, edits.front().position);
  if (!doc.redo_stack.empty()) {
    // A saved state that lies among the steps to redo can no longer be reached once they are
    // dropped.
    if (doc.saved_id && std::any_of(doc.redo_stack.begin(), doc.redo_stack.end(),
                                    [&](const Transaction& t) { return t.id == *doc.saved_id; }))
      doc.saved_id.reset();
    doc.redo_stack.clear();
  }
  // Typing merges only into an open typing step. A step whose id is saved_id is left alone: merged
  // text would keep that id, and is_modified would report the changed text as saved.
  bool merge = kind == TransactionKind::Typing && doc.grouped_undo && !doc.group_closed && !doc.undo_stack.empty() &&
               doc.undo_stack.back().kind == TransactionKind::Typing && doc.saved_id != doc.undo_stack.back().id;
  if (merge) {
    Transaction& top = doc.undo_stack.back();
    // Appending keeps the order of application, and the older selections_before stays, so one undo
    // returns to where the typing began.
    top.edits.insert(top.edits.end(), std::make_move_iterator(edits.begin()), std::make_move_iterator(edits.end()));
    top.selections_after = std::move(selections_after);
    doc.group_closed = false;
    return true;
  }
  doc.undo_stack.push_back({std::move(edits), std::move(selections_before), std::move(selections_after),
                            next_transaction_id.fetch_add(1), kind});
  doc.group_closed = kind == TransactionKind::Standalone;
  return true;
}

std::optional<HistoryStep> undo(Document& doc) {
  if (doc.undo_stack.empty()) return std::nullopt;
  Transaction t = std::move(doc.undo_stack.back());
  doc.undo_stack.pop_back();
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  // Later ops may have positions that count on earlier ones, so the inverses run from last to
  // first. The smallest line touched is kept for the caller.
  for (auto op = t.edits.rbegin(); op != t.edits.rend(); ++op) first = std::min(first, apply_op(doc, EditView{*op}.inverse()));
  // The selections are copied before `t` is moved to the redo stack.
  HistoryStep step{t.selections_before, first};
  doc.redo_stack.push_back(std::move(t));
  doc.group_closed = true;
  return step;
}

std::optional<HistoryStep> redo(Document& doc) {
  if (doc.redo_stack.empty()) return std::nullopt;
  Transaction t = std::move(doc.redo_stack.back());
  doc.redo_stack.pop_back();
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
  for (const EditOp& op : t.edits) first = std::min(first, apply_op(doc, EditView{op}));
  HistoryStep step{t.selections_after, first};
  // The Transaction returns with its old id, so redoing up to the saved step makes the Document
  // unmodified again.
  doc.undo_stack.push_back(std::move(t));
  doc.group_closed = true;
  return step;
}

void begin_undo_group(Document& doc) {
  if (!doc.undo_group_start) doc.undo_group_start = doc.undo_stack.size();
  // Closing the typing group keeps the first typing step inside from merging into a step before
  // the group, which would put it outside the range that end_undo_group joins.
  doc.group_closed = true;
}

void end_undo_group(Document& doc) {
  if (!doc.undo_group_start) return;
  std::size_t start = *doc.undo_group_start;
  doc.undo_group_start.reset();
  std::size_t depth = doc.undo_stack.size();
  // No step or a single one needs no joining.
  if (depth < start + 2) return;
  auto first = doc.undo_stack.begin() + static_cast<std::ptrdiff_t>(start);
  Transaction merged;
  merged.selections_before = std::move(first->selections_before);
  merged.selections_after = std::move(doc.undo_stack.back().selections_after);
  // The joined step ends in the same text as its last part, so it takes that id, and a save made
  // there still matches. A save at an earlier step inside the group loses its undo position and is
  // cleared below.
  merged.id = doc.undo_stack.back().id;
  merged.kind = TransactionKind::Standalone;
  for (auto it = first; it != doc.undo_stack.end(); ++it) {
    if (doc.saved_id == it->id && it->id != merged.id) doc.saved_id.reset();
    merged.edits.insert(merged.edits.end(), std::make_move_iterator(it->edits.begin()),
                        std::make_move_iterator(it->edits.end()));
  }
  doc.undo_stack.erase(first, doc.undo_stack.end());
  doc.undo_stack.push_back(std::move(merged));
  doc.group_closed = true;
}

void mark_saved(Document& doc) {
  doc.saved_lines.insert(doc.modified_lines.begin(), doc.modified_lines.end());
  doc.modified_lines.clear();
  doc.forced_modified = false;
  doc.saved_id = top_id(doc);
  // The next typing gets a step of its own, so undo can stop at the saved text.
  doc.group_closed = true;
}

bool is_modified(const Document& doc) {
  // If step 7 was saved, typing that pushes step 8 makes this true, and undoing it makes it false
  // again.
  return doc.forced_modified || !doc.saved_id || *doc.saved_id != top_id(doc);
}

}  // namespace penwright::doc
