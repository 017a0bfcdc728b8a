/*
 * Runs one macro or script command step on the App. AppHost::run_command_step brings the target
 * document's tab to the front, passes the step to run_command_step_now and then goes back to the
 * earlier tab where that still makes sense. run_command_step_now carries out caret motions, pastes
 * and steps with recorded parameters directly, and leaves the rest to the command dispatcher. The
 * direct steps act on the active tab's document, which is why the tab has to be switched first.
 * Parameters come as JSON and are read through small helpers that treat a missing value and one of
 * the wrong type alike.
 */
#include "automation_ui/host/host_command.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "editor/motion.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "hex/hex_view.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

using automation::DocumentId;
using automation::HostResult;
using automation::HostStatus;
using editor::Motion;

// Returns a pointer into params, valid only while params lives, or null when the key is absent or
// params is not an object. A key holding JSON null still counts as present.
const nlohmann::json* member(const nlohmann::json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

HostResult<DocumentId> require_active_document(const app::App& app) {
  if (app.active_tab >= app.tabs->size()) return std::unexpected(std::string("no document is open"));
  return (*app.tabs)[app.active_tab].document_id;
}

HostStatus dispatch_command_step(app::App& app, brisa::ui::Ui& ui, std::string_view id, const nlohmann::json& params) {
  const commands::CommandCall call = brisa::keymap::make_command_call(std::string(id), params);
  // Only Refused becomes an error; any other dispatch result counts as success for the step.
  if (commands::run_command(app, ui, call) == commands::DispatchResult::Refused)
    return std::unexpected(fmt::format("{} is not available here", commands::command_label(app, id)));
  return {};
}

struct CaretMotion {
  std::string_view id;
  Motion motion;
  bool extend;
};
// Maps command ids to motions; the select variants use the same motions with extend set. The array
// size is fixed at 16, so adding a row means raising it.
constexpr std::array<CaretMotion, 16> caret_motions{{
    {"editor.word-left", Motion::WordLeft, false},         {"editor.word-right", Motion::WordRight, false},
    {"editor.start-line", Motion::LineStart, false},       {"editor.end-line", Motion::LineEnd, false},
    {"editor.top-file", Motion::FileStart, false},         {"editor.bottom-file", Motion::FileEnd, false},
    {"editor.page-up", Motion::PageUp, false},             {"editor.page-down", Motion::PageDown, false},
    {"editor.previous-paragraph", Motion::PrevParagraph, false},
    {"editor.next-paragraph", Motion::NextParagraph, false},
    {"editor.select-word-left", Motion::WordLeft, true},   {"editor.select-word-right", Motion::WordRight, true},
    {"editor.select-line-start", Motion::LineStart, true}, {"editor.select-line-end", Motion::LineEnd, true},
    {"editor.select-file-start", Motion::FileStart, true}, {"editor.select-file-end", Motion::FileEnd, true},
}};

// Prepares the move as AppHost::press_key does: closes the undo group, drops the column anchor and
// moves by at least one line per page. A change to one most likely belongs in the other too.
HostStatus caret_motion(app::App& app, const CaretMotion& m) {
  const auto id = require_active_document(app);
  if (!id) return std::unexpected(id.error());
  const auto view = document_view(app, *id);
  if (!view) return std::unexpected(view.error());
  view->entry->document.group_closed = true;
  view->pane->column_anchor.reset();
  editor::move_carets(view->entry->document, *view->pane, m.motion,
                      std::max<std::uint64_t>(1, app.dispatch->page_lines), m.extend,
                      commands::edit_options_from(app.settings->prefs));
  view->pane->reveal_caret = true;
  return {};
}

HostStatus insert_line(app::App& app) {
  const auto id = require_active_document(app);
  if (!id) return std::unexpected(id.error());
  const auto view = editable_document_view(app, *id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  // The break goes at the end of the primary caret's line, wherever in the line the caret stands,
  // so the line is not split.
  const std::uint64_t end = doc::line_end_char(doc, doc::char_to_line(doc, editor::primary_selection(*view->pane).head));
  doc.group_closed = true;
  const auto after = doc::replace_ranges(doc, doc::TransactionKind::Standalone, {{end, end}},
                                         {std::string(doc::line_ending_text(doc.line_ending))});
  // Without a result from the edit the selections stay as they were.
  if (after) editor::set_selections(*view->pane, *after);
  return {};
}

// Differs from AppHost::insert_text in that it inserts even in overwrite mode and is recorded as a
// Standalone change, not as Typing.
HostStatus paste_text_step(app::App& app, DocumentId id, std::string_view text) {
  const auto view = editable_document_view(app, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  const std::string converted = to_document_line_breaks(text, doc.line_ending);
  doc.group_closed = true;
  // Forced insertion: overwrite mode does not overwrite a paste.
  const bool overwrite = std::exchange(view->pane->overwrite, false);
  editor::insert_text_at_carets(doc, *view->pane, converted, doc::TransactionKind::Standalone);
  // The user's mode goes back right after the insertion; a return added between the two would
  // leave the pane in insert mode.
  view->pane->overwrite = overwrite;
  view->pane->reveal_caret = true;
  return {};
}

// Pages are parted by form feeds and counted from 1. In "ab\fcd\fe", page 2 starts at character 3
// and page 3 at 6; a page past the last gives the end of the text, 7. Pages 0 and 1 both give the
// start.
std::uint64_t page_start_char(const doc::Document& doc, std::uint64_t page) {
  if (page < 2 || doc.text.empty()) return 0;
  const std::string text = doc.text.to_string();
  std::uint64_t chars = 0, feeds = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes. The count goes up before
    // the form feed test, so the returned index lies just after the feed.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
    if (text[i] == '\f' && ++feeds == page - 1) return chars;
  }
  return chars;
}

// Leaves a single selection. With extend the primary anchor stays and only the head moves;
// otherwise both ends land on the target. The anchor has to be read before the selections are
// replaced.
void move_to(editor::EditorView& pane, std::uint64_t target, bool extend) {
  const std::uint64_t anchor = extend ? editor::primary_selection(pane).anchor : target;
  pane.selections = {doc::Selection{anchor, target}};
  pane.primary = 0;
  pane.reveal_caret = true;
}

// A page takes precedence over line and column. Without a page, a missing or zero line means the
// caret's own line, and a missing or zero column means the start of that line.
HostStatus goto_position_step(app::App& app, DocumentId id, const nlohmann::json& params) {
  const bool extend = flag_param(params, "select");
  const auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  std::uint64_t target = 0;
  if (const auto page = unsigned_param(params, "page")) {
    target = page_start_char(doc, *page);
  } else {
    std::uint64_t line = doc::char_to_line(doc, editor::primary_selection(*view->pane).head);
    if (const auto l = unsigned_param(params, "line"); l && *l >= 1) line = std::min(*l - 1, doc::line_count(doc) - 1);
    std::uint64_t offset = 0;
    if (const auto c = unsigned_param(params, "column"); c && *c >= 1) {
      // The column counts graphemes, so a letter with a combining accent is one column. A column
      // past the line's last start uses that last start.
      const std::vector<std::uint64_t> starts = doc::line_grapheme_starts(doc, line);
      offset = *c - 1 < starts.size() ? starts[*c - 1] : starts.back();
    }
    target = doc::line_start_char(doc, line) + offset;
  }
  move_to(*view->pane, target, extend);
  doc.group_closed = true;
  return {};
}

// A non-negative index picks a bookmark directly, counted from 0 in line order, and one past the
// last goes to the first. With no index, or a negative one, the search goes from the caret's line
// in the given direction. No bookmarks at all is a success that moves nothing.
HostStatus goto_bookmark_step(app::App& app, DocumentId id, std::optional<std::int64_t> index, bool forward, bool extend) {
  const auto view = document_view(app, id);
  if (!view) return std::unexpected(view.error());
  const doc::Document& doc = view->entry->document;
  const std::set<std::uint64_t>& marks = doc.bookmarks;
  if (marks.empty()) return {};
  const std::uint64_t current = doc::char_to_line(doc, editor::primary_selection(*view->pane).head);
  std::uint64_t line = 0;
  if (index && *index >= 0) {
    line = static_cast<std::uint64_t>(*index) < marks.size() ? *std::next(marks.begin(), *index) : *marks.begin();
  } else if (forward) {
    // Strictly after the caret's line, wrapping to the first: with bookmarks on 3, 10 and 20, a
    // caret on 10 goes to 20, and one on 20 goes to 3.
    const auto after = marks.upper_bound(current);
    line = after == marks.end() ? *marks.begin() : *after;
  } else {
    const auto at = marks.lower_bound(current);
    // The mark before the first one not above the caret's line, wrapping to the last: with 3, 10
    // and 20, a caret on 10 goes to 3, and one on 3 goes to 20.
    line = at == marks.begin() ? *marks.rbegin() : *std::prev(at);
  }
  // A bookmark beyond the last line is brought back to the last line.
  move_to(*view->pane, doc::line_start_char(doc, std::min(line, doc::line_count(doc) - 1)), extend);
  return {};
}

HostStatus hex_insert_delete_step(app::App& app, const nlohmann::json& params) {
  const auto id = require_active_document(app);
  if (!id) return std::unexpected(id.error());
  const auto view = document_view(app, *id);
  if (!view) return std::unexpected(view.error());
  if (!view->entry->hex_view) return std::unexpected(std::string("the document is not in hex mode"));
  const auto insert = unsigned_param(params, "insert");
  // One call allocates what it inserts: keep it to what the prompt would allow.
  if (insert && *insert > max_hex_insert)
    return std::unexpected(fmt::format("at most {} bytes can be inserted at once", max_hex_insert));
  // Insert wins when both are given. The same test sets the direction passed on, so a step without
  // a usable insert is a delete, with count 0 if that is unusable too.
  const std::uint64_t count = insert ? *insert : unsigned_param(params, "delete").value_or(0);
  return hex::hex_insert_delete(*view->entry->hex_view, count, !insert);
}

// Turns a conversion name into an encoding command with its encoding. All rows convert the text
// except from-ebcdic, which views the file as CP37 instead. A value that is not a string matches
// no row and is refused.
HostStatus named_conversion(app::App& app, brisa::ui::Ui& ui, const nlohmann::json& value) {
  struct Conversion {
    std::string_view name, command, encoding;
  };
  static constexpr Conversion conversions[] = {
      {"to-ebcdic", "file.convert-to.encoding", "CP37"},        {"from-ebcdic", "view.view-as-file-encoding", "CP37"},
      {"unicode-to-ascii", "file.convert-to.encoding", "WIN-1252"}, {"ascii-to-unicode", "file.convert-to.encoding", "UTF-8"},
      {"ansi-to-oem", "file.convert-to.encoding", "CP437"},      {"oem-to-ansi", "file.convert-to.encoding", "WIN-1252"}};
  const std::string name = value.is_string() ? value.get<std::string>() : std::string();
  const auto it = std::ranges::find(conversions, name, &Conversion::name);
  if (it == std::end(conversions)) return std::unexpected(fmt::format("unknown conversion {}", name));
  return dispatch_command_step(app, ui, it->command, nlohmann::json{{"encoding", it->encoding}});
}

}  // namespace

bool has_param(const nlohmann::json& params, std::string_view key) { return member(params, key) != nullptr; }

// Accepts whole numbers of zero or more. A JSON integer may be stored signed or unsigned, so both
// forms are read: 5 passes in either, while -1, 2.0 and "5" give nothing.
std::optional<std::uint64_t> unsigned_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = member(params, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  const auto n = v->get<std::int64_t>();
  return n >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(n)) : std::nullopt;
}

