// The caret, scrolling and search commands: queued and immediate motions, scrolling, caret
// removal, word deletion, Go To, braces, bookmarks, recorded edit positions, word count and the
// character report. The find-bar commands belong to the search UI and are not taken here.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/brace_match.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/history.hpp"
#include "editor/char_class.hpp"
#include "editor/motion.hpp"
#include "editor/typing.hpp"
#include "lang/language.hpp"

namespace penwright::commands {

namespace {

using editor::Motion;

// Runs the `editor.` and `search.` commands on the active document and its view. run_caret_command
// first settles by id whether the command is its own, then fetches the document and view, then
// walks one chain of branches, with the helpers above it doing the longer ones. Motions listed in
// the table are queued for the view, while the other commands act at once. Table rows marked for
// history, and bookmark jumps that do not select, push the navigation history before the caret is
// sent elsewhere.
struct QueuedMotion {
  std::string_view id;
  Motion motion;
  bool extend;
  bool history;
};
// Looked up by exact id in run_caret_command, so a new `editor.` motion needs only a row here. The
// two flags are extend and history, in that order: `editor.select-file-end` has both,
// `editor.page-up` has neither. Only the jumps to the file's start or end set history.
constexpr QueuedMotion queued_motions[] = {
    {"editor.start-line", Motion::LineStart, false, false},
    {"editor.end-line", Motion::LineEnd, false, false},
    {"editor.top-file", Motion::FileStart, false, true},
    {"editor.bottom-file", Motion::FileEnd, false, true},
    {"editor.page-up", Motion::PageUp, false, false},
    {"editor.page-down", Motion::PageDown, false, false},
    {"editor.word-left", Motion::WordLeft, false, false},
    {"editor.word-right", Motion::WordRight, false, false},
    {"editor.previous-paragraph", Motion::PrevParagraph, false, false},
    {"editor.next-paragraph", Motion::NextParagraph, false, false},
    {"editor.select-word-left", Motion::WordLeft, true, false},
    {"editor.select-word-right", Motion::WordRight, true, false},
    {"editor.select-line-start", Motion::LineStart, true, false},
    {"editor.select-line-end", Motion::LineEnd, true, false},
    {"editor.select-file-start", Motion::FileStart, true, true},
    {"editor.select-file-end", Motion::FileEnd, true, true},
};

// Relies on line_count being at least 1, since 0 would wrap to the largest unsigned value.
std::uint64_t last_line(const doc::Document& document) { return doc::line_count(document) - 1; }

void caret_at_line_start(const doc::Document& document, editor::EditorView& view, std::uint64_t line) {
  const std::uint64_t p = doc::line_start_char(document, std::min(line, last_line(document)));
  editor::set_selection(view, p, p);
}

// Scrolling changes only scroll_row; the carets stay and are not revealed.
bool run_scroll(const Call& c, const doc::Document& document, editor::EditorView& view) {
  // Called as a condition in run_caret_command's chain: true means the scroll is already done,
  // false that the id is no scroll command and the row is untouched, so the later branches are
  // tried.
  const std::string& id = c.call.id;
  // At least 1, so that a page step moves even when the measured page is 0.
  const float page = static_cast<float>(std::max<std::uint64_t>(c.app.dispatch->page_lines, 1));
  const float last = static_cast<float>(last_line(document));
  const float caret = static_cast<float>(doc::char_to_line(document, editor::primary_selection(view).head));
  float& row = view.scroll_row;
  if (id == "editor.screen-page-up") row = std::max(0.0f, row - page);
  else if (id == "editor.screen-page-down") row = std::min(row + page, last);
  else if (id == "editor.scroll-top-file") row = 0.0f;
  else if (id == "editor.scroll-bottom-file") row = std::max(0.0f, last - page + 1.0f);
  else if (id == "editor.line-to-top") row = caret;
  else if (id == "editor.line-to-center") row = std::max(0.0f, caret - page / 2.0f);
  else if (id == "editor.line-to-bottom") row = std::max(0.0f, caret - page);
  else if (id == "editor.screen-line-up") row = std::max(0.0f, row - 1.0f);
  else if (id == "editor.screen-line-down") row = row + 1.0f;
  else return false;
  return true;
}

void remove_last_caret(editor::EditorView& view) {
  // A single selection is kept, so the list never becomes empty here.
  if (view.selections.size() < 2) return;
  // The entry erased is the primary one, wherever it stands in the list.
  view.selections.erase(view.selections.begin() + static_cast<std::ptrdiff_t>(editor::primary_index(view)));
  // The old index may now lie past the end, so the last remaining entry becomes primary. With
  // three selections and primary 1, the former third is primary at index 1.
  view.primary = view.selections.size() - 1;
}

void brace(const Call& c, const doc::Document& document, editor::EditorView& view, bool select) {
  const lang::LanguageDef& language = lang::language_by_id(document.language);
  std::string quotes = editor::to_utf8(language.quotes);
  const CodeMask mask = build_code_mask(document, {language.line_comment.value_or(""), quotes});
  const std::uint64_t h = editor::primary_selection(view).head;
  const std::optional<std::uint64_t> p = find_matching_brace(document, h, mask);
  // Without a match the caret and selection stay as they are and only the status line tells.
  if (!p) {
    app::set_status(c.app, std::string(no_brace_message), app::StatusKind::Information);
    return;
  }
  // A selection's end is exclusive: from head 4 with the match at 9, the selection is 4 to 10, the
  // added 1 taking in the brace at 9.
  if (!select) editor::set_selection(view, *p, *p);
  else if (*p >= h) editor::set_selection(view, h, *p + 1);
  else editor::set_selection(view, *p, h);
}

void bookmark_step(const Call& c, doc::Document& document, editor::EditorView& view, bool next, bool select) {
  const std::uint64_t line = doc::char_to_line(document, editor::primary_selection(view).head);
  std::optional<std::uint64_t> target;
  if (next) {
    // upper_bound passes over the caret's own line: with bookmarks on 3, 8 and 12 and the caret on
    // 8, next is 12. There is no wrap, so after the last bookmark no target is set.
    if (auto it = document.bookmarks.upper_bound(line); it != document.bookmarks.end()) target = *it;
  } else if (auto it = document.bookmarks.lower_bound(line); it != document.bookmarks.begin()) {
    // lower_bound finds the first bookmark at or after the caret's line, so the one before it is
    // strictly above: 3 in the same example.
    target = *std::prev(it);
  }
  if (!target) return;
  const std::uint64_t p = doc::line_start_char(document, *target);
  if (select) {
    // Keeps the anchor and moves only the head, so repeated steps stretch the same selection. This
    // form leaves the navigation history alone.
    editor::set_selection(view, editor::primary_selection(view).anchor, p);
  } else {
    app::push_navigation_history(c.app);
    editor::set_selection(view, p, p);
  }
}

void delete_bookmarked_lines(doc::Document& document, editor::EditorView& view) {
  if (document.bookmarks.empty()) return;
  std::vector<doc::Selection> ranges;
  const std::uint64_t lines = doc::line_count(document);
  for (std::uint64_t line : document.bookmarks) {
    // A bookmark may name a line the document does not have; it is passed over.
    if (line >= lines) continue;
    const std::uint64_t end = line + 1 < lines ? doc::line_start_char(document, line + 1) : doc::char_count(document);
    ranges.push_back({doc::line_start_char(document, line), end});
  }
  if (ranges.empty()) return;
  ranges = doc::normalize_selections(ranges, 0).selections;
  close_typing_group(document);
  // The replacements are counted after normalizing, since there must be one empty string for each
  // range that is left. All lines go in one transaction, so one undo brings them back.
  if (auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges,
                                       std::vector<std::string>(ranges.size())))
    editor::set_selections(view, *after);
}

// Searches the recorded positions in their stored order, not by size. With 40, 10, 25 stored and
// the head at 20, next takes 40, the first larger one from the front, and last takes 10, the first
// smaller one from the back.
void change_step(const doc::Document& document, editor::EditorView& view, bool next) {
  const std::uint64_t h = editor::primary_selection(view).head;
  const auto& positions = document.edit_positions;
  if (positions.empty()) return;
  std::optional<std::uint64_t> target;
  if (next) {
    if (auto it = std::find_if(positions.begin(), positions.end(), [&](std::uint64_t p) { return p > h; });
        it != positions.end())
      target = *it;
  } else {
    auto it = std::find_if(positions.rbegin(), positions.rend(), [&](std::uint64_t p) { return p < h; });
    // With no smaller position the step falls back to the newest entry at the back; the next
    // direction has no such fallback and stays put.
    target = it != positions.rend() ? *it : positions.back();
  }
  if (!target) return;
  // A recorded position can lie past the end once text was deleted, so it is limited to the text.
  const std::uint64_t p = std::min(*target, doc::char_count(document));
  editor::set_selection(view, p, p);
}

}  // namespace

