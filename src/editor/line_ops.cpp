// Line moves, deletion, duplication, comment toggles and indentation.
#include "editor/line_ops.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "doc/history.hpp"
#include "doc/line_lists.hpp"
#include "doc/utf8_text.hpp"
#include "editor/char_class.hpp"
#include "editor/motion.hpp"

namespace penwright::editor {
namespace {

// Carries out line commands as single undo steps. Each command works out its lines from the view's
// selections, builds ranges and replacement texts in char positions of the unchanged document, and
// passes them to commit. Once that succeeds, the selection is set in positions of the new text; on
// failure the command returns false and leaves the view alone. Line numbers and old selections
// needed afterwards are therefore taken before the commit.
std::uint64_t start_of_line_after(const doc::Document& doc, std::uint64_t line) {
  return line + 1 < doc::line_count(doc) ? doc::line_start_char(doc, line + 1) : doc::char_count(doc);
}

// One standalone step; false when refused.
bool commit(doc::Document& doc, const std::vector<Selection>& ranges, const std::vector<std::string>& texts) {
  doc.group_closed = true;
  return doc::replace_ranges(doc, doc::TransactionKind::Standalone, ranges, texts).has_value();
}

// The sum is signed, so a shift to the left can't wrap round: position 3 by -5 gives 0. The upper
// end is held to limit.
std::uint64_t shifted(std::uint64_t position, std::int64_t by, std::uint64_t limit) {
  std::int64_t p = static_cast<std::int64_t>(position) + by;
  return std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(p, 0)), limit);
}

// Lines first..last, each with its own terminator except the last.
std::string lines_text(const doc::Document& doc, std::uint64_t first, std::uint64_t last) {
  return doc::text_of_range(doc, doc::line_start_char(doc, first), doc::line_end_char(doc, last));
}

// The text is held as code points, so an index into it can be added straight to the line's start
// position in the document.
struct CommentLine {
  std::uint64_t line = 0;
  std::u32string text;
  std::size_t leading_white = 0;  // Unicode white space before the first other char
};

// The non-blank lines of the primary selection's span.
std::vector<CommentLine> nonblank_lines(const doc::Document& doc, const EditorView& view) {
  LineSpan span = selected_line_span(doc, primary_selection(view));
  std::vector<CommentLine> out;
  for (std::uint64_t line = span.first; line <= span.last; ++line) {
    std::u32string text = to_u32(doc::line_text(doc, line));
    std::size_t ws = 0;
    while (ws < text.size() && is_white_space(text[ws])) ++ws;
    // Lines of nothing but white space are left out, so they neither receive a marker nor stop the
    // others from counting as commented.
    if (ws < text.size()) out.push_back({line, std::move(text), ws});
  }
  return out;
}

bool is_commented(const CommentLine& l, std::u32string_view marker) {
  return std::u32string_view(l.text).substr(l.leading_white).starts_with(marker);
}

bool all_commented(const std::vector<CommentLine>& lines, std::u32string_view marker) {
  // An empty list gives true; comment_with_line_marker returns before asking when the span has no
  // text.
  return std::all_of(lines.begin(), lines.end(), [&](const CommentLine& l) { return is_commented(l, marker); });
}

bool comment_with_line_marker(doc::Document& doc, EditorView& view, std::string_view marker_text) {
  std::vector<CommentLine> lines = nonblank_lines(doc, view);
  if (lines.empty()) return false;
  std::u32string marker = to_u32(marker_text);
  std::vector<Selection> ranges;
  std::vector<std::string> texts;
  // Markers come off just when each non-blank line has one. A mixed span gets one more on each
  // line: \"// a\" and \"b\" become \"// // a\" and \"// b\", so a second toggle restores both.
  if (all_commented(lines, marker)) {
    for (const CommentLine& l : lines) {
      std::size_t from = l.leading_white;
      std::size_t to = from + marker.size();
      // One space after the marker goes too, matching the one added below; further spaces are the
      // line's own.
      if (to < l.text.size() && l.text[to] == U' ') ++to;
      std::uint64_t start = doc::line_start_char(doc, l.line);
      ranges.push_back({start + from, start + to});
      texts.emplace_back();
    }
  } else {
    // The smallest indent puts all markers in one column, and no line is shorter than it. Indents
    // of 4 and 2 give column 2; a tab counts as one char.
    std::size_t column = SIZE_MAX;
    for (const CommentLine& l : lines) {
      std::size_t n = 0;
      while (n < l.text.size() && (l.text[n] == U' ' || l.text[n] == U'\t')) ++n;
      column = std::min(column, n);
    }
    std::string inserted = std::string(marker_text) + " ";
    for (const CommentLine& l : lines) {
      std::uint64_t at = doc::line_start_char(doc, l.line) + column;
      ranges.push_back({at, at});
      texts.push_back(inserted);
    }
  }
  LineSpan span = selected_line_span(doc, primary_selection(view));
  if (!commit(doc, ranges, texts)) return false;
  // The edits contain no line breaks, so the span's line numbers still hold, but the char
  // positions must be read again.
  set_selection(view, doc::line_start_char(doc, span.first), doc::line_end_char(doc, span.last));
  return true;
}

