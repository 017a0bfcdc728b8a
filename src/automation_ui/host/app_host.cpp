// AppHost: documents, text, keys, registers, prompts, output, modes, tools and undo groups. The
// file operations are in app_host_files.cpp, find and replace in host_find.cpp, command steps in
// host_command.cpp and find or replace in files in host_files.cpp.
#include "automation_ui/host/app_host.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "automation_ui/automation_state.hpp"
#include "automation_ui/host/host_find.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/dispatcher_state.hpp"
#include "doc/history.hpp"
#include "editor/motion.hpp"
#include "editor/tab.hpp"
#include "editor/typing.hpp"
#include "penwright-automation/simple_ops.hpp"
#include "settings/store.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::automation_ui {

using automation::DocumentId;
using automation::HostResult;
using automation::HostStatus;

// The depth is a count, not a flag, because hosts may overlap: with two alive it is 2, and
// destroying one leaves 1, so the App still counts as being inside a host call. Deleting the copy
// operations keeps each increment matched by one decrement.
AppHost::AppHost(app::App& app, brisa::ui::Ui& ui) : app_(app), ui_(ui) { ++app_.automation->host_call_depth; }

AppHost::~AppHost() {
  if (app_.automation->host_call_depth > 0) --app_.automation->host_call_depth;
}

std::vector<DocumentId> AppHost::documents() { return host_documents(app_); }

// Gives nothing both when no tab is active and when the active tab names a document the store no
// longer holds, so an id returned here can be looked up at once.
std::optional<DocumentId> AppHost::active_document() {
  if (app_.active_tab >= app_.tabs->size()) return std::nullopt;
  const DocumentId id = (*app_.tabs)[app_.active_tab].document_id;
  if (!app_.documents->contains(id)) return std::nullopt;
  return id;
}

HostStatus AppHost::activate_document(DocumentId id) {
  // Checked before the search because several tabs can show one document. If tabs 1 and 3 both
  // show it and 3 is active, the search would jump to 1; this keeps the user on 3.
  if (app_.active_tab < app_.tabs->size() && (*app_.tabs)[app_.active_tab].document_id == id) return {};
  const std::size_t tab = first_tab_showing(app_, id);
  // first_tab_showing reports a miss as an index at or past the tab count, not as an optional.
  if (tab >= app_.tabs->size()) return std::unexpected(automation::document_not_open(id));
  app_.active_tab = tab;
  return {};
}

// Translates between two ways of counting: selections hold character indexes, while the offsets
// reported to automation are bytes. After a leading "é" the caret is at character 1 but
// caret_offset is 2.
HostResult<automation::DocInfo> AppHost::document_info(DocumentId id) {
  const auto view = document_view(app_, id);
  if (!view) return std::unexpected(view.error());
  const doc::Document& doc = view->entry->document;
  const doc::Selection sel = editor::primary_selection(*view->pane);
  automation::DocInfo info;
  info.path = doc.path;
  info.id = id;
  info.file_size = doc.text.len_bytes();
  info.caret_offset = byte_of_char(doc, sel.head);
  info.anchor_offset = byte_of_char(doc, sel.anchor);
  const std::uint64_t line = doc::char_to_line(doc, sel.head);
  // The line is reported from 1, but the column below counts characters from 0: a caret at
  // character 25 on a line that starts at character 20 gives column 5.
  info.line = line + 1;
  const std::uint64_t start = doc::line_start_char(doc, line);
  info.column = sel.head > start ? sel.head - start : 0;
  info.column_mode = app_.column_mode;
  info.hex_mode = view->entry->hex_view.has_value();
  info.modified = app::document_is_modified(*view->entry);
  info.revision = doc.revision;
  return info;
}

HostResult<std::string> AppHost::document_text(DocumentId id) {
  const auto entry = app_.documents->find(id);
  if (entry == app_.documents->end()) return std::unexpected(automation::document_not_open(id));
  return entry->second.document.text.to_string();
}