std::string word_count_text(const doc::Document& document) {
  const std::string text = document.text.to_string();
  std::uint64_t words = 0;
  bool in_word = false;
  for (char32_t ch : editor::to_u32(text)) {
    const bool blank = editor::is_white_space(ch);
    // A word starts where a non-blank character follows a blank or the text's start, so
    // punctuation standing alone counts too: "a - b" has three words.
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return fmt::format("{} words, {} characters, {} lines, {} bytes", words, doc::char_count(document),
                     doc::line_count(document), text.size());
}

std::optional<std::string> character_report(const doc::Document& document, std::uint64_t head) {
  // A caret behind the last character has no character to report.
  if (head >= doc::char_count(document)) return std::nullopt;
  const char32_t ch = doc::document_char_at(document, head);
  std::string utf8;
  editor::append_utf8(utf8, ch);
  std::string bytes;
  for (unsigned char b : utf8) bytes += fmt::format("{}{:02X}", bytes.empty() ? "" : ", ", b);
  // The size of the UTF-8 text before the head. For "éa" with the head at 1 the report is 'a'
  // U+0061, decimal 97, UTF-8 [61], byte offset 2, because é takes two bytes.
  const std::uint64_t offset = doc::text_of_range(document, 0, head).size();
  return fmt::format("'{}' U+{:04X}, decimal {}, UTF-8 [{}], byte offset {}", utf8, static_cast<std::uint32_t>(ch),
                     static_cast<std::uint32_t>(ch), bytes, offset);
}

std::optional<DispatchResult> run_caret_command(const Call& c) {
  const std::string& id = c.call.id;
  if (!id.starts_with("editor.") && !id.starts_with("search.")) return std::nullopt;
  if (id == "editor.auto-complete") return std::nullopt;
  // Handled before the active view is looked up, so the prompt needs no open document.
  if (id == "search.goto") {
    c.app.goto_prompt = std::string();
    // Keys typed right after the command wait for the prompt's field, never reaching the text.
    c.ui.hold_keys_for_a_frame();
    c.ui.repaint().request_repaint();
    return DispatchResult::Done;
  }
  const auto* queued = std::find_if(std::begin(queued_motions), std::end(queued_motions),
                                    [&](const QueuedMotion& m) { return m.id == id; });
  static constexpr std::string_view search_ids[] = {
      "search.match-brace", "search.goto-brace", "search.select-brace", "search.toggle-bookmark",
      "search.next-bookmark", "search.previous-bookmark", "search.next-bookmark-select",
      "search.previous-bookmark-select", "search.clear-all-bookmarks", "search.delete-all-bookmarked-lines",
      "search.last-change", "search.next-change", "search.word-count", "search.character-properties"};
  // Other `search.` ids go back unanswered before the tab lookup, so the find bar's handler gets
  // them even with no tab open. A new `search.` branch below needs its id in this list or is never
  // reached.
  const bool search = std::find(std::begin(search_ids), std::end(search_ids), id) != std::end(search_ids);
  if (id.starts_with("search.") && !search) return std::nullopt;

  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return DispatchResult::Done;
  doc::Document& document = dv->entry.document;
  editor::EditorView& view = dv->view;

  if (queued != std::end(queued_motions)) {
    if (queued->history) app::push_navigation_history(c.app);
    view.column_anchor.reset();
    editor::queue_motion(document, view, {queued->motion, std::max<std::uint64_t>(c.app.dispatch->page_lines, 1),
                                          queued->extend});
  } else if (id.ends_with("word-end")) {
    close_typing_group(document);
    // Direction and extending are read from the id's wording: "previous" anywhere in it means
    // backwards, and the prefix `editor.select` means extend.
    editor::move_carets(document, view, id.find("previous") != std::string::npos ? Motion::PrevWordEnd : Motion::NextWordEnd,
                        1, id.starts_with("editor.select"), c.options);
  } else if (id == "editor.top-window") {
    caret_at_line_start(document, view, view.first_visible_line);
  } else if (id == "editor.bottom-window") {
    caret_at_line_start(document, view, view.last_visible_line);
  } else if (run_scroll(c, document, view)) {
  } else if (id == "editor.remove-last-caret") {
    remove_last_caret(view);
  } else if (id == "editor.remove-all-carets") {
    // Copied by value before the list it comes from is replaced.
    const doc::Selection keep = editor::primary_selection(view);
    view.selections = {keep};
    view.primary = 0;
  } else if (id == "editor.delete-word-left" || id == "editor.delete-word-right") {
    close_typing_group(document);
    // The first flag is the direction, forward for "right"; the second asks for a whole word,
    // where `edit.delete.delete` passes false.
    editor::delete_at_carets(document, view, id.ends_with("right"), true, c.options);
  } else if (id == "search.match-brace" || id == "search.goto-brace" || id == "search.select-brace") {
    brace(c, document, view, id == "search.select-brace");
  } else if (id == "search.toggle-bookmark") {
    // Must stay ahead of the next branch: this id also ends with `-bookmark` and would be taken
    // there for a step backwards.
    const std::uint64_t line = doc::char_to_line(document, editor::primary_selection(view).head);
    // erase returns how many entries it removed, so 0 means the line had no bookmark and gets one.
    if (!document.bookmarks.erase(line)) document.bookmarks.insert(line);
  } else if (id.find("bookmark-select") != std::string::npos || id.ends_with("-bookmark")) {
    bookmark_step(c, document, view, id.find("next") != std::string::npos, id.ends_with("select"));
  } else if (id == "search.clear-all-bookmarks") {
    document.bookmarks.clear();
    document.bookmark_names.clear();
  } else if (id == "search.delete-all-bookmarked-lines") {
    delete_bookmarked_lines(document, view);
  } else if (id == "search.last-change" || id == "search.next-change") {
    change_step(document, view, id == "search.next-change");
  } else if (id == "search.word-count") {
    app::set_status(c.app, word_count_text(document), app::StatusKind::Information);
  } else if (id == "search.character-properties") {
    // At the text's end there is no report, and the status line keeps what it showed.
    if (auto text = character_report(document, editor::primary_selection(view).head))
      app::set_status(c.app, *text, app::StatusKind::Information);
  } else {
    // An `editor.` id that no branch knows is passed on to the next handler.
    return std::nullopt;
  }
  return DispatchResult::Done;
}

}  // namespace penwright::commands
