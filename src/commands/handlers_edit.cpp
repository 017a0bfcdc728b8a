// The edit and clipboard commands: undo and redo, copy, cut and paste through the clipboard
// registers, selection, insertion and deletion, line moves, read-only and the hex view switch.
#include <fmt/format.h>

#include <penwright-io/encoding.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "brisa-ui/ui.hpp"
#include "commands/clipboard_slots.hpp"
#include "commands/clipboard_slots_state.hpp"
#include "commands/date_time.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "doc/history.hpp"
#include "editor/line_ops.hpp"
#include "editor/motion.hpp"
#include "editor/typing.hpp"
#include "hex/hex_sync.hpp"

namespace penwright::commands {

namespace {

// Runs the `edit.` commands on the active tab. run_edit_command accepts only ids from its list
// and, while a hex view is open, offers the command to that view before the text. Copy, cut and
// paste work through the active clipboard register, which run_clipboard_command chooses and which
// stays chosen for later calls. Edits made here through replace_ranges or at the carets first
// close the typing group, so they do not merge with typing before them.
void restore_step(const doc::Document& document, editor::EditorView& view, const std::vector<doc::Selection>& s) {
  editor::set_selections(view, s);
  // The recorded selections are limited to the text as it now stands, so none reaches past its
  // end.
  editor::clamp_selections(view, doc::char_count(document));
}

void copy_or_cut(const Call& c, app::DocumentView dv, bool cut, bool append) {
  std::string text = active_register_text(c.app);
  const std::optional<std::string> selected = editor::selection_text(dv.entry.document, dv.view);
  // With nothing selected the command ends before the register or the text is changed.
  if (!selected) return;
  // Appending adds no separator: a register holding "ab" and a selection "cd" give "abcd".
  text = append ? text + *selected : *selected;
  // The selected text is already copied into `text`, so deleting it from the document loses
  // nothing.
  if (cut) {
    close_typing_group(dv.entry.document);
    editor::delete_at_carets(dv.entry.document, dv.view, false, false, c.options);
  }
  copy_to_clipboard(c.app, c.ui, text);
}

// The system clipboard is read now: a paste request left armed could land in another tab later.
void paste(const Call& c, app::DocumentView dv) {
  std::string text;
  // Register 0 is the system clipboard; the other registers are kept by the app.
  if (c.app.clipboards->active == 0) {
    std::optional<std::string> system = read_system_clipboard();
    if (!system) return;
    // The app's own copy is refreshed before the string is moved from on the next line.
    c.app.system_clipboard_text = *system;
    text = std::move(*system);
  } else {
    text = active_register_text(c.app);
  }
  // Empty text ends the paste before the typing group is closed or a selection touched.
  if (text.empty()) return;
  close_typing_group(dv.entry.document);
  editor::paste_at_carets(dv.entry.document, dv.view, text);
}

void delete_to_line_edge(app::DocumentView dv, bool to_end) {
  doc::Document& document = dv.entry.document;
  std::vector<doc::Selection> ranges;
  for (const doc::Selection& s : dv.view.selections) {
    const std::uint64_t line = doc::char_to_line(document, s.head);
    const std::uint64_t edge = to_end ? doc::line_end_char(document, line) : doc::line_start_char(document, line);
    // Runs from the head to the edge, and the anchor plays no part: with the head at 7 in a line
    // from 4 to 12, the command deletes 7 to 12 or 4 to 7.
    ranges.push_back({s.head, edge});
  }
  // Two carets in one line give overlapping ranges, such as 5 to 12 and 7 to 12, so the list is
  // normalized before the replacement and the empty strings are counted after it.
  ranges = doc::normalize_selections(ranges, 0).selections;
  close_typing_group(document);
  const auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, ranges,
                                         std::vector<std::string>(ranges.size()));
  if (after) editor::set_selections(dv.view, *after);
}

std::string utf8_char_at(std::string_view text, std::size_t offset) {
  // Takes the byte at the offset and the continuation bytes after it, those of the form 10xxxxxx.
  // For é, bytes C3 A9, A9 & C0 is 80, so the length becomes 2. The offset must be a character's
  // first byte within the text.
  std::size_t length = 1;
  while (offset + length < text.size() && (static_cast<unsigned char>(text[offset + length]) & 0xC0) == 0x80) ++length;
  return std::string(text.substr(offset, length));
}

// Text the document's encoding cannot hold would give an empty or partial byte buffer, and a save
// of it would replace the whole text: the switch is refused instead.
DispatchResult hex_edit(const Call& c, app::DocumentView dv) {
  doc::Document& document = dv.entry.document;
  // Only opening needs the test; with a hex view already there the toggle goes straight on.
  if (!dv.entry.hex_view) {
    const io::EncodingDef& row = hex::document_encoding(document);
    const std::string text = document.text.to_string();
    const auto missing = io::find_unencodable(text, row);
    // No answer and an empty list both let the switch go ahead; otherwise the first offset listed
    // names the character in the message.
    if (missing && !missing->empty()) {
      app::set_status(c.app,
                      fmt::format("Cannot show this document as bytes: {} cannot be written in {}",
                                  utf8_char_at(text, missing->front()), row.name),
                      app::StatusKind::Problem);
      return DispatchResult::Refused;
    }
  }
  const hex::ToggleOutcome outcome = hex::hex_edit_toggle(document, dv.entry.hex_view, dv.entry.hex_mode);
  if (outcome.status) {
    app::set_status(c.app, *outcome.status, outcome.problem ? app::StatusKind::Problem : app::StatusKind::Information);
    // A status can also come with a switch that worked, so only one marked as a problem refuses
    // the command.
    if (outcome.problem) return DispatchResult::Refused;
  }
  return done;
}

void copy_file_path(const Call& c, const doc::Document& document) {
  // A document that has no path yet leaves the clipboard and the status line alone.
  if (!document.path) return;
  const std::string raw = document.path->string();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw.data());
  // A path is bytes that need not be valid UTF-8, so they are decoded before they are offered as
  // text. The copy goes straight to the system clipboard, whichever register is active.
  const std::string text = io::decode_text(io::Bytes(bytes, raw.size()), io::default_encoding()).text;
  c.ui.copy_text(text);
  app::set_status(c.app, "Copied the file path", app::StatusKind::Information);
}

