// The sixteen caret motions, word runs, line spans and column selections.
#include "editor/motion.hpp"

#include <algorithm>
#include <string>

#include "doc/columns.hpp"
#include "editor/char_class.hpp"

namespace penwright::editor {
namespace {

// One line's content as code points, with its start and content end in the document.
struct LineChars {
  // Held as code points so that index i maps straight back to document position start + i, which
  // is how the word motions below turn a scan into a position.
  std::u32string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // content end, before the terminator
};

LineChars line_chars(const doc::Document& doc, std::uint64_t line) {
  return {to_u32(doc::line_text(doc, line)), doc::line_start_char(doc, line), doc::line_end_char(doc, line)};
}

// Offset in the line's content of a position, clamped to the content end (inside CR LF).
std::size_t offset_in(const LineChars& l, std::uint64_t position) {
  // A position between CR and LF lies past the content end and becomes text.size(), so a scan may
  // start there without reading the terminator. The position must not lie before l.start, since
  // the unsigned subtraction would wrap.
  return static_cast<std::size_t>(std::min(position, l.end) - l.start);
}

// An empty line counts as blank too, because all_of is true for an empty range.
bool is_blank_line(const doc::Document& doc, std::uint64_t line) {
  std::u32string text = to_u32(doc::line_text(doc, line));
  return std::all_of(text.begin(), text.end(), is_white_space);
}

std::uint64_t prev_paragraph(const doc::Document& doc, std::uint64_t line) {
  if (line == 0) return 0;
  std::uint64_t l = line - 1;
  while (is_blank_line(doc, l)) {
    // Blank lines reach up to the top; returning here keeps the unsigned decrement from wrapping.
    if (l == 0) return 0;
    --l;
  }
  while (l > 0 && !is_blank_line(doc, l - 1)) --l;
  return doc::line_start_char(doc, l);
}

std::uint64_t next_paragraph(const doc::Document& doc, std::uint64_t line) {
  std::uint64_t count = doc::line_count(doc);
  std::uint64_t l = line + 1;
  while (l < count && !is_blank_line(doc, l)) ++l;
  while (l < count && is_blank_line(doc, l)) ++l;
  // With no later paragraph the target is the very end of the document, not the start of its last
  // line.
  return l < count ? doc::line_start_char(doc, l) : doc::char_count(doc);
}

std::uint64_t smart_home(const doc::Document& doc, std::uint64_t head, const EditOptions& options) {
  LineChars l = line_chars(doc, doc::char_to_line(doc, head));
  std::size_t i = 0;
  while (i < l.text.size() && (l.text[i] == U' ' || l.text[i] == U'\t')) ++i;
  // On a line of only spaces and tabs this equals the content end, since the scan runs out of
  // text.
  std::uint64_t first_nonblank = l.start + i;
  // Repeated presses alternate. For "    ab" starting at 10, a head at 16 goes to 14, from there
  // to 10, and from 10 back to 14. With the option off, the result is the line start from
  // anywhere.
  return options.home_first_nonblank && head != first_nonblank ? first_nonblank : l.start;
}

// Skips the run before the head first and the white space before it second, so it stops just after
// the previous word. In "foo  bar" a head at 8 passes "bar" to 5, then the spaces to 3.
// prev_word_start_in scans in the opposite order and so stops at word starts.
std::uint64_t prev_word_end(const doc::Document& doc, std::uint64_t head, std::u32string_view word_chars) {
  std::uint64_t line = doc::char_to_line(doc, head);
  if (head == doc::line_start_char(doc, line)) return doc::prev_grapheme_boundary(doc, head);
  LineChars l = line_chars(doc, line);
  std::size_t i = offset_in(l, head);
  if (i > 0 && !is_white_space(l.text[i - 1])) {
    CharClass c = char_class(l.text[i - 1], word_chars);
    while (i > 0 && char_class(l.text[i - 1], word_chars) == c) --i;
  }
  while (i > 0 && is_white_space(l.text[i - 1])) --i;
  return l.start + i;
}

// Skips white space, then one run of a single class: in "foo  bar" a head at 3 goes to 5 and on to
// 8. Trailing white space ends the scan at the content end, and only the next call crosses the
// line break.
std::uint64_t next_word_end(const doc::Document& doc, std::uint64_t head, std::u32string_view word_chars) {
  LineChars l = line_chars(doc, doc::char_to_line(doc, head));
  // The comparison is >= so that a head between CR and LF also leaves the line here.
  if (head >= l.end) return doc::next_grapheme_boundary(doc, head);
  std::size_t i = offset_in(l, head);
  while (i < l.text.size() && is_white_space(l.text[i])) ++i;
  if (i < l.text.size()) {
    CharClass c = char_class(l.text[i], word_chars);
    while (i < l.text.size() && char_class(l.text[i], word_chars) == c) ++i;
  }
  return l.start + i;
}

// White space goes first, then one run: in "foo  bar" position 5 skips back to 3 and then to 0,
// while position 7 stops at 5.
std::uint64_t prev_word_start_in(const doc::Document& doc, std::uint64_t p, std::u32string_view word_chars) {
  if (p == 0) return 0;
  // The exported wrapper passes its position on unchecked, so it is clamped before the line
  // lookup.
  p = std::min(p, doc::char_count(doc));
  std::uint64_t line = doc::char_to_line(doc, p);
  if (p == doc::line_start_char(doc, line)) return doc::prev_grapheme_boundary(doc, p);
  LineChars l = line_chars(doc, line);
  std::size_t i = offset_in(l, p);
  while (i > 0 && is_white_space(l.text[i - 1])) --i;
  // After indentation alone the scan is already at 0, and there is no character before it to
  // classify.
  if (i > 0) {
    CharClass c = char_class(l.text[i - 1], word_chars);
    while (i > 0 && char_class(l.text[i - 1], word_chars) == c) --i;
  }
  return l.start + i;
}

// Skips the run at the position and then the white space after it, so "foo  bar" goes from 0 to 5.
// Starting on white space, both loops see only white space and the result is the same 5.
std::uint64_t next_word_start_in(const doc::Document& doc, std::uint64_t p, std::u32string_view word_chars) {
  std::uint64_t chars = doc::char_count(doc);
  if (p >= chars) return chars;
  LineChars l = line_chars(doc, doc::char_to_line(doc, p));
  // Must come before the scan, which reads l.text[i] unconditionally and needs a position inside
  // the content.
  if (p >= l.end) return doc::next_grapheme_boundary(doc, p);
  std::size_t i = offset_in(l, p);
  CharClass c = char_class(l.text[i], word_chars);
  while (i < l.text.size() && char_class(l.text[i], word_chars) == c) ++i;
  while (i < l.text.size() && is_white_space(l.text[i])) ++i;
  return l.start + i;
}

// The target line of a vertical motion, or none for "the document's end" (LineDown past the last
// line) and "the document's start" (LineUp from line 0).
struct VerticalTarget {
  // Meaningful only while both flags are false; a result with a flag set leaves it at 0.
  std::uint64_t line = 0;
  bool to_start = false;
  bool to_end = false;
};

// Works on lines only; the caller adds the column. LineUp and LineDown go to the nearest line that
// no fold hides and ignore n. The page motions count n document lines, folded ones included, and
// move a landing inside a fold to that fold's start.
VerticalTarget vertical_target(const doc::Document& doc, const EditorView& view, Motion motion, std::uint64_t line,
                               std::uint64_t n) {
  // Needs a line count of at least 1, because 0 would wrap to a huge last line.
  std::uint64_t last = doc::line_count(doc) - 1;
  switch (motion) {
    case Motion::LineUp: {
      if (line == 0) return {0, true, false};
      std::uint64_t l = line - 1;
      while (const Fold* f = fold_hiding(view, l)) l = f->start;
      return {l};
    }
    case Motion::LineDown: {
      if (line >= last) return {0, false, true};
      std::uint64_t l = line + 1;
      while (l <= last) {
        const Fold* f = fold_hiding(view, l);
        if (!f) break;
        l = f->end + 1;
      }
      // A fold that reaches the last line leaves nothing visible below, so this counts as moving
      // past the end.
      if (l > last) return {0, false, true};
      return {l};
    }
    case Motion::PageUp: {
      std::uint64_t l = line > n ? line - n : 0;
      if (const Fold* f = fold_hiding(view, l)) l = f->start;
      return {l};
    }
    default: {  // PageDown
      // Unlike LineDown, a page motion from the last line stays on a line and keeps its column
      // instead of jumping to the document's end.
      std::uint64_t l = std::min(line + n, last);
      if (const Fold* f = fold_hiding(view, l)) l = f->start;
      return {l};
    }
  }
}

bool is_vertical(Motion m) {
  return m == Motion::LineUp || m == Motion::LineDown || m == Motion::PageUp || m == Motion::PageDown;
}

}  // namespace

std::uint64_t prev_word_start(const doc::Document& doc, std::uint64_t position, const EditOptions& options) {
  return prev_word_start_in(doc, position, to_u32(options.word_chars));
}

std::uint64_t next_word_start(const doc::Document& doc, std::uint64_t position, const EditOptions& options) {
  return next_word_start_in(doc, position, to_u32(options.word_chars));
}

CharRange word_bounds_at(const doc::Document& doc, std::uint64_t position, const EditOptions& options) {
  std::u32string word_chars = to_u32(options.word_chars);
  position = std::min(position, doc::char_count(doc));
  LineChars l = line_chars(doc, doc::char_to_line(doc, position));
  // An empty line has no character to classify, and the lookup below would read before the start
  // of the text.
  if (position >= l.end && l.text.empty()) return {position, position};
  std::size_t at = offset_in(l, position);
  // Takes the character after the position, or the one before it at the line end. In "foo bar"
  // position 3 gives the space as {3, 4}, and position 7 gives "bar" as {4, 7}.
  CharClass c = char_class(at < l.text.size() ? l.text[at] : l.text[at - 1], word_chars);
  std::size_t a = at, b = at;
  while (a > 0 && char_class(l.text[a - 1], word_chars) == c) --a;
  while (b < l.text.size() && char_class(l.text[b], word_chars) == c) ++b;
  return {l.start + a, l.start + b};
}

// Computes a new selection for each old one in order, so the index i can be compared with the
// primary's, and installs them together at the end.
void move_carets(const doc::Document& doc, EditorView& view, Motion motion, std::uint64_t count, bool extend,
                 const EditOptions& options) {
  std::u32string word_chars = to_u32(options.word_chars);
  std::uint64_t n = std::max<std::uint64_t>(count, 1);
  std::uint64_t tab_width = std::max<std::uint64_t>(options.tab_width, 1);
  std::size_t primary = primary_index(view);
  std::vector<Selection> moved;
  moved.reserve(view.selections.size());
  for (std::size_t i = 0; i < view.selections.size(); ++i) {
    Selection s = view.selections[i];
    // A plain left or right on a selection only collapses it to that edge without a further step:
    // "a[bc]d" gives 1 or 3.
    if (!extend && s.anchor != s.head && (motion == Motion::CharLeft || motion == Motion::CharRight)) {
      std::uint64_t end = motion == Motion::CharLeft ? s.start() : s.end();
      moved.push_back({end, end});
      continue;
    }
    // The head may lie past the end of the document, so it is clamped before any line lookup.
    std::uint64_t h = std::min(s.head, doc::char_count(doc));
    std::uint64_t t = h;
    switch (motion) {
      case Motion::CharLeft: t = doc::prev_grapheme_boundary(doc, h); break;
      case Motion::CharRight: t = doc::next_grapheme_boundary(doc, h); break;
      case Motion::WordLeft: t = prev_word_start_in(doc, h, word_chars); break;
      case Motion::WordRight: t = next_word_start_in(doc, h, word_chars); break;
      case Motion::LineStart: t = smart_home(doc, h, options); break;
      case Motion::LineEnd: t = doc::line_end_char(doc, doc::char_to_line(doc, h)); break;
      case Motion::FileStart: t = 0; break;
      case Motion::FileEnd: t = doc::char_count(doc); break;
      case Motion::PrevParagraph: t = prev_paragraph(doc, doc::char_to_line(doc, h)); break;
      case Motion::NextParagraph: t = next_paragraph(doc, doc::char_to_line(doc, h)); break;
      case Motion::PrevWordEnd: t = prev_word_end(doc, h, word_chars); break;
      case Motion::NextWordEnd: t = next_word_end(doc, h, word_chars); break;
      case Motion::LineUp:
      case Motion::LineDown:
      case Motion::PageUp:
      case Motion::PageDown: {
        std::uint64_t column = 0;
        if (i == primary) {
          // Set only when empty, so a series of vertical moves keeps aiming for the column it
          // began at, even after passing through shorter lines.
          if (!view.goal_column) view.goal_column = doc::display_column(doc, h, tab_width);
          column = *view.goal_column;
        } else {
          // The view stores a single goal column, which belongs to the primary; the other carets
          // start again from their present column on each move.
          column = doc::display_column(doc, h, tab_width);
        }
        VerticalTarget target = vertical_target(doc, view, motion, doc::char_to_line(doc, h), n);
        if (target.to_start) t = 0;
        else if (target.to_end) t = doc::char_count(doc);
        else t = doc::char_at_display_column(doc, target.line, column, tab_width);
        break;
      }
    }
    moved.push_back(extend ? Selection{s.anchor, t} : Selection{t, t});
  }
  // Any other motion ends the series, so the next vertical move measures the column afresh.
  if (!is_vertical(motion)) view.goal_column.reset();
  set_selections(view, moved);
}

LineSpan selected_line_span(const doc::Document& doc, Selection selection) {
  std::uint64_t first = doc::char_to_line(doc, selection.start());
  std::uint64_t last = doc::char_to_line(doc, selection.end());
  if (last > first && selection.end() == doc::line_start_char(doc, last)) --last;
  return {first, last};
}

void select_whole_lines(const doc::Document& doc, EditorView& view) {
  std::uint64_t lines = doc::line_count(doc);
  std::vector<Selection> out;
  out.reserve(view.selections.size());
  for (const Selection& s : view.selections) {
    LineSpan span = selected_line_span(doc, s);
    // The last line has no next line to end at, so its range runs to the document's end.
    std::uint64_t end = span.last + 1 < lines ? doc::line_start_char(doc, span.last + 1) : doc::char_count(doc);
    out.push_back({doc::line_start_char(doc, span.first), end});
  }
  set_selections(view, out);
}

void select_rectangle(const doc::Document& doc, EditorView& view, std::uint64_t anchor_line,
                      std::uint64_t anchor_column, std::uint64_t target_line, std::uint64_t target_column,
                      std::uint64_t tab_width) {
  std::uint64_t last_line = doc::line_count(doc) - 1;
  std::uint64_t first = std::min(anchor_line, target_line);
  // Tested before last is clamped, since a first line beyond the document leaves no line to
  // select.
  if (first > last_line) return;
  std::uint64_t last = std::min(std::max(anchor_line, target_line), last_line);
  std::vector<Selection> out;
  for (std::uint64_t line = first; line <= last; ++line) {
    if (is_line_hidden(view, line)) continue;
    out.push_back({doc::char_at_display_column(doc, line, anchor_column, tab_width),
                   doc::char_at_display_column(doc, line, target_column, tab_width)});
  }
  if (out.empty()) return;
  // Assigned directly instead of through set_selections, which keeps one entry per line in line
  // order; the primary index below depends on that.
  view.selections = std::move(out);
  // The primary is the entry nearest the target line: the first when the target is above the
  // anchor, otherwise the last.
  view.primary = target_line < anchor_line ? 0 : view.selections.size() - 1;
  view.reveal_caret = true;
}

}  // namespace penwright::editor