bool comment_with_block_markers(doc::Document& doc, EditorView& view, const CommentMarkers& markers) {
  Selection s = primary_selection(view);
  if (s.anchor == s.head) return false;
  std::string text = doc::text_of_range(doc, s.start(), s.end());
  std::string replacement;
  std::string_view rest = std::string_view(text);
  if (rest.starts_with(markers.block_open) && rest.substr(markers.block_open.size()).ends_with(markers.block_close)) {
    rest.remove_prefix(markers.block_open.size());
    rest.remove_suffix(markers.block_close.size());
    replacement = rest;
  } else {
    replacement = std::string(markers.block_open) + text + std::string(markers.block_close);
  }
  if (!commit(doc, {{s.start(), s.end()}}, {replacement})) return false;
  // The length is counted in chars; the byte size would reach too far after non-ASCII text.
  set_selection(view, s.start(), s.start() + doc::count_chars(replacement));
  return true;
}

}  // namespace

bool move_lines(doc::Document& doc, EditorView& view, bool up) {
  LineSpan span = selected_line_span(doc, primary_selection(view));
  std::uint64_t last_index = doc::line_count(doc) - 1;
  bool final_break = doc::ends_with_line_break(doc);
  std::uint64_t last_real = final_break && last_index > 0 ? last_index - 1 : last_index;
  // The empty line after a final line break never takes part.
  if (span.first > last_real) return false;
  span.last = std::min(span.last, last_real);
  // There must be a line to change places with, so the first line can't go up nor the last real
  // one down.
  if (up ? span.first == 0 : span.last >= last_real) return false;
  std::uint64_t first = up ? span.first - 1 : span.first;
  std::uint64_t last = up ? span.last : span.last + 1;

  // Each piece carries its terminator, and a last line without one is lent the document's, so
  // pieces can be joined in any order.
  std::vector<std::string> pieces =
      doc::lines_with_terminators(doc, first, last, doc::line_ending_text(doc.line_ending));
  std::string neighbour = up ? pieces.front() : pieces.back();
  // Moving up sends the front piece to the back, a b c to b c a; moving down brings the back piece
  // to the front, c a b.
  if (up) std::rotate(pieces.begin(), pieces.begin() + 1, pieces.end());
  else std::rotate(pieces.rbegin(), pieces.rbegin() + 1, pieces.rend());
  std::string joined;
  for (const std::string& p : pieces) joined += p;
  if (last == last_real && !final_break) {
    if (joined.ends_with("\r\n")) joined.resize(joined.size() - 2);
    else if (joined.ends_with('\r') || joined.ends_with('\n')) joined.pop_back();
  }

  Selection old = primary_selection(view);
  if (!commit(doc, {{doc::line_start_char(doc, first), start_of_line_after(doc, last)}}, {joined})) return false;
  // The moved lines shift by the full length of the line they passed, terminator included.
  auto by = static_cast<std::int64_t>(doc::count_chars(neighbour));
  if (up) by = -by;
  // Read after the edit, since the selection is held to the length of the new text.
  std::uint64_t limit = doc::char_count(doc);
  set_selection(view, shifted(old.anchor, by, limit), shifted(old.head, by, limit));
  return true;
}