std::optional<DispatchResult> run_hex_request(const Call& c, hex::HexView& view) {
  const std::string& id = c.call.id;
  // Undo, redo and select-all act at once, while copy, cut and paste only raise a flag on the hex
  // view. None for other ids lets run_edit_command go on.
  if (id == "edit.undo") hex::hex_undo(view);
  else if (id == "edit.redo") hex::hex_redo(view);
  else if (id == "edit.copy") view.pending_copy = true;
  else if (id == "edit.cut") view.pending_cut = true;
  else if (id == "edit.paste") view.pending_paste = true;
  else if (id == "edit.select.select-all") hex::hex_select_all(view);
  else return std::nullopt;
  return done;
}

}  // namespace

std::optional<DispatchResult> run_edit_command(const Call& c) {
  static constexpr std::string_view ids[] = {
      "edit.undo", "edit.redo", "edit.cut", "edit.copy", "edit.paste", "edit.cut-append", "edit.copy-append",
      "edit.copy-file-path-name", "edit.read-only", "edit.select.select-all", "edit.select.select-line",
      "edit.select.select-word", "edit.insert.date-time", "edit.delete.delete", "edit.delete.delete-line",
      "edit.delete.delete-to-start-of-line", "edit.delete.delete-to-end-of-line", "edit.move-line-up",
      "edit.move-line-down", "edit.duplicate-line", "edit.hex-functions.hex-edit",
      "edit.hex-functions.hex-insert-delete", "edit.hex-functions.hex-copy-selected-view"};
  const std::string& id = c.call.id;
  // A new branch below also needs its id in the list above, or it is never reached.
  if (std::find(std::begin(ids), std::end(ids), id) == std::end(ids)) return std::nullopt;

  // Only opens a dialog, so it comes before the lookup and needs no tab.
  if (id == "edit.hex-functions.hex-insert-delete") {
    c.app.pending_modal = app::HexInsertDelete{};
    return done;
  }
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return done;
  doc::Document& document = dv->entry.document;
  editor::EditorView& view = dv->view;

  if (dv->entry.hex_view) {
    if (auto r = run_hex_request(c, *dv->entry.hex_view)) return r;
    if (id == "edit.hex-functions.hex-copy-selected-view") {
      const hex::HexCopyOutcome out = hex::hex_copy_selected_view(*dv->entry.hex_view);
      if (out.clipboard) c.ui.copy_text(*out.clipboard);
      if (out.status)
        app::set_status(c.app, *out.status, out.problem ? app::StatusKind::Problem : app::StatusKind::Information);
      return done;
    }
  }
  if (id == "edit.hex-functions.hex-copy-selected-view") return done;
  // Stands after the hex block, which leaves this id alone, so the same line both opens and closes
  // the hex view.
  if (id == "edit.hex-functions.hex-edit") return hex_edit(c, *dv);

  if (id == "edit.undo" || id == "edit.redo") {
    const auto step = id == "edit.undo" ? doc::undo(document) : doc::redo(document);
    // With no step left to undo or redo, the selections stay as they are.
    if (step) restore_step(document, view, step->selections);
  } else if (id == "edit.copy" || id == "edit.copy-append" || id == "edit.cut" || id == "edit.cut-append") {
    // The prefix covers `edit.cut` and `edit.cut-append`, so only the ending tells whether to
    // append.
    copy_or_cut(c, *dv, id.starts_with("edit.cut"), id.ends_with("append"));
  } else if (id == "edit.paste") {
    paste(c, *dv);
  } else if (id == "edit.copy-file-path-name") {
    copy_file_path(c, document);
  } else if (id == "edit.read-only") {
    document.read_only = !document.read_only;
    // Cleared whichever way the toggle goes, because the read-only state is now the one set by
    // this command.
    dv->entry.read_only_guards_decode = false;
  } else if (id == "edit.select.select-all") {
    editor::set_selection(view, 0, doc::char_count(document));
  } else if (id == "edit.select.select-line") {
    editor::select_whole_lines(document, view);
  } else if (id == "edit.select.select-word") {
    const editor::CharRange word = editor::word_bounds_at(document, editor::primary_selection(view).head, c.options);
    editor::set_selection(view, word.start, word.end);
  } else if (id == "edit.insert.date-time") {
    close_typing_group(document);
    editor::insert_text_at_carets(document, view, current_date_time_text(), doc::TransactionKind::Standalone);
  } else if (id == "edit.delete.delete") {
    close_typing_group(document);
    editor::delete_at_carets(document, view, true, false, c.options);
  } else if (id == "edit.delete.delete-line") {
    editor::delete_lines(document, view);
  } else if (id == "edit.delete.delete-to-start-of-line" || id == "edit.delete.delete-to-end-of-line") {
    delete_to_line_edge(*dv, id.ends_with("end-of-line"));
  } else if (id == "edit.move-line-up" || id == "edit.move-line-down") {
    editor::move_lines(document, view, id.ends_with("up"));
  } else if (id == "edit.duplicate-line") {
    editor::duplicate_lines(document, view);
  }
  return done;
}

