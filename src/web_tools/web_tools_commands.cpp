/*
 * Starts the formatter and validator commands on the active document. Each takes its text through
 * sent_range, hands it to a background program and returns without waiting. The run is stored in
 * app.web_tools with the document's id and the place the text came from, which is what later ties
 * the result back to the document.
 */
#include "web_tools/web_tools_windows.hpp"

#include <fmt/format.h>

#include <penwright-text/chars.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "editor/view_state.hpp"
#include "lang/language.hpp"
#include "settings/store.hpp"
#include "web_tools/web_tools_state.hpp"

namespace penwright::web_tools {
namespace {

// anchor and head keep the direction of the selection, start and end are in text order: dragged
// back from 9 to 7 it is 9, 7, 7, 9.
struct SentRange {
  std::uint64_t anchor, head, start, end;
};

// The primary selection, or the whole document when it is empty.
SentRange sent_range(const doc::Document& document, const editor::EditorView& view) {
  const doc::Selection selection = editor::primary_selection(view);
  if (selection.start() == selection.end()) return {0, doc::char_count(document), 0, doc::char_count(document)};
  return {selection.anchor, selection.head, selection.start(), selection.end()};
}

// False means there was no active document. A missing formatter still counts as handled, because
// the window to name one opens.
bool start_formatter(app::App& app) {
  const auto active = app::active_document_view(app);
  if (!active) return false;
  const doc::Document& document = active->entry.document;
  const std::optional<std::string> line = formatter_command(app.settings->prefs.formatters, document.language);
  // A blank command is treated like a missing one.
  if (!line || text::trim_white_space(*line).empty()) {
    app.web_tools->formatters_open = true;
    app::information(app, fmt::format("No formatter is configured for {}", lang::language_by_id(document.language).name));
    return true;
  }
  app::information(app, fmt::format("Formatting with {}\u2026", formatter_name(*line)));
  const SentRange range = sent_range(document, active->view);
  std::string text = doc::text_of_range(document, range.start, range.end);
  // Worked out before the text is moved into spawn_formatter.
  const bool drop = drops_added_declaration(*line, range.start, text);
  app.web_tools->formatter_job.reset();  // stops the older run's program
  app.web_tools->formatter_job = FormatterJob{spawn_formatter(*line, std::move(text), app.web_tools->repaint),
                                              document.id, range.anchor, range.head, document.revision, *line, drop};
  return true;
}

bool start_validator(app::App& app, brisa::ui::Ui& ui) {
  const auto active = app::active_document_view(app);
  if (!active) return false;
  const doc::Document& document = active->entry.document;
  const SentRange range = sent_range(document, active->view);
  std::string text = doc::text_of_range(document, range.start, range.end);
  // The built-in check reads the text before spawn_tidy takes it, so its findings can be shown
  // while Tidy still runs.
  HtmlCheck check = check_html(text);
  app.web_tools->validator.reset();  // a check still running stops
  HtmlValidatorState state;
  state.tidy = spawn_tidy(std::move(text), app.web_tools->repaint);
  state.findings = std::move(check.findings);
  state.capped = check.capped;
  state.document_id = document.id;
  state.first_line = doc::char_to_line(document, range.start);
  state.start_char = range.start;
  app.web_tools->validator = std::move(state);
  // The window opens with the keyboard on its first location: no key of the next frame is the text's.
  if (const auto editor = app::active_editor_id(app)) ui.surrender_focus(*editor);
  return true;
}

}  // namespace

// nullopt means the id belongs to neither tool, which differs from false.
std::optional<bool> handle_web_tool_command(app::App& app, brisa::ui::Ui& ui, std::string_view id) {
  if (id == "tools.artistic-style") return start_formatter(app);
  if (id == "tools.html-validator") return start_validator(app, ui);
  return std::nullopt;
}

}  // namespace penwright::web_tools
