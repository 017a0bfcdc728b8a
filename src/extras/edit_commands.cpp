/*
 * Makes two edits of the active document, each a standalone step in its history: a line terminator
 * added after the caret's line, and lines re-indented by their braces. Both set group_closed
 * before calling doc::replace_ranges, and set the selection only once the replacement has
 * succeeded. Positions are counted in characters, not bytes.
 */
#include "extras/edit_commands.hpp"

#include <string>
#include <vector>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher.hpp"
#include "doc/history.hpp"
#include "doc/utf8_text.hpp"
#include "editor/motion.hpp"
#include "editor/tab.hpp"
#include "extras/reindent.hpp"
#include "lang/language.hpp"

namespace penwright::extras {

namespace {

// A "//" line comment stands in for braces; css and json are accepted by id, whatever their
// comment style.
bool uses_braces(std::string_view language_id) {
  const lang::LanguageDef& language = lang::language_by_id(language_id);
  return language.line_comment == "//" || language.id == "css" || language.id == "json";
}

std::string indent_unit(const app::App& app) {
  const editor::EditOptions options = commands::edit_options_from(app.settings->prefs);
  return options.insert_spaces ? std::string(options.tab_width, ' ') : std::string("\t");
}

// A line of blanks only is returned whole, because find_first_not_of then gives npos.
std::string leading_blanks(std::string_view line) { return std::string(line.substr(0, line.find_first_not_of(" \t"))); }

}  // namespace

void insert_line_below(app::App& app) {
  const auto active = app::active_document_view(app);
  if (!active) return;
  doc::Document& document = active->entry.document;
  const doc::Selection before = editor::primary_selection(active->view);
  const std::uint64_t at = doc::line_end_char(document, doc::char_to_line(document, before.head));
  const std::string terminator(doc::line_ending_text(document.line_ending));
  document.group_closed = true;
  if (!doc::replace_ranges(document, doc::TransactionKind::Standalone, {{at, at}}, {terminator})) return;
  // An anchor on a later line moves with its text.
  const std::uint64_t shift = terminator.size();
  // With the line end at 10 and a two-character terminator, an anchor at 14 moves to 16, while a
  // caret at 10 stays before the new line.
  const auto kept = [&](std::uint64_t position) { return position > at ? position + shift : position; };
  editor::set_selection(active->view, kept(before.anchor), kept(before.head));
}

bool reindent_selection(app::App& app) {
  const auto active = app::active_document_view(app);
  if (!active || !uses_braces(active->entry.document.language)) {
    app::problem(app, "Re-indent needs a language with braces");
    return false;
  }
  doc::Document& document = active->entry.document;
  const doc::Selection selection = editor::primary_selection(active->view);
  // A bare caret means the whole document; a selection is widened to whole lines.
  const editor::LineSpan lines = selection.anchor == selection.head
                                     ? editor::LineSpan{0, doc::line_count(document) - 1}
                                     : editor::selected_line_span(document, selection);
  const std::uint64_t start = doc::line_start_char(document, lines.first);
  const std::uint64_t end = doc::line_end_char(document, lines.last);
  // The first line's own blanks keep the block at its present level; from the document's first
  // line the level starts at nothing.
  const std::string base = lines.first == 0 ? std::string() : leading_blanks(doc::line_text(document, lines.first));
  std::string text = reindent_text(doc::text_of_range(document, start, end), base, indent_unit(app));
  // Text already in shape counts as success and adds no history step.
  if (doc::range_equals(document, start, end, text)) return true;
  // Counted before the text is moved away, and in characters, since a letter such as "é" takes two
  // bytes.
  const std::uint64_t chars = doc::count_chars(text);
  document.group_closed = true;
  std::vector<std::string> texts;
  texts.push_back(std::move(text));
  if (doc::replace_ranges(document, doc::TransactionKind::Standalone, {{start, end}}, std::move(texts)))
    editor::set_selection(active->view, start, start + chars);
  return true;
}

}  // namespace penwright::extras
