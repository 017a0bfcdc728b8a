// Applying one EditOp to the rope while keeping line-keyed state in step: changed-line sets, the
// change log, bookmarks and their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "doc/edit_apply.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"

namespace penwright::doc {
namespace {

// Lines after `line0` move by `delta`; those that would land on line0 or above were joined into it.
void shift_marks(std::set<std::uint64_t>& marks, std::uint64_t line0, std::int64_t delta) {
  auto from = marks.upper_bound(line0);
  std::vector<std::uint64_t> moved(from, marks.end());
  marks.erase(from, marks.end());
  for (std::uint64_t line : moved) {
    std::int64_t shifted = static_cast<std::int64_t>(line) + delta;
    if (shifted > static_cast<std::int64_t>(line0)) marks.insert(marks.end(), static_cast<std::uint64_t>(shifted));
  }
}

[[noreturn]] void past_the_end(std::uint64_t position, std::uint64_t removed, std::uint64_t chars) {
  std::fprintf(stderr, "penwright: internal error: edit at %llu removing %llu chars is past the end (%llu)\n",
               static_cast<unsigned long long>(position), static_cast<unsigned long long>(removed),
               static_cast<unsigned long long>(chars));
  std::abort();
}

}  // namespace

void apply_edit_to_rope(Document& doc, const EditOp& op) { apply_edit_to_rope(doc, EditView{op}); }

void shift_bookmarks(Document& doc, const EditOp& op, std::uint64_t line_count_before) {
  shift_bookmarks(doc, EditView{op}, line_count_before);
}

void apply_edit_to_rope(Document& doc, const EditView& op) {
  rope::Rope& text = doc.text;
  std::uint64_t breaks_before = text.len_lines() - 1;
  std::uint64_t line0 = text.char_to_line(std::min<std::uint64_t>(op.position, text.len_chars()));
  if (op.position == 0 && op.removed.size() == text.len_bytes()) {
    // Replacing everything (the removed text is taken to be what is there): building afresh is
    // cheaper than removing and inserting.
    text = rope::Rope(op.inserted);
  } else if (op.position <= text.len_chars() &&
             op.inserted.size() > text.len_bytes() - std::min(op.removed.size(), text.len_bytes())) {
    // Inserting more than stays (a sort of all but the last line): copying what stays into a new
    // rope after the inserted text costs less than splitting the tree for every inserted piece.
    const std::size_t from = text.char_to_byte(op.position);
    const std::size_t to = from + op.removed.size();
    if (to > text.len_bytes()) past_the_end(op.position, count_chars(op.removed), text.len_chars());
    rope::RopeBuilder rebuilt(text.len_bytes() - op.removed.size() + op.inserted.size());
    const auto append = [&](std::string_view chunk) { rebuilt.append(chunk); };
    text.for_each_chunk_in(0, from, append);
    rebuilt.append(op.inserted);
    text.for_each_chunk_in(to, text.len_bytes(), append);
    text = rebuilt.finish();
  } else {
    std::uint64_t removed = count_chars(op.removed);
    if (op.position > text.len_chars() || removed > text.len_chars() - op.position)
      past_the_end(op.position, removed, text.len_chars());
    if (removed > 0) text.remove(op.position, op.position + removed);
    if (!op.inserted.empty()) text.insert(op.position, op.inserted);
  }
  ++doc.revision;
  std::int64_t delta = static_cast<std::int64_t>(text.len_lines() - 1) - static_cast<std::int64_t>(breaks_before);
  if (delta != 0) {
    shift_marks(doc.modified_lines, line0, delta);
    shift_marks(doc.saved_lines, line0, delta);
  }
  std::uint64_t last_marked = line0 + static_cast<std::uint64_t>(std::max<std::int64_t>(delta, 0));
  for (std::uint64_t line = line0; line <= last_marked; ++line) {
    doc.modified_lines.insert(line);
    doc.saved_lines.erase(line);
  }
  doc.change_log.push_back({doc.revision, line0, delta});
  if (doc.change_log.size() > max_change_log)
    doc.change_log.erase(doc.change_log.begin(), doc.change_log.begin() + max_change_log / 2);
}

// A bookmark is dropped only when its whole line, terminator included, was removed; the others after
// the edit's line move with the line count, and so does the edit line's own bookmark when text went
// in at the very start of that line (so that undoing a deletion of the lines above restores it).
// When the line count stays the same, nothing moves: a line replaced in place keeps its bookmark.
void shift_bookmarks(Document& doc, const EditView& op, std::uint64_t line_count_before) {
  const rope::Rope& text = doc.text;
  std::int64_t delta = static_cast<std::int64_t>(text.len_lines()) - static_cast<std::int64_t>(line_count_before);
  if (delta == 0 || doc.bookmarks.empty()) return;
  std::uint64_t position = std::min<std::uint64_t>(op.position, text.len_chars());
  std::uint64_t line = text.char_to_line(position);
  bool at_line_start = text.line_to_char(line) == position;
  std::uint64_t after_edit = position + count_chars(op.inserted);
  // Breaks wholly inside the removed text; a trailing CR whose LF stayed ends no line by itself.
  std::uint64_t whole_breaks = count_line_breaks(op.removed);
  if (!op.removed.empty() && op.removed.back() == '\r' && after_edit < text.len_chars() &&
      text.char_at(after_edit) == U'\n')
    --whole_breaks;
  bool removed_to_end = !op.removed.empty() && after_edit == text.len_chars();

  auto dropped = [&](std::uint64_t b) {
    if (b == line) return at_line_start && whole_breaks >= 1;
    if (b < line) return false;
    if (b < line + whole_breaks) return true;
    // The old last line, when the removal ran from before its start to the end of the text.
    return b == line + whole_breaks && b == line_count_before - 1 && removed_to_end;
  };

  std::set<std::uint64_t> old_marks = std::move(doc.bookmarks);
  std::map<std::uint64_t, std::string> old_names = std::move(doc.bookmark_names);
  doc.bookmarks.clear();
  doc.bookmark_names.clear();
  for (std::uint64_t b : old_marks) {
    if (dropped(b)) continue;
    std::uint64_t moved = b;
    if (b > line || (b == line && at_line_start && !op.inserted.empty())) {
      std::int64_t shifted = static_cast<std::int64_t>(b) + delta;
      moved = shifted < 0 ? 0 : static_cast<std::uint64_t>(shifted);
    }
    doc.bookmarks.insert(moved);
    if (auto name = old_names.find(b); name != old_names.end()) doc.bookmark_names[moved] = std::move(name->second);
  }
}

}  // namespace penwright::doc
