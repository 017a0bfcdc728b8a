// Edits at carets: ranges from the selections, one replacement text each, one undo step.
#include "editor/typing.hpp"

#include <algorithm>

#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/motion.hpp"

namespace penwright::editor {
namespace {

// The shared ending: apply, then install the carets that come back.
bool apply(doc::Document& doc, EditorView& view, doc::TransactionKind kind, const std::vector<Selection>& ranges,
           const std::vector<std::string>& texts) {
  // Ranges and texts are matched by index. No value means that the edit was refused, for instance
  // on a read-only document, and then the selections must stay as they are.
  std::optional<std::vector<Selection>> after = doc::replace_ranges(doc, kind, ranges, texts);
  if (!after) return false;
  set_selections(view, *after);
  return true;
}

// The leading spaces and tabs of the caret's line, up to the caret.
std::string indentation_before(const doc::Document& doc, std::uint64_t position) {
  std::uint64_t line = doc::char_to_line(doc, position);
  std::uint64_t start = doc::line_start_char(doc, line);
  // Bounded by the line end, so that the terminator can't get into the indentation. When nothing
  // but blanks comes before the caret, the whole piece is the indentation.
  std::string before = doc::text_of_range(doc, start, std::min(position, doc::line_end_char(doc, line)));
  std::size_t n = before.find_first_not_of(" \t");
  return n == std::string::npos ? before : before.substr(0, n);
}

}  // namespace

bool insert_text_at_carets(doc::Document& doc, EditorView& view, std::string_view text, doc::TransactionKind kind) {
  std::vector<Selection> ranges = view.selections;
  // Overwriting is for typed text without a line break; with one, or with another kind of edit,
  // the text is inserted.
  bool overwrite = kind == doc::TransactionKind::Typing && view.overwrite &&
                   text.find_first_of("\r\n") == std::string_view::npos;
  // Counts scalars, while the loop below steps over whole clusters: an e with a combining accent
  // counts as 2 and replaces two clusters.
  std::uint64_t n = overwrite ? doc::count_chars(text) : 0;
  if (n > 0) {
    // Needs the ranges in ascending order, because each caret looks at the start of the next range
    // to find its limit. Only empty ranges are widened; a selection is already the text to
    // replace.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      Selection& r = ranges[i];
      if (r.anchor != r.head) continue;
      std::uint64_t p = r.head;
      // The line end is the furthest a caret may reach, so overwriting does not join lines. In
      // "ab|c\nd" typing XY replaces only c and gives "abXY\nd".
      std::uint64_t limit = doc::line_end_char(doc, doc::char_to_line(doc, p));
      // Two carets on one line must not claim the same characters.
      if (i + 1 < ranges.size()) limit = std::min(limit, ranges[i + 1].start());
      std::uint64_t end = p;
      for (std::uint64_t k = 0; k < n && end < limit; ++k) end = std::min(doc::next_grapheme_boundary(doc, end), limit);
      r = {p, end};
    }
  }
  std::vector<std::string> texts(ranges.size(), std::string(text));
  std::optional<std::vector<Selection>> after = doc::replace_ranges(doc, kind, ranges, texts);
  if (!after) return false;
  // Reset only once the edit has gone through, so a refused one leaves the view as it was.
  view.goal_column.reset();
  set_selections(view, *after);
  return true;
}

bool insert_newline_at_carets(doc::Document& doc, EditorView& view, const EditOptions& options) {
  std::string_view terminator = doc::line_ending_text(doc.line_ending);
  std::vector<std::string> texts;
  texts.reserve(view.selections.size());
  for (const Selection& s : view.selections) {
    std::string t(terminator);
    // Measured at the start of the selection, since the selected text is about to go. All texts
    // are built before the edit, while the positions still fit the document.
    if (options.auto_indent) t += indentation_before(doc, s.start());
    texts.push_back(std::move(t));
  }
  // Closes the open typing group, so that text typed after this starts a new undo step.
  doc.group_closed = true;
  return apply(doc, view, doc::TransactionKind::Standalone, view.selections, texts);
}

// Cuts after each LF and strips the CR and LF characters at the end of each piece. "a\r\n\nb"
// gives a, an empty line and b. A final LF adds no empty line, empty input gives no lines, and a
// CR inside a piece stays there.
std::vector<std::string> paste_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    std::size_t to = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view piece = text.substr(from, to - from);
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
    lines.emplace_back(piece);
    from = to;
  }
  return lines;
}

bool paste_at_carets(doc::Document& doc, EditorView& view, std::string_view text) {
  std::vector<std::string> texts;
  if (view.selections.size() > 1) {
    std::vector<std::string> lines = paste_lines(text);
    // Only an exact match shares the lines out, one per selection in order. Otherwise texts stays
    // empty and the line below gives each selection the whole text, terminators included.
    if (lines.size() == view.selections.size()) texts = std::move(lines);
  }
  if (texts.empty()) texts.assign(view.selections.size(), std::string(text));
  return apply(doc, view, doc::TransactionKind::Standalone, view.selections, texts);
}

bool delete_at_carets(doc::Document& doc, EditorView& view, bool forward, bool by_word, const EditOptions& options) {
  std::vector<Selection> ranges;
  ranges.reserve(view.selections.size());
  for (const Selection& s : view.selections) {
    if (s.anchor != s.head) {
      ranges.push_back(s);
      continue;
    }
    std::uint64_t p = s.head;
    if (forward) {
      // At the document end the boundary is the position itself, which gives an empty range that
      // deletes nothing.
      ranges.push_back({p, by_word ? next_word_start(doc, p, options) : doc::next_grapheme_boundary(doc, p)});
    } else {
      ranges.push_back({by_word ? prev_word_start(doc, p, options) : doc::prev_grapheme_boundary(doc, p), p});
    }
  }
  // Neighbouring carets can claim touching or overlapping text, for example two carets in one word
  // when deleting by word. Merging first means that no character is deleted twice and one caret is
  // left for each merged range.
  std::vector<Selection> merged = doc::normalize_selections(ranges, 0).selections;
  // Returns before the group is closed and before an undo step is recorded, so a delete at the
  // document edge has no effect at all.
  if (std::all_of(merged.begin(), merged.end(), [](const Selection& r) { return r.anchor == r.head; })) return false;
  doc.group_closed = true;
  return apply(doc, view, doc::TransactionKind::Standalone, merged, std::vector<std::string>(merged.size()));
}

std::vector<std::string> selection_texts(const doc::Document& doc, const std::vector<Selection>& selections) {
  std::vector<std::string> texts;
  // Carets are left out, so the result can be shorter than the list of selections and its indexes
  // need not match.
  for (const Selection& s : selections)
    if (s.anchor != s.head) texts.push_back(doc::text_of_range(doc, s.anchor, s.head));
  return texts;
}

std::optional<std::string> selection_text(const doc::Document& doc, const EditorView& view) {
  std::vector<std::string> texts = selection_texts(doc, view.selections);
  if (texts.empty()) return std::nullopt;
  std::string_view terminator = doc::line_ending_text(doc.line_ending);
  // The terminator goes only between texts: two selections ab and ef give "ab\nef" in an LF
  // document, with nothing after the last.
  std::string out = texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) {
    out += terminator;
    out += texts[i];
  }
  return out;
}

}  // namespace penwright::editor
