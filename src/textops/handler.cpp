// run_textop_command: the ids of the text operations, the Column commands, and the helpers the
// dialogs share with them.
#include "textops/handler.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <penwright-text/xml.hpp>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "brisa-ui/ui.hpp"
#include "doc/columns.hpp"
#include "doc/history.hpp"
#include "editor/tab.hpp"
#include "settings/store.hpp"
#include "textops/column_dialog.hpp"
#include "textops/html_commands.hpp"
#include "textops/text_commands.hpp"
#include "textops/textop_state.hpp"

namespace penwright::textops {

namespace {

using text::ColumnBlock;
using Command = HandlerResult (*)(app::App&, brisa::ui::Ui&);

using app::problem;

// Looks up a text-operation id in a table and carries out the column commands. A row with a
// function runs at once; a row without one falls through to the text commands and then to the HTML
// actions. The editing commands read the document's whole text and mostly a block derived from the
// selections, compute a new text and hand it to replace_active_text, which makes the change.
// Others only open a dialog by setting state in app.text_op_dialogs. Text copied here is also kept
// in app.system_clipboard_text.
void copy_to_system_clipboard(app::App& app, brisa::ui::Ui& ui, const std::string& text) {
  ui.copy_text(text);
  app.system_clipboard_text = text;
}

// A failure also answers Ran: the command was recognised and its error reported, while the
// document stays as it was.
HandlerResult apply_result(app::App& app, const std::expected<std::string, text::ColumnError>& result) {
  if (result)
    replace_active_text(app, *result);
  else
    problem(app, result.error().text());
  return HandlerResult::Ran;
}

// The lines of split_lines in the active document: its rows without the empty one after a final break.
std::uint64_t split_line_count(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr || doc::char_count(entry->document) == 0) return 0;
  // Lines "a" and "b" with a final break make three rows; less the empty one, that is 2.
  return doc::line_count(entry->document) - (doc::ends_with_line_break(entry->document) ? 1 : 0);
}

// Stops a command that needs cells. Without a block, or with one whose columns coincide, as a lone
// caret gives, it reports the refusal and returns nothing, so the caller can leave before touching
// the text.
std::optional<ColumnBlock> block_with_width(app::App& app, std::string_view refusal) {
  const std::optional<ColumnBlock> block = active_column_block(app);
  if (block && has_width(*block)) return block;
  problem(app, std::string(refusal));
  return std::nullopt;
}

constexpr std::string_view select_block = "Select a block (column mode or Alt+drag) first";

HandlerResult delete_columns(app::App& app, brisa::ui::Ui&) {
  const auto block = block_with_width(app, select_block);
  if (!block) return HandlerResult::NotRun;
  return apply_result(app, text::delete_columns(active_text(app), *block, column_tab_width(app)));
}

HandlerResult cut_columns(app::App& app, brisa::ui::Ui& ui) {
  const auto block = block_with_width(app, select_block);
  if (!block) return HandlerResult::NotRun;
  // One copy of the text feeds both the cut and the deletion, so rows and columns mean the same in
  // both.
  const std::string text = active_text(app);
  // The empty row after a final line break holds no cell: leave it out rather than fail and then
  // delete what was never copied.
  ColumnBlock cells_block = *block;
  // Rows count from 0: with 2 lines and a last row of 2, the block is cut back to row 1. A count
  // of 0 is left alone, as subtracting from it would wrap.
  if (const std::uint64_t lines = split_line_count(app); lines > 0 && cells_block.last_row >= lines)
    cells_block.last_row = lines - 1;
  const auto cells = text::cut_columns(text, cells_block, column_tab_width(app));
  if (!cells) {
    problem(app, cells.error().text());
    return HandlerResult::Ran;
  }
  // The active document can be dereferenced unchecked, because active_column_block gives no block
  // without one.
  const std::string_view terminator = doc::line_ending_text(app::active_document(app)->document.line_ending);
  std::string joined;
  for (std::size_t i = 0; i < cells->size(); ++i) {
    // Terminators go between cells only, so a single cell is copied without a line break.
    if (i > 0) joined += terminator;
    joined += (*cells)[i];
  }
  const auto deleted = text::delete_columns(text, *block, column_tab_width(app));
  // Copied only once the deletion is known to go ahead, so a refusal leaves the clipboard as it was.
  if (deleted) copy_to_system_clipboard(app, ui, joined);
  return apply_result(app, deleted);
}

// The mode is a template argument so that each instance is a plain function that fits the table's
// Command pointer.
template <text::JustifyMode mode>
HandlerResult justify(app::App& app, brisa::ui::Ui&) {
  if (const auto block = block_with_width(app, "Select a block first"))
    apply_result(app, text::justify_columns(active_text(app), *block, mode, column_tab_width(app)));
  return HandlerResult::Ran;
}

HandlerResult sum_columns(app::App& app, brisa::ui::Ui& ui) {
  std::optional<ColumnBlock> block = active_column_block(app);
  // A block without width is treated as no block at all, so a plain caret does not limit the sum
  // to empty cells.
  if (block && !has_width(*block)) block.reset();
  const auto sum = text::sum_numbers(active_text(app), block, column_tab_width(app));
  if (!sum) {
    problem(app, sum.error().text());
    return HandlerResult::Ran;
  }
  const std::string total = format_float_trimmed(sum->sum);
  // Empty when nothing was skipped: 1.5 and 2 are reported as "Sum 3.5 of 2 numbers; copied to the
  // clipboard".
  const std::string skipped = sum->skipped == 0 ? std::string() : fmt::format(" ({} fields skipped)", sum->skipped);
  copy_to_system_clipboard(app, ui, total);
  app::set_status(app, fmt::format("Sum {} of {} numbers{}", total, sum->count, skipped) + "; copied to the clipboard",
                  app::StatusKind::Information);
  return HandlerResult::Ran;
}

HandlerResult open_insert_fill(app::App& app, brisa::ui::Ui&) {
  const auto block = active_column_block(app);
  // Whether the block has width is settled when the dialog opens; a missing or zero-width block
  // does not prevent opening it.
  app.text_op_dialogs->column_dialog = InsertFillColumns{"", block && has_width(*block)};
  return HandlerResult::Ran;
}

HandlerResult open_insert_number(app::App& app, brisa::ui::Ui&) {
  app.text_op_dialogs->column_dialog = InsertNumber{};
  return HandlerResult::Ran;
}

HandlerResult open_fixed_column(app::App& app, brisa::ui::Ui&) {
  app.text_op_dialogs->column_dialog = ConvertToFixedColumn{};
  return HandlerResult::Ran;
}

HandlerResult open_character_delimited(app::App& app, brisa::ui::Ui&) {
  // The starting field widths are taken from the text at the moment of opening.
  app.text_op_dialogs->column_dialog = ConvertToCharacterDelimited{initial_field_widths(active_text(app), column_tab_width(app)), ","};
  return HandlerResult::Ran;
}

HandlerResult xml_to_lines(app::App& app, brisa::ui::Ui&) {
  const app::DocumentEntry* entry = app::active_document(app);
  // New breaks use the document's own line ending. Without a document the text is empty and "\n"
  // only fills the argument.
  const std::string_view terminator = entry ? doc::line_ending_text(entry->document.line_ending) : "\n";
  const auto lines = text::xml_to_lines(active_text(app), "", terminator);
  if (!lines) {
    const text::XmlError& e = lines.error();
    problem(app, fmt::format("{} at line {}, column {}; the text is unchanged", e.message, e.line, e.column));
    return HandlerResult::Ran;
  }
  replace_active_text(app, *lines);
  return HandlerResult::Ran;
}

// Pressing the manager of the mode shown hides the panel; the other manager switches it.
template <StructureMode mode>
HandlerResult toggle_structure(app::App& app, brisa::ui::Ui&) {
  StructureMode& shown = app.text_op_dialogs->structure_mode;
  shown = shown == mode ? StructureMode::Hidden : mode;
  return HandlerResult::Ran;
}

// The table below is declared with exactly 52 of these; another row does not compile until that
// count is raised.
struct Row {
  std::string_view id;
  Command run;  // null: its feature has not joined yet, and the id answers NotMine
};

// Every id of the text operations: the File, Format, Column and View commands, then the HTML
// toolbar's bare action names.
constexpr std::array<Row, 52> rows{{
    {"file.compare-files", nullptr},
    {"file.sort.advanced-sort-options", nullptr},
    {"file.sort.sort-all-files", nullptr},
    {"file.sort.sort-merge-all-files", nullptr},
    {"column.insert-fill-columns", open_insert_fill},
    {"column.delete-columns", delete_columns},
    {"column.cut-columns", cut_columns},
    {"column.insert-number", open_insert_number},
    {"column.sum-columns-selection", sum_columns},
    {"column.convert-to-fixed-column", open_fixed_column},
    {"column.convert-to-character-delimited", open_character_delimited},
    {"column.left-justify", justify<text::JustifyMode::Left>},
    {"column.center-justify", justify<text::JustifyMode::Center>},
    {"column.right-justify", justify<text::JustifyMode::Right>},
    {"format.reformat-paragraph", nullptr},
    {"format.paragraph-formatting.left-align", nullptr},
    {"format.paragraph-formatting.right-align", nullptr},
    {"format.paragraph-formatting.center-align", nullptr},
    {"format.paragraph-formatting.fill-paragraph", nullptr},
    {"format.convert-line-terminators-to-wrap", nullptr},
    {"format.convert-wrap-to-line-terminators", nullptr},
    {"format.paragraph-formatting.paragraph-setup-formatting", nullptr},
    {"format.spaces-to-tabs-all", nullptr},
    {"format.xml-convert-to-line-terminators", xml_to_lines},
    {"view.toolbars-windows.xml-manager", toggle_structure<StructureMode::Xml>},
    {"view.toolbars-windows.json-manager", toggle_structure<StructureMode::Json>},
    {"view.toolbars-windows.toolbars.html", nullptr},
    {"bold", nullptr},
    {"italic", nullptr},
    {"underline", nullptr},
    {"div", nullptr},
    {"align-left", nullptr},
    {"align-right", nullptr},
    {"justify", nullptr},
    {"bullets", nullptr},
    {"numbering", nullptr},
    {"text-to-html", nullptr},
    {"increase-indents", nullptr},
    {"encode-decode", nullptr},
    {"protect", nullptr},
    {"image", nullptr},
    {"anchor", nullptr},
    {"text-area", nullptr},
    {"button", nullptr},
    {"checkbox", nullptr},
    {"hidden", nullptr},
    {"image-button", nullptr},
    {"password", nullptr},
    {"radio", nullptr},
    {"text-field", nullptr},
    {"background-color", nullptr},
    {"foreground-color", nullptr},
}};

}  // namespace