std::optional<DispatchResult> run_clipboard_command(const Call& c) {
  const std::string& id = c.call.id;
  if (id.starts_with("edit.clipboards.")) {
    // Changes only which register later commands use; no text or clipboard content is touched.
    c.app.clipboards->active = register_for_command(id);
    app::set_status(c.app, register_choice_status(c.app.clipboards->active), app::StatusKind::Information);
    return done;
  }
  if (id != "edit.paste-copy") return std::nullopt;
  const std::string text = active_register_text(c.app);
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  // With a hex view open there is no text selection to exchange, so nothing happens.
  if (!dv || dv->entry.hex_view) return done;
  doc::Document& document = dv->entry.document;
  const doc::Selection primary = editor::primary_selection(dv->view);
  // Saved before the replacement overwrites it. The command swaps: with "new" in the register and
  // "old" selected, the document gets "new" and the register "old".
  const std::string former = doc::text_of_range(document, primary.start(), primary.end());
  close_typing_group(document);
  // Built from start() and end(), so the range is in order even when the head lies before the
  // anchor. Only the primary selection takes part.
  if (auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone,
                                       {doc::Selection{primary.start(), primary.end()}}, {text}))
    editor::set_selections(dv->view, *after);
  copy_to_clipboard(c.app, c.ui, former);
  return done;
}

}  // namespace penwright::commands
