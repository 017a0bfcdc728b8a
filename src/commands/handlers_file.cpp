// The file and document commands: new, open, close, save, revert, exit, recent files, the plain
// line sort, line terminators, the save encoding, reading in another encoding and a new window.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <penwright-io/encoding.hpp>
#include <penwright-text/sort.hpp>
#include <platform/app_dirs.hpp>
#include <platform/fs.hpp>
#include <platform/spawn.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/editor_focus.hpp"
#include "files/file_load.hpp"
#include "app/dispatch_helpers.hpp"
#include "commands/dispatcher_handlers.hpp"
#include "commands/dispatcher_state.hpp"
#include "commands/line_feeds.hpp"
#include "commands/tab_helpers.hpp"
#include "doc/history.hpp"
#include "editor/motion.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"
#include "textops/sort_commands.hpp"
#include "textops/textop_state.hpp"

namespace penwright::commands {

// Reads the zero-based "index" argument. A missing argument, a negative number, a fraction or a
// string gives 0, so a call without arguments means the first entry. The result still has to be
// checked against the list it is used on.
std::size_t index_argument(const CommandCall& call) {
  const nlohmann::json args = brisa::keymap::command_args(call);
  if (!args.is_object()) return 0;
  const auto it = args.find("index");
  return it != args.end() && it->is_number_unsigned() ? static_cast<std::size_t>(it->get<std::uint64_t>()) : 0;
}

namespace {

const io::EncodingDef* encoding_argument(const CommandCall& call) {
  const nlohmann::json args = brisa::keymap::command_args(call);
  if (!args.is_object()) return nullptr;
  const auto it = args.find("encoding");
  if (it == args.end() || !it->is_string()) return nullptr;
  return io::find_encoding(it->get<std::string>());
}

// Sorts whole lines: those the primary selection spans, or the whole document when nothing is
// selected. The result goes back as one replacement of one range.
void sort_file(doc::Document& document, editor::EditorView& view) {
  const doc::Selection primary = editor::primary_selection(view);
  std::uint64_t first = 0;
  std::uint64_t last = doc::line_count(document) - 1;
  if (primary.anchor != primary.head) {
    const editor::LineSpan span = editor::selected_line_span(document, primary);
    first = span.first;
    last = span.last;
  }
  // A final line break leaves an empty last line, which would otherwise be sorted in with the
  // text. For "b\na\n" line_count is 3 and last starts at 2; stepping back to 1 sorts only the two
  // real lines. The last > 0 test keeps the unsigned value from wrapping.
  if (doc::ends_with_line_break(document) && last == doc::line_count(document) - 1 && last > 0) --last;
  // The step back can put last before first when the span began on that empty line, and then there
  // is nothing to sort.
  if (last < first) return;
  const doc::Selection range{doc::line_start_char(document, first), doc::line_end_char(document, last)};
  // Moved, not listed in braces: an initializer list would copy the whole sorted text once more.
  std::vector<std::string> sorted;
  sorted.push_back(text::sort_lines_plain(doc::text_of_range(document, range.start(), range.end()),
                                          doc::line_ending_text(document.line_ending)));
  close_typing_group(document);
  if (auto after = doc::replace_ranges(document, doc::TransactionKind::Standalone, {range}, std::move(sorted)))
    editor::set_selections(view, *after);
}

// Rewrites the whole text with the new break, then records it in line_ending, which sort_file
// reads later, so the two must change together. Going from CR LF to LF shortens the text: "a\r\nb"
// has 4 chars before and 3 after, so a caret at 4 has to be clamped to 3.
void convert_line_terminators(doc::Document& document, editor::EditorView& view, io::LineEnding ending) {
  doc::set_text(document, replace_line_feeds(document.text.to_string(), doc::line_ending_text(ending)), view.selections);
  document.line_ending = ending;
  editor::clamp_selections(view, doc::char_count(document));
}

bool is_unicode(const io::EncodingDef& row) {
  return row.kind == io::EncodingKind::Utf8 || row.kind == io::EncodingKind::Utf16Le ||
         row.kind == io::EncodingKind::Utf16Be || row.kind == io::EncodingKind::Utf32Le ||
         row.kind == io::EncodingKind::Utf32Be;
}

// Changes the encoding used for later saves and leaves the text alone. The checks come before the
// first change to the document, so each early return leaves it as it was.
DispatchResult convert_encoding(const Call& c) {
  const io::EncodingDef* row = encoding_argument(c.call);
  if (!row) return DispatchResult::Refused;
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return done;
  doc::Document& document = dv->entry.document;
  auto missing = io::find_unencodable(document.text.to_string(), *row);
  if (!missing) {
    app::set_status(c.app, io::display_text(missing.error()), app::StatusKind::Problem);
    return done;
  }
  // Characters the encoding cannot hold stop the conversion here. The modal receives the
  // encoding's names, the document id and the count, and document.encoding is not touched in this
  // call.
  if (const std::size_t lost = app::unencodable_count(std::move(*missing)); lost > 0) {
    c.app.pending_modal = app::CharactersWouldBeLost{std::string(row->description), std::string(row->name),
                                                     document.id, lost};
    return done;
  }
  // Choosing the current encoding again only repeats the status message and does not mark the
  // document as modified.
  if (document.encoding != row->name) {
    document.encoding = row->name;
    // A byte order mark has no meaning outside the Unicode encodings, so the flag is cleared;
    // going from one Unicode encoding to another keeps it.
    if (!is_unicode(*row)) document.bom = false;
    // The text did not change, so this flag is what records that there is something to save.
    document.forced_modified = true;
  }
  app::set_status(c.app, fmt::format("Will save as {}", row->description), app::StatusKind::Information);
  return done;
}

// Replaces the document's text with the file's bytes decoded in the named encoding. Reading and
// decoding both finish before the document is changed, so a failure in either leaves the old text
// in place.
DispatchResult view_as_encoding(const Call& c) {
  const io::EncodingDef* row = encoding_argument(c.call);
  if (!row) return DispatchResult::Refused;
  const std::optional<app::DocumentView> dv = app::active_document_view(c.app);
  if (!dv) return done;
  doc::Document& document = dv->entry.document;
  const app::RereadFacts facts = app::reread_facts(document);
  if (!facts.path) return done;
  // set_text below replaces everything with the file's content, so unsaved edits would be lost;
  // they must be saved or reverted first.
  if (facts.modified || app::document_is_modified(dv->entry)) {
    app::set_status(c.app, "Save or revert your changes before reading the file in another encoding",
                    app::StatusKind::Problem);
    return done;
  }
  const auto bytes = platform::read_file(*facts.path, files::max_in_memory_bytes);
  if (!bytes) {
    app::set_status(c.app, fmt::format("Could not read as {}: {}", row->description, bytes.error().text),
                    app::StatusKind::Problem);
    return done;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  auto decoded = app::decode_in_encoding(*row, io::Bytes(data, bytes->size()));
  if (!decoded) {
    app::set_status(c.app, fmt::format("Could not read as {}: {}", row->description, decoded.error()),
                    app::StatusKind::Problem);
    return done;
  }
  doc::set_text(document, decoded->text, {doc::Selection{}});
  document.encoding = row->name;
  document.bom = decoded->bom;
  // Has to follow the new text, encoding and mark, so that what was just read from disk counts as
  // the saved state.
  doc::mark_saved(document);
  app::follow_decode_read_only(dv->entry, decoded->lossy);
  if (decoded->lossy)
    app::set_status(c.app, fmt::format("Read as {}; some bytes are not valid in it", row->description),
                    app::StatusKind::Problem);
  else
    app::set_status(c.app, fmt::format("Read as {}", row->description), app::StatusKind::Information);
  // Another tab or split pane may show the same document with offsets that belong to the old text,
  // so each pane of each such tab goes back to the start.
  for (editor::Tab& tab : *c.app.tabs) {
    if (tab.document_id != document.id) continue;
    for (editor::EditorView& pane : tab.panes) editor::set_selection(pane, 0, 0);
  }
  return done;
}

void new_window() {
  if (const std::optional<std::filesystem::path> self = platform::program_path())
    (void)platform::spawn_detached(*self, {"--new-instance"}, {});
}

}  // namespace

// Returns nullopt for an id that does not belong here, so a caller can tell it from a handled
// command. A known id with nothing to act on, such as file.save without a tab, still counts as
// done.
std::optional<DispatchResult> run_file_command(const Call& c) {
  const std::string& id = c.call.id;
  app::App& app = c.app;
  const bool has_tab = app.active_tab < app.tabs->size();
  const std::uint64_t active_id = has_tab ? (*app.tabs)[app.active_tab].document_id : 0;

  if (id == "file.new-file") {
    app::new_untitled_document(app);
    app::focus_active_editor(app, c.ui);
  } else if (id == "file.new-window") {
    new_window();
  } else if (id == "file.open") {
    app::show_open_dialog(app);
  } else if (id == "file.close") {
    if (has_tab) app::queue_documents_for_close(app, {active_id}, false);
  } else if (id == "file.close-all-files") {
    app::queue_documents_for_close(app, other_tab_document_ids(*app.tabs, std::nullopt), false);
  } else if (id == "file.close-all-files-except-this") {
    app::queue_documents_for_close(app, other_tab_document_ids(*app.tabs, has_tab ? std::optional(active_id) : std::nullopt), false);
  } else if (id == "file.save") {
    if (has_tab) app::save_or_save_as(app, active_id);
  } else if (id == "file.save-as") {
    if (has_tab) app::save_document_as(app, active_id, false);
  } else if (id == "file.save-all") {
    app::save_all_documents(app);
  } else if (id == "file.revert-to-saved") {
    // Nothing is reverted here: the command only puts up the modal with the document's title and
    // id.
    if (const app::DocumentEntry* entry = app::active_document(app))
      app.pending_modal = app::RevertToSaved{doc::document_title(entry->document), entry->document.id};
  } else if (id == "file.exit") {
    app.dispatch->close_requested = true;
  } else if (id == "file.recent-files") {
    const std::vector<std::string>& recent = app.settings->prefs.session.recent_files;
    const std::size_t index = index_argument(c.call);
    if (index < recent.size()) app::open_path_or_report(app, recent[index], std::nullopt, true);
  } else if (id == "file.convert-to.encoding") {
    return convert_encoding(c);
  } else if (id == "view.view-as-file-encoding") {
    return view_as_encoding(c);
  } else if (id == "file.sort.sort-file" || id.starts_with("file.convert-to.line-terminator.")) {
    // The prefix also lets in line terminator ids with an unknown suffix; with a document open,
    // those reach the last else and are reported as not handled.
    const std::optional<app::DocumentView> dv = app::active_document_view(app);
    if (!dv) return done;
    // The Advanced Sort dialog's options, while it is open, decide how every sort command sorts.
    if (id == "file.sort.sort-file" && app.text_op_dialogs->advanced_sort) textops::sort_active_document(app);
    else if (id == "file.sort.sort-file") sort_file(dv->entry.document, dv->view);
    else if (id.ends_with(".windows-crlf")) convert_line_terminators(dv->entry.document, dv->view, io::LineEnding::Crlf);
    else if (id.ends_with(".unix-lf")) convert_line_terminators(dv->entry.document, dv->view, io::LineEnding::Lf);
    else if (id.ends_with(".classic-mac-cr")) convert_line_terminators(dv->entry.document, dv->view, io::LineEnding::Cr);
    else return std::nullopt;
  } else {
    return std::nullopt;
  }
  return done;
}

}  // namespace penwright::commands