HandlerResult run_textop_command(app::App& app, brisa::ui::Ui& ui, std::string_view id) {
  const auto row = std::ranges::find(rows, id, &Row::id);
  // An id needs a row to get any further: one known only to find_text_command or run_html_action
  // is answered NotMine here.
  if (row == rows.end()) return HandlerResult::NotMine;
  if (row->run != nullptr) return row->run(app, ui);
  if (const TextCommand command = find_text_command(id)) return command(app, ui);
  // The last stop for a row without a function; its NotMine becomes the answer when nothing else
  // took the id.
  return run_html_action(app, id);
}

// Columns 4 to 4 have no width; columns 4 to 5 are one wide.
bool has_width(const ColumnBlock& block) { return block.start_column < block.end_column; }

std::uint64_t column_tab_width(const app::App& app) {
  const std::uint64_t width = app.settings->prefs.editor.tab_width;
  return width == 0 ? 1 : width;
}

// Builds a full copy on each call, so the cost grows with the document; a caller needing the text
// twice should keep it, as cut_columns does.
std::string active_text(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  return entry ? entry->document.text.to_string() : std::string();
}

// Merges the selections into the smallest rectangle that holds them. One on row 2, columns 3 to 8,
// and one on row 5, columns 6 to 10, give rows 2 to 5 and columns 3 to 10.
std::optional<ColumnBlock> active_column_block(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (entry == nullptr) return std::nullopt;
  // Indexing the tabs comes after the document check, since active_tab needs an existing tab to
  // point at.
  const editor::EditorView& pane = editor::active_pane((*app.tabs)[app.active_tab]);
  if (pane.selections.empty()) return std::nullopt;
  const doc::Document& document = entry->document;
  const std::uint64_t tab = column_tab_width(app);
  std::optional<ColumnBlock> block;
  for (const doc::Selection& s : pane.selections) {
    const std::uint64_t top = doc::char_to_line(document, s.start()), bottom = doc::char_to_line(document, s.end());
    // Columns come from anchor and head, not from start and end, because a selection may finish
    // further left than it began: from row 1, column 9 to row 3, column 4 gives columns 4 to 9.
    const std::uint64_t a = doc::display_column(document, s.anchor, tab), h = doc::display_column(document, s.head, tab);
    const std::uint64_t left = std::min(a, h), right = std::max(a, h);
    // The first selection seeds the block; starting from zeros would hold both minimums at 0.
    if (!block) {
      block = ColumnBlock{top, bottom, left, right};
      continue;
    }
    block->first_row = std::min(block->first_row, top);
    block->last_row = std::max(block->last_row, bottom);
    block->start_column = std::min(block->start_column, left);
    block->end_column = std::max(block->end_column, right);
  }
  return block;
}