bool delete_lines(doc::Document& doc, EditorView& view) {
  LineSpan span = selected_line_span(doc, primary_selection(view));
  std::uint64_t start = doc::line_start_char(doc, span.first);
  std::uint64_t end = start_of_line_after(doc, span.last);
  if (span.first != 0 && end == doc::char_count(doc) && doc::line_terminator_at(doc, span.last).empty())
    start = doc::line_end_char(doc, span.first - 1);
  if (start == end) return false;
  if (!commit(doc, {{start, end}}, {std::string()})) return false;
  set_selection(view, start, start);
  return true;
}

bool duplicate_lines(doc::Document& doc, EditorView& view) {
  Selection old = primary_selection(view);
  LineSpan span = selected_line_span(doc, old);
  std::string inserted = std::string(doc::line_ending_text(doc.line_ending)) + lines_text(doc, span.first, span.last);
  std::uint64_t at = doc::line_end_char(doc, span.last);
  if (!commit(doc, {{at, at}}, {inserted})) return false;
  std::uint64_t n = doc::count_chars(inserted);
  // The copy starts exactly n chars after the original, so the same shift puts both ends of the
  // selection on the copy.
  set_selection(view, old.anchor + n, old.head + n);
  return true;
}

bool comment_lines(doc::Document& doc, EditorView& view, const CommentMarkers& markers) {
  // A line marker takes precedence over block markers when both are set.
  if (!markers.line_comment.empty()) return comment_with_line_marker(doc, view, markers.line_comment);
  if (!markers.block_open.empty()) return comment_with_block_markers(doc, view, markers);
  return false;
}

bool comment_add_applies(const doc::Document& doc, const EditorView& view, const CommentMarkers& markers) {
  // Without a line marker both queries answer true without looking at the text; with one, their
  // answers are opposites.
  if (markers.line_comment.empty()) return true;
  std::vector<CommentLine> lines = nonblank_lines(doc, view);
  return !all_commented(lines, to_u32(markers.line_comment));
}

bool comment_remove_applies(const doc::Document& doc, const EditorView& view, const CommentMarkers& markers) {
  if (markers.line_comment.empty()) return true;
  return all_commented(nonblank_lines(doc, view), to_u32(markers.line_comment));
}

bool indent_lines(doc::Document& doc, EditorView& view, const EditOptions& options, bool remove) {
  // A width of 0 would make an empty unit, so at least one column is used.
  std::uint64_t tab_width = std::max<std::uint64_t>(options.tab_width, 1);
  std::vector<LineSpan> spans;
  // Selections may share lines; the set indents each line once and yields ranges in ascending
  // order.
  std::set<std::uint64_t> lines;
  for (const Selection& s : view.selections) {
    LineSpan span = selected_line_span(doc, s);
    spans.push_back(span);
    for (std::uint64_t line = span.first; line <= span.last; ++line) lines.insert(line);
  }
  std::string unit = options.insert_spaces ? std::string(tab_width, ' ') : std::string("\t");
  std::vector<Selection> ranges;
  std::vector<std::string> texts;
  for (std::uint64_t line : lines) {
    std::string text = doc::line_text(doc, line);
    std::uint64_t start = doc::line_start_char(doc, line);
    if (remove) {
      std::uint64_t n = 0;
      // Takes off one tab or up to tab_width spaces, not both: at width 4, \"  x\" loses two
      // spaces and \" \\tx\" just one.
      if (text.starts_with('\t')) n = 1;
      else while (n < tab_width && n < text.size() && text[n] == ' ') ++n;
      if (n == 0) continue;
      ranges.push_back({start, start + n});
      texts.emplace_back();
    } else if (!text.empty()) {
      ranges.push_back({start, start});
      texts.push_back(unit);
    }
  }
  if (ranges.empty() || !commit(doc, ranges, texts)) return false;
  std::vector<Selection> covered;
  covered.reserve(spans.size());
  // Each selection grows to its whole lines, with positions read from the changed text; no line
  // numbers moved.
  for (const LineSpan& span : spans) covered.push_back({doc::line_start_char(doc, span.first), doc::line_end_char(doc, span.last)});
  set_selections(view, covered);
  return true;
}

}  // namespace penwright::editor