// Separates errors from empty results: an offset past the end is an error, while an empty or
// reversed range, or one that would split a character, gives an empty string. The end checks must
// come first, because the byte test below reads at these offsets.
HostResult<std::string> AppHost::document_text_range(DocumentId id, std::uint64_t from, std::uint64_t to) {
  const auto entry = app_.documents->find(id);
  if (entry == app_.documents->end()) return std::unexpected(automation::document_not_open(id));
  const rope::Rope& text = entry->second.document.text;
  const std::uint64_t length = text.len_bytes();
  if (from > length) return std::unexpected(offset_past_end(from, length));
  if (to > length) return std::unexpected(offset_past_end(to, length));
  if (to <= from) return std::string();
  // True when the offset falls within a UTF-8 character, whose later bytes have the form 10xxxxxx.
  // For "é" (C3 A9), offset 1 reads A9, and A9 & C0 is 80, so it is inside. Offset 0 and the end
  // are boundaries, and at the end there is no byte to read.
  const auto inside = [&](std::uint64_t at) {
    if (at == 0 || at == length) return false;
    const std::string b = text.slice_bytes(static_cast<std::size_t>(at), static_cast<std::size_t>(at) + 1);
    return (static_cast<unsigned char>(b[0]) & 0xC0) == 0x80;
  };
  if (inside(from) || inside(to)) return std::string();
  return text.slice_bytes(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

// Takes byte offsets and converts both before touching the pane, so a bad head offset leaves the
// old selection whole even when the anchor was good. Needs no editable view, as the text does not
// change.
HostStatus AppHost::select(DocumentId id, std::uint64_t anchor, std::uint64_t head) {
  const auto view = document_view(app_, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  const auto a = char_index_at_byte(doc, anchor);
  if (!a) return std::unexpected(a.error());
  const auto h = char_index_at_byte(doc, head);
  if (!h) return std::unexpected(h.error());
  doc.group_closed = true;
  view->pane->selections = {doc::Selection{*a, *h}};
  // All other carets are dropped, so the primary index has to return to the one selection left.
  view->pane->primary = 0;
  view->pane->goal_column.reset();
  view->pane->reveal_caret = true;
  return {};
}

// Inserts at every caret of the pane as typing would, so overwrite mode applies here, unlike in
// paste_text_step. Line breaks are first converted to the document's own kind, which keeps a
// script's "\n" from mixing endings in a CRLF file.
HostStatus AppHost::insert_text(DocumentId id, std::string_view text) {
  const auto view = editable_document_view(app_, id);
  if (!view) return std::unexpected(view.error());
  doc::Document& doc = view->entry->document;
  const std::string converted = to_document_line_breaks(text, doc.line_ending);
  // Closing the group before and after the edit keeps the inserted text from merging with typing
  // on either side of it in the undo history.
  doc.group_closed = true;
  editor::insert_text_at_carets(doc, *view->pane, converted, doc::TransactionKind::Typing);
  doc.group_closed = true;
  view->pane->reveal_caret = true;
  return {};
}

// Handles two kinds of key. Backspace and Delete change text and need an editable view; the motion
// keys need only a view, so they also work in a document that cannot be edited. Here extend
// matters for motions only.
HostStatus AppHost::press_key(DocumentId id, std::string_view key, bool extend) {
  const auto name = automation::canonical_key_name(key);
  if (!name) return std::unexpected(fmt::format("unknown key {}", key));
  const editor::EditOptions options = commands::edit_options_from(app_.settings->prefs);
  if (*name == "Backspace" || *name == "Delete") {
    const auto view = editable_document_view(app_, id);
    if (!view) return std::unexpected(view.error());
    editor::delete_at_carets(view->entry->document, *view->pane, *name == "Delete", false, options);
    view->pane->reveal_caret = true;
    return {};
  }
  using editor::Motion;
  // Has to cover each canonical key name other than Backspace and Delete, since the search result
  // below is used directly. A new name in canonical_key_name needs a row here or a branch above.
  static constexpr std::pair<std::string_view, Motion> motions[] = {
      {"Left", Motion::CharLeft},         {"Right", Motion::CharRight},        {"Up", Motion::LineUp},
      {"Down", Motion::LineDown},         {"Home", Motion::LineStart},         {"End", Motion::LineEnd},
      {"PageUp", Motion::PageUp},         {"PageDown", Motion::PageDown},      {"Ctrl+Home", Motion::FileStart},
      {"Ctrl+End", Motion::FileEnd},      {"Ctrl+Left", Motion::WordLeft},     {"Ctrl+Right", Motion::WordRight}};
  const auto motion = std::ranges::find(motions, *name, &std::pair<std::string_view, Motion>::first);
  const auto view = document_view(app_, id);
  if (!view) return std::unexpected(view.error());
  view->entry->document.group_closed = true;
  // A column selection anchor left from earlier would no longer fit the carets once they move.
  view->pane->column_anchor.reset();
  // A page_lines of 0 is raised to 1, so PageUp and PageDown are given a distance to move.
  editor::move_carets(view->entry->document, *view->pane, motion->second, std::max<std::uint64_t>(1, app_.dispatch->page_lines),
                      extend, options);
  view->pane->reveal_caret = true;
  return {};
}

HostResult<bool> AppHost::find(DocumentId id, std::string_view query, const automation::FindOptions& options) {
  return host_find(app_, id, query, options);
}

HostResult<std::uint64_t> AppHost::replace(DocumentId id, std::string_view query, std::string_view replacement,
                                           const automation::FindOptions& options) {
  return host_replace(app_, id, query, replacement, options);
}

// The cast goes by number, so the stored dialect and the automation dialect must keep the same
// values in the same order.
automation::AutomationDialect AppHost::dialect() {
  return static_cast<automation::AutomationDialect>(app_.automation->stored.dialect);
}

// The store holds three dialects; anything past Perl is read as Perl.
void AppHost::set_dialect(automation::AutomationDialect dialect) {
  app_.automation->stored.dialect = static_cast<automation::StoredDialect>(std::min<std::uint8_t>(dialect, 2));
}

std::string AppHost::clipboard_text() { return commands::active_register_text(app_); }

void AppHost::set_clipboard_text(std::string_view text) { commands::copy_to_clipboard(app_, ui_, std::string(text)); }

std::uint8_t AppHost::clipboard_index() { return app_.clipboards->active; }

HostStatus AppHost::select_clipboard(std::uint8_t index) {
  // Slots run from 0 to 9; an index of 10 or more leaves the active slot as it was.
  if (index >= 10) return std::unexpected(fmt::format("clipboard {} does not exist (0\u20139)", index));
  app_.clipboards->active = index;
  return {};
}

// The UI thread cannot wait for an answer here.
std::optional<std::string> AppHost::prompt_string(std::string_view prompt) {
  workspace::append_output_line(*app_.output_panel, fmt::format("A prompt cannot be shown here: {}", prompt), true);
  return std::nullopt;
}

std::optional<std::int64_t> AppHost::prompt_number(std::string_view prompt) {
  // Called only for the line it writes to the output panel; its result is empty in any case, so
  // there is no text to parse as a number.
  prompt_string(prompt);
  return std::nullopt;
}

// Queues the message and returns at once, so the caller does not wait for the user to dismiss it.
void AppHost::message_box(std::string_view text, std::string_view title) {
  app_.automation->messages.push_back({std::string(title), std::string(text)});
}

// Applies one action to the panel and to two lasting switches. output_writes decides whether Write
// lines are kept at all; output_panel_suppressed decides only whether a kept line may bring the
// panel up. Clear and Copy ignore both.
void AppHost::output(const automation::OutputAction& action) {
  namespace oa = automation::output_action;
  AutomationState& state = *app_.automation;
  workspace::OutputPanel& panel = *app_.output_panel;
  std::visit(
      [&]<class A>(const A& a) {
        if constexpr (std::is_same_v<A, oa::Clear>) {
          panel.lines.clear();
        } else if constexpr (std::is_same_v<A, oa::Copy>) {
          commands::copy_to_clipboard(app_, ui_, workspace::output_text(panel));
        } else if constexpr (std::is_same_v<A, oa::ShowOutput>) {
          state.output_writes = a.on;
        } else if constexpr (std::is_same_v<A, oa::ShowStatus>) {
          state.script_end_lines = a.on;
        } else if constexpr (std::is_same_v<A, oa::ShowWindow>) {
          panel.visible = a.on;
          // Hiding the window is remembered, so later writes still collect lines without reopening
          // the panel until a script shows it again.
          state.output_panel_suppressed = !a.on;
        } else if constexpr (std::is_same_v<A, oa::Write>) {
          // Leaves only the visitor; the line is dropped, not held back for when writing is turned
          // on again.
          if (!state.output_writes) return;
          workspace::append_output_line(panel, a.line, false);
          if (!state.output_panel_suppressed) panel.visible = true;
        }
      },
      action);
}

bool AppHost::output_visible() { return app_.output_panel->visible; }

// Looks among the project's tools before the stored ones, so a project tool hides a stored tool of
// the same name.
HostStatus AppHost::run_tool_named(std::string_view name) {
  // Returns a pointer into the list itself, or null when no name matches; it holds only as long as
  // that list is not changed. Among equal names the first wins.
  const auto named = [&](const automation::ToolList& list) -> const automation::ToolSpec* {
    const auto it = std::ranges::find(list.tools, name, &automation::ToolSpec::name);
    return it == list.tools.end() ? nullptr : &*it;
  };
  const automation::ToolSpec* tool = named(app_.automation->project_tools);
  if (!tool) tool = named(app_.automation->stored.tools);
  if (!tool) return std::unexpected(fmt::format("no tool is configured for {}", name));
  return request_tool_run(app_, ui_, *tool);
}

bool AppHost::insert_mode() {
  // With no tab to ask, insert mode is reported, the opposite of the pane's overwrite flag.
  if (app_.active_tab >= app_.tabs->size()) return true;
  return !editor::active_pane((*app_.tabs)[app_.active_tab]).overwrite;
}

void AppHost::set_insert_mode(bool insert) {
  if (app_.active_tab >= app_.tabs->size()) return;
  // Sets every pane of the tab although insert_mode reads only the active one, so the answer stays
  // the same when the user moves to another pane of a split.
  for (editor::EditorView& pane : (*app_.tabs)[app_.active_tab].panes) pane.overwrite = !insert;
}

// Pairs with end_undo_group. Both quietly ignore an id that is not open, so a document closed in
// the middle of a group does not turn the closing call into an error.
void AppHost::begin_undo_group(DocumentId id) {
  const auto it = app_.documents->find(id);
  if (it == app_.documents->end()) return;
  doc::begin_undo_group(it->second.document);
  // Without this the first edit in the group could join the typing that came before it.
  it->second.document.group_closed = true;
}

void AppHost::end_undo_group(DocumentId id) {
  if (const auto it = app_.documents->find(id); it != app_.documents->end()) doc::end_undo_group(it->second.document);
}

}  // namespace penwright::automation_ui