void replace_active_text(app::App& app, std::string_view new_text) {
  const auto active = app::active_document_view(app);
  if (!active) return;
  doc::Document& document = active->entry.document;
  // set_text would write through read-only, and the hex view shows other bytes than the text.
  if (document.read_only || active->entry.hex_view) return;
  editor::EditorView& pane = active->view;
  // Read before the edit and the clamping below, either of which could move it.
  const std::uint64_t head = editor::primary_selection(pane).head;
  // Closes the current undo group first, so the replacement does not join earlier typing in one
  // step.
  document.group_closed = true;
  if (!doc::set_text(document, new_text, pane.selections)) return;
  const std::uint64_t length = doc::char_count(document);
  editor::clamp_selections(pane, length);
  // With the head at 120 and a new text of 80 characters, the caret lands at 80.
  const std::uint64_t caret = std::min(head, length);
  editor::set_selection(pane, caret, caret);
}

// Fixed notation puts a point in every finite number, so removing zeros stops there and cannot eat
// into the integer part: 100 goes from "100.0000000000" to "100." to "100", and 2.5 stays "2.5".
std::string format_float_trimmed(double value) {
  std::string s = fmt::format("{:.10f}", value);
  s.erase(s.find_last_not_of('0') + 1);
  s.erase(s.find_last_not_of('.') + 1);
  return s;
}

}  // namespace penwright::textops
