// The line range of an operation, range replacement and HTML snippet insertion.
#include "textops/range_ops.hpp"

#include <algorithm>

#include <penwright-text/unicode.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/tab.hpp"
#include "textops/handler.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

// Works out which characters an operation covers and replaces them in the active document.
// operation_line_range widens the primary selection to whole lines, while selection_text reads it
// as it is. Both writers get their document from editable_view, close the undo group, replace one
// range as a standalone transaction and move the selection only if that succeeded. Positions count
// characters, not bytes.
bool blank_line(const doc::Document& document, std::uint64_t line) {
  const std::string content = doc::line_text(document, line);
  for (std::size_t pos = 0; pos < content.size();)
    if (!text::is_white_space(text::next_char(content, pos))) return false;
  return true;
}

std::optional<app::DocumentView> editable_view(app::App& app) {
  const auto active = app::active_document_view(app);
  if (!active || active->entry.document.read_only || active->entry.hex_view) return std::nullopt;
  return active;
}

}  // namespace

std::optional<CharRange> operation_line_range(const app::App& app, bool paragraph) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr) return std::nullopt;
  const doc::Document& document = entry->document;
  const doc::Selection selection = editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab]));
  std::uint64_t first = doc::char_to_line(document, selection.start());
  std::uint64_t last = doc::char_to_line(document, selection.end());
  // A selection ending at the very start of a line takes in nothing of it: from row 2 to the start
  // of row 4 covers rows 2 and 3.
  if (first < last && doc::line_start_char(document, last) == selection.end()) --last;
  if (selection.anchor == selection.head) {
    // A bare caret means the whole document, or in paragraph mode the lines around it up to a
    // blank line or either end.
    const std::uint64_t last_line = doc::line_count(document) - 1;
    if (!paragraph) {
      first = 0;
      last = last_line;
    } else {
      while (first > 0 && !blank_line(document, first - 1)) --first;
      while (last < last_line && !blank_line(document, last + 1)) ++last;
    }
  }
  // The last line's terminator is included, so a replacement without one would join the line that
  // follows.
  return CharRange{doc::line_start_char(document, first),
                   doc::line_end_char(document, last) + doc::line_terminator_at(document, last).size()};
}

void replace_active_range(app::App& app, CharRange range, std::string result) {
  const auto active = editable_view(app);
  if (!active) return;
  doc::Document& document = active->entry.document;
  // An identical result returns early, adding no undo step and leaving the selection alone.
  if (doc::range_equals(document, range.start, range.end, result)) return;
  document.group_closed = true;
  // Counted now, because the string is moved away below.
  const std::uint64_t chars = doc::count_chars(result);
  // Moved, not listed in braces: an initializer list would copy a large result once more.
  std::vector<std::string> texts;
  texts.push_back(std::move(result));
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{range.start, range.end}}, std::move(texts)))
    return;
  // Selects the new text: 5 characters placed at 10 select 10 to 15.
  editor::set_selection(active->view, range.start, range.start + chars);
}

void insert_html_snippet(app::App& app, const text::HtmlSnippet& snippet) {
  const auto active = editable_view(app);
  if (!active) return;
  doc::Document& document = active->entry.document;
  const doc::Selection selection = editor::primary_selection(active->view);
  document.group_closed = true;
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{selection.start(), selection.end()}},
                           {snippet.text}))
    return;
  // The snippet's caret is a byte offset, limited to the text's size so that substr cannot throw.
  // The bytes before it are then counted as characters: a two-byte letter and three ASCII ones put
  // byte 5 at 4 characters.
  const std::size_t caret_bytes = std::min<std::uint64_t>(snippet.caret, snippet.text.size());
  const std::uint64_t caret = selection.start() + doc::count_chars(std::string_view(snippet.text).substr(0, caret_bytes));
  editor::set_selection(active->view, caret, caret);
}

std::string selection_text(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr) return {};
  const doc::Selection selection = editor::primary_selection(editor::active_pane((*app.tabs)[app.active_tab]));
  return doc::text_of_range(entry->document, selection.start(), selection.end());
}

text::ParagraphOptions paragraph_options(const app::App& app) {
  // A stored wrap width below 10 is raised to 10, the slider's lower end.
  return text::ParagraphOptions{std::max<std::uint64_t>(app.text_op_dialogs->wrap_width, 10), column_tab_width(app),
                                app.text_op_dialogs->hyphen_breaks};
}

}  // namespace penwright::textops
