// The column steps of macros and scripts: the block the selections span (or one from the caret for
// a cut or delete with a count), the column operation on the whole text, one undo step.
#include <algorithm>

#include <penwright-text/column.hpp>

#include "app/document_entry.hpp"
#include "automation_ui/host/app_host.hpp"
#include "automation_ui/host/host_command.hpp"
#include "automation_ui/host/host_lookup.hpp"
#include "commands/clipboard_slots.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "settings/store.hpp"

namespace penwright::automation_ui {
namespace {

// "start" and "increment": a negative integer as it is; anything that does not fit counts as 1.
std::int64_t number_param(const nlohmann::json& params, std::string_view key) {
  return signed_param(params, key).value_or(1);
}

// Finds the smallest block that covers all selections. The minimums start at the largest value and
// the maximums at 0, so the first selection sets them; the pane must hold at least one.
text::ColumnBlock selections_block(const doc::Document& doc, const editor::EditorView& pane, std::uint64_t tab) {
  text::ColumnBlock b{UINT64_MAX, 0, UINT64_MAX, 0};
  for (const doc::Selection& s : pane.selections) {
    b.first_row = std::min(b.first_row, doc::char_to_line(doc, s.start()));
    b.last_row = std::max(b.last_row, doc::char_to_line(doc, s.end()));
    // Both ends are measured because the leftmost column can belong to either: a selection from
    // row 2, column 8 to row 5, column 3 gives rows 2 to 5 and columns 3 to 8.
    for (const std::uint64_t at : {s.anchor, s.head}) {
      const std::uint64_t column = doc::display_column(doc, at, tab);
      b.start_column = std::min(b.start_column, column);
      b.end_column = std::max(b.end_column, column);
    }
  }
  return b;
}

}  // namespace

// Works on a copy of the whole text: works out the block, lets the text library build the changed
// text, and only then writes it back. An error from the library therefore returns with the
// document untouched.
automation::HostStatus run_column_step(app::App& app, brisa::ui::Ui& ui, automation::DocumentId id,
                                       std::string_view command, const nlohmann::json& params) {
  const std::uint64_t count = unsigned_param(params, "count").value_or(0);
  const auto view = editable_document_view(app, id);
  if (!view) return std::unexpected(view.error());
  const doc::Document& doc = view->entry->document;
  // Display columns are measured with this width, so a setting of 0 is raised to 1.
  const std::uint64_t tab = std::max<std::uint64_t>(1, app.settings->prefs.editor.tab_width);
  const std::uint64_t last_line = doc::line_count(doc) - 1;
  const bool cut = command == "column.cut-columns";
  const bool cut_or_delete = cut || command == "column.delete-columns";
  const std::string whole = doc.text.to_string();
  text::ColumnBlock block = selections_block(doc, *view->pane, tab);
  // With a count the selections are ignored, and the block runs from the primary caret's row down
  // to the end of the text. A caret at column 4 with count 3 gives columns 4 to 7, the end not
  // included.
  if (cut_or_delete && count > 0) {
    const std::uint64_t head = editor::primary_selection(*view->pane).head;
    const std::uint64_t column = doc::display_column(doc, head, tab);
    const std::uint64_t first = doc::char_to_line(doc, head);
    // The empty line after a final line break has no cells to cut.
    const bool empty_last = whole.ends_with('\n') || whole.ends_with('\r');
    // In a text of three lines whose last is empty, last_line is 2 and the block stops at row 1.
    // When the caret is itself on that empty line the row is kept, so the last row does not fall
    // before the first.
    block = {first, empty_last && last_line > first ? last_line - 1 : last_line, column, column + count};
  }
  // A block without width is only a caret column: inserting works there, while cutting and
  // deleting have nothing to take.
  const bool wide = block.start_column < block.end_column;
  std::expected<std::string, text::ColumnError> changed;
  if (command == "column.insert-number") {
    const text::NumberOptions numbers{number_param(params, "start"), number_param(params, "increment"),
                                      flag_param(params, "hex"), flag_param(params, "leading_zero")};
    // A selection within one row numbers from that row to the end of the document; one over
    // several rows numbers just those rows.
    const std::uint64_t last = block.first_row == block.last_row ? last_line : block.last_row;
    changed = text::insert_number_column(whole, block.first_row, last, block.start_column, wide, block.end_column,
                                         numbers, tab);
  } else if (command == "column.insert-fill-columns") {
    const auto* text_value = params.is_object() && params.contains("text") && params["text"].is_string() ? &params["text"] : nullptr;
    const std::string fill = text_value ? text_value->get<std::string>() : std::string();
    // A block with width is filled across; without width the text is inserted at the column on
    // each row of the block.
    changed = wide ? text::fill_columns(whole, block, fill, tab)
                   : text::insert_columns(whole, block.first_row, block.last_row, block.start_column, fill, tab);
  } else {
    if (!wide) return std::unexpected(std::string("select a block first"));
    if (cut) {
      const auto pieces = text::cut_columns(whole, block, tab);
      if (!pieces) return std::unexpected(pieces.error().text());
      std::string joined;
      for (const std::string& piece : *pieces) {
        // Comparing addresses finds the first piece, so line endings go between pieces and not
        // before the first. Rows "ab" and "cd" are copied as two lines with no break at the end.
        if (&piece != pieces->data()) joined += doc::line_ending_text(doc.line_ending);
        joined += piece;
      }
      commands::copy_to_clipboard(app, ui, joined);
    }
    changed = text::delete_columns(whole, block, tab);
  }
  if (!changed) return std::unexpected(changed.error().text());
  // The view is fetched again for writing instead of reusing the one from the start, as the
  // clipboard call may have run in between.
  const auto again = editable_document_view(app, id);
  if (!again) return std::unexpected(again.error());
  doc::Document& target = again->entry->document;
  target.group_closed = true;
  doc::set_text(target, *changed, again->pane->selections);
  // The new text can be shorter than the old one, so selection ends are pulled back to it: with
  // 100 characters left, a head at 120 becomes 100.
  const std::uint64_t limit = doc::char_count(target);
  for (doc::Selection& s : again->pane->selections) {
    s.anchor = std::min(s.anchor, limit);
    s.head = std::min(s.head, limit);
  }
  return {};
}

}  // namespace penwright::automation_ui
