// The view commands: appearance settings, font size, spacing, toolbars, the unsaved window flags,
// column mode, folding and the highlighting language.
#include <algorithm>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/command_state.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_state.hpp"
#include "editor/motion.hpp"
#include "find/find_state.hpp"
#include "lang/fold.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"

namespace penwright::commands {

namespace {

using Mutator = bool (*)(settings::SettingsStore&);
struct SettingCommand {
  std::string_view id;
  Mutator change;
};
// Each function here takes only the settings store; a command that needs a value or touches other
// state belongs in the chain in run_setting.
constexpr SettingCommand setting_commands[] = {
    {"view.toggle-word-wrap", settings::toggle_word_wrap},
    {"view.display-line-numbers", settings::toggle_line_numbers},
    {"view.display-ruler", settings::toggle_ruler},
    {"view.document-map", settings::toggle_document_map},
    {"view.line-change-indicator", settings::toggle_change_marks},
    {"view.show-spaces-tabs", settings::toggle_show_whitespace},
    {"view.show-line-endings", settings::toggle_show_line_endings},
    {"view.show-page-breaks-as-lines", settings::toggle_page_breaks},
    {"view.column-markers.show-column-markers", settings::toggle_column_guide},
    {"view.column-markers.no-scroll-left-side-of-marker-1", settings::toggle_pin_columns},
    {"view.increase-font-size", settings::zoom_in_font},
    {"view.decrease-font-size", settings::zoom_out_font},
    {"view.toolbars-windows.toolbars.main", settings::toggle_toolbar},
    {"view.toolbars-windows.toolbars.web", settings::toggle_web_toolbar},
    {"view.toolbars-windows.status-bar", settings::toggle_status_bar},
};

// Returns false only when the id is neither in the table nor in the chain, which lets
// run_view_command go on to its other commands.
bool run_setting(const Call& c) {
  const std::string& id = c.call.id;
  settings::SettingsStore& store = *c.app.settings;
  for (const SettingCommand& s : setting_commands) {
    if (s.id == id) {
      s.change(store);
      return true;
    }
  }
  if (id == "view.spacing.single") settings::set_line_spacing(store, 1.0f);
  else if (id == "view.spacing.1-1-2-spacing") settings::set_line_spacing(store, 1.5f);
  else if (id == "view.spacing.double-spacing") settings::set_line_spacing(store, 2.0f);
  else if (id == "view.toolbars-windows.toolbars.large-icons") settings::set_toolbar_large(store, true);
  else if (id == "view.toolbars-windows.toolbars.small-icons") settings::set_toolbar_large(store, false);
  else if (id == "view.toolbars-windows.toolbars.icon-and-text") settings::set_toolbar_style(store, "both");
  else if (id == "view.toolbars-windows.toolbars.icon-only") settings::set_toolbar_style(store, "icon");
  else if (id == "view.toolbars-windows.toolbars.text-only") settings::set_toolbar_style(store, "text");
  else if (id == "view.toolbars-windows.toolbars.show-all-toolbars") {
    // The two flags set below live in the dispatch state and not in the settings store, so showing
    // all toolbars has to write to both places.
    settings::show_all_toolbars(store);
    c.app.dispatch->html_toolbar = true;
    c.app.dispatch->git_toolbar = true;
  } else {
    return false;
  }
  return true;
}

// Gives the last line of the region that starts at this line, if one is found. Callers still test
// that the end lies past the line before they fold.
std::optional<std::uint64_t> region_end(const doc::Document& document, std::uint64_t line, std::uint64_t tab_width,
                                        std::uint64_t limit) {
  return lang::find_fold_range(lang::language_by_id(document.language), lang::document_line_source(document), line,
                               doc::line_count(document), tab_width, limit);
}

void collapse_all(const doc::Document& document, editor::EditorView& view, std::uint64_t tab_width) {
  // Starting from no folds makes each toggle_fold call below add a fold instead of opening an
  // existing one.
  view.folds.clear();
  const std::uint64_t lines = doc::line_count(document);
  for (std::uint64_t line = 0; line < lines;) {
    const auto end = region_end(document, line, tab_width, lang::collapse_all_scan_limit);
    if (end && *end > line) {
      editor::toggle_fold(view, line, *end);
      line = *end + 1;
    } else {
      ++line;
    }
  }
}

// Tries three things in order and stops at the first that applies: toggle an existing fold that
// covers the cursor line, fold a selection that spans more than one line, or fold the region that
// starts at the cursor line. The cursor is the head of the primary selection.
void hide_show_selection(const doc::Document& document, editor::EditorView& view, std::uint64_t tab_width) {
  const doc::Selection primary = editor::primary_selection(view);
  const std::uint64_t l = doc::char_to_line(document, primary.head);
  for (const editor::Fold& f : view.folds) {
    if (f.start == l || (f.start < l && l <= f.end)) {
      // toggle_fold can change view.folds, which this loop is walking, so the return has to follow
      // at once.
      editor::toggle_fold(view, f.start, f.end);
      return;
    }
  }
  const editor::LineSpan span = editor::selected_line_span(document, primary);
  if (span.last > span.first) {
    editor::toggle_fold(view, span.first, span.last);
    // Drops the selection and puts the caret at the end of the first line, so it does not stay
    // among the lines just folded. Running the command again then finds this fold by its start
    // line and toggles it back.
    const std::uint64_t p = doc::line_end_char(document, span.first);
    editor::set_selection(view, p, p);
    return;
  }
  if (auto end = region_end(document, l, tab_width, lang::gutter_fold_scan_limit); end && *end > l)
    editor::toggle_fold(view, l, *end);
}

}  // namespace

// Setting commands are tried first and need no document, while folding and language commands do.
// Without an active document those are still reported as Done; nullopt is kept for ids that no
// group here knows.
std::optional<DispatchResult> run_view_command(const Call& c) {
  const std::string& id = c.call.id;
  if (run_setting(c)) return DispatchResult::Done;
  if (id == "view.highlight-all-selected") {
    c.app.find_bar->highlight_selected = !c.app.find_bar->highlight_selected;
    return DispatchResult::Done;
  }
  if (id == "column.column-mode") {
    c.app.column_mode = !c.app.column_mode;
    app::set_status(c.app, c.app.column_mode ? "Column mode: drag to select a rectangle (word wrap is paused)"
                                             : "Column mode off",
                    app::StatusKind::Information);
    return DispatchResult::Done;
  }
  const bool folding = id == "view.hide-show-lines.expand-all" || id == "view.hide-show-lines.collapse-all" ||
                       id == "view.hide-show-lines.hide-show-selection";
  const auto language = language_for_view_as_command(id);
  if (!folding && !language) return std::nullopt;
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return DispatchResult::Done;
  doc::Document& document = dv->entry.document;
  if (language) {
    // Stores the id of the definition the lookup returned, so the document agrees with the
    // language entry actually chosen.
    document.language = lang::language_by_id(*language).id;
  } else if (id == "view.hide-show-lines.expand-all") {
    dv->view.folds.clear();
  } else if (id == "view.hide-show-lines.collapse-all") {
    collapse_all(document, dv->view, c.options.tab_width);
  } else {
    hide_show_selection(document, dv->view, c.options.tab_width);
  }
  return DispatchResult::Done;
}

}  // namespace penwright::commands