std::optional<std::int64_t> signed_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = member(params, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX would turn negative when read as signed, so it is refused
  // first.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return v->get<std::int64_t>();
}

// Only a JSON true counts; 1 and "true" read as false.
bool flag_param(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = member(params, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Order matters: the direct handlers are tried first, and most apply only when the step carries
// their parameter. The same id without it falls through to the dispatcher at the end, so
// search.goto without a line or page goes there.
HostStatus run_command_step_now(app::App& app, brisa::ui::Ui& ui, std::string_view id, const nlohmann::json& params) {
  if (const auto m = std::ranges::find(caret_motions, id, &CaretMotion::id); m != caret_motions.end())
    return caret_motion(app, *m);
  if (id == "edit.insert.line") return insert_line(app);
  if (id == "edit.paste") {
    const std::string text = commands::active_register_text(app);
    const auto doc = require_active_document(app);
    if (!doc) return std::unexpected(doc.error());
    return paste_text_step(app, *doc, text);
  }
  const bool bookmark_with_index = id == "search.next-bookmark" && has_param(params, "index");
  const bool bookmark_select = id == "search.next-bookmark-select" || id == "search.previous-bookmark-select";
  const bool goto_with_place = id == "search.goto" && (has_param(params, "line") || has_param(params, "page"));
  if (bookmark_with_index || bookmark_select || goto_with_place) {
    const auto doc = require_active_document(app);
    if (!doc) return std::unexpected(doc.error());
    if (goto_with_place) return goto_position_step(app, *doc, params);
    // Selecting bookmark steps fall past this line and pass extend as true, whereas a step with an
    // index extends only if its own select flag says so.
    if (bookmark_with_index)
      return goto_bookmark_step(app, *doc, signed_param(params, "index"), true, flag_param(params, "select"));
    return goto_bookmark_step(app, *doc, std::nullopt, id == "search.next-bookmark-select", true);
  }
  if (id == "column.column-mode" && has_param(params, "on")) {
    // Sets the mode to the recorded state, so replaying the step twice has the same result as
    // once.
    app.column_mode = flag_param(params, "on");
    return {};
  }
  const bool column_step = ((id == "column.cut-columns" || id == "column.delete-columns") && has_param(params, "count")) ||
                           (id == "column.insert-number" && has_param(params, "start")) ||
                           (id == "column.insert-fill-columns" && has_param(params, "text"));
  if (column_step) {
    const auto doc = require_active_document(app);
    if (!doc) return std::unexpected(doc.error());
    return run_column_step(app, ui, *doc, id, params);
  }
  if (id == "edit.hex-functions.hex-edit" && has_param(params, "on")) {
    const auto doc = require_active_document(app);
    if (!doc) return std::unexpected(doc.error());
    const auto entry = app.documents->find(*doc);
    if (entry == app.documents->end()) return std::unexpected(automation::document_not_open(*doc));
    // The step names a wanted state; when the document is already in it, nothing is dispatched.
    if (entry->second.hex_view.has_value() == flag_param(params, "on")) return {};
    return dispatch_command_step(app, ui, id, params);
  }
  if (id == "edit.hex-functions.hex-insert-delete" && (has_param(params, "insert") || has_param(params, "delete")))
    return hex_insert_delete_step(app, params);
  if (id == "file.convert-to.encoding" && has_param(params, "conversion"))
    return named_conversion(app, ui, *member(params, "conversion"));
  return dispatch_command_step(app, ui, id, params);
}

// Without an id the step applies to the active document, and with no tab at all it still runs,
// since some commands need no document.
HostStatus AppHost::run_command_step(std::optional<DocumentId> id, std::string_view command, const nlohmann::json& params) {
  if (!id) {
    if (app_.active_tab >= app_.tabs->size()) return run_command_step_now(app_, ui_, command, params);
    id = (*app_.tabs)[app_.active_tab].document_id;
  }
  // Remembers the document, not the tab index, because the step itself may open, close or move
  // tabs.
  const bool noted = app_.active_tab < app_.tabs->size();
  const DocumentId previous = noted ? (*app_.tabs)[app_.active_tab].document_id : 0;
  if (!noted || previous != *id) {
    const std::size_t tab = first_tab_showing(app_, *id);
    if (tab >= app_.tabs->size()) return std::unexpected(automation::document_not_open(*id));
    app_.active_tab = tab;
  }
  HostStatus result = run_command_step_now(app_, ui_, command, params);
  // Goes back only if the target is still in front. A step that brought up another document, such
  // as a new file, leaves that one active.
  const bool still_target = app_.active_tab < app_.tabs->size() && (*app_.tabs)[app_.active_tab].document_id == *id;
  if (noted && previous != *id && still_target) {
    // If the earlier document was closed by the step, the active tab stays where it is.
    if (const std::size_t back = first_tab_showing(app_, previous); back < app_.tabs->size()) app_.active_tab = back;
  }
  return result;
}

}  // namespace penwright::automation_ui
