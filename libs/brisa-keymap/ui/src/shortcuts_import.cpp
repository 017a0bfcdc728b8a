// The import sheet in place of the table while a review is open: the review with its suggestions and
// the set name, then the result with its copyable report. Both lists lay out only the rows in view.
#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

#include <brisa-keymap/dialog_texts.hpp>
#include <brisa-keymap/groups.hpp>
#include <brisa-keymap/set_actions.hpp>
#include <brisa-keymap/sets.hpp>
#include <brisa-keymap/template.hpp>
#include <brisa-ui/galley.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include "view.hpp"

namespace brisa::keymap::view {
namespace {

// `entry` indexes the report's suggestions and `candidate` indexes that suggestion's list of
// candidates. draw_suggestion_field fills both, and update_import_review hands them on once
// drawing is over.
struct Choose {
  std::size_t entry = 0, candidate = 0;
};
struct Import {};
struct Close {};
struct CopyReport {
  std::string text;
};
using ImportReviewAction = std::variant<std::monostate, Choose, Import, Close, CopyReport>;

// Extra space above a section's heading. measure_lines counts it in the heading's height and
// draw_sections spends it as a Dummy, so the two must agree.
constexpr float kSectionGap = 4;

std::uint32_t text_colour() { return ImGui::GetColorU32(ImGuiCol_Text); }

// One row as a single wrapping text of coloured pieces, reversed right to left.
ui::Galley layout_import_row(const View& v, const ReviewRow& row, float wrap_width) {
  const KeymapTexts& texts = v.host.texts;
  struct Piece {
    std::string text;
    std::uint32_t colour;
  };
  // Pieces stay separate until their order is settled, because the colour runs built below are
  // positions in the finished text.
  std::vector<Piece> pieces{{texts.run_text(row.heading), text_colour()}};
  if (const auto line = import_line_label(texts, row.line)) {
    pieces.push_back({" · ", v.weak_colour});
    pieces.push_back({texts.run_text(*line), v.weak_colour});
  }
  if (!row.detail.empty()) {
    pieces.push_back({" · ", v.weak_colour});
    pieces.push_back({row.detail, text_colour()});
  }
  if (!row.summary.empty()) {
    const std::uint32_t note = row.included ? text_colour() : v.weak_colour;
    pieces.push_back({" — ", note});
    pieces.push_back({mark_search_match(texts, row.summary, row.literal), note});
  }
  // Must come before the offsets are counted: each run then starts where its piece really lands in
  // the joined text.
  if (texts.is_right_to_left()) std::ranges::reverse(pieces);
  std::string text;
  std::vector<ui::ColourRun> runs;
  std::uint32_t at = 0;
  for (const Piece& piece : pieces) {
    std::uint32_t n = 0;
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). The
    // separator " · " is four bytes but adds 3 to the offset.
    for (const char c : piece.text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    runs.push_back({at, at + n, piece.colour});
    at += n;
    text += piece.text;
  }
  // The wrap width can fall to zero or below once a suggestion field is taken off a narrow sheet,
  // hence the floor of 1.
  return ui::layout_galley(*ImGui::GetFont(), ImGui::GetFontSize(), text, text_colour(), runs,
                           std::max(wrap_width, 1.0f));
}

// The part of a line in the list: a section's heading, or one of its rows.
struct SheetLine {
  std::size_t section = 0;
  std::optional<std::size_t> row;  // none: the heading
};

// Flattens the sections into one list so that heights and scrolling work on a single index. An
// empty section gets no heading, yet the others keep their own section number: sections of 2, 0
// and 1 rows give five lines, numbered 0, 0, 0, 2, 2.
std::vector<SheetLine> sheet_lines(const ImportSheetRows& rows) {
  std::vector<SheetLine> lines;
  for (std::size_t s = 0; s < rows.sections.size(); ++s) {
    if (rows.sections[s].rows.empty()) continue;
    lines.push_back({s, std::nullopt});
    for (std::size_t r = 0; r < rows.sections[s].rows.size(); ++r) lines.push_back({s, r});
  }
  return lines;
}

// Suggestions are the rows of section 1, and only before the import has been applied. The row
// number doubles as the index into the report's suggestions, so that section must list them in the
// report's order.
bool is_suggestion(const ImportSheetRows& rows, const SheetLine& line) {
  return !rows.result && line.section == 1 && line.row;
}

// Shared by measuring and drawing, so that a suggestion's text wraps at the same width in both.
float suggestion_field_width() { return 200; }

// Heights are measured once at the list's width and kept until the width or the rows change.
void measure_lines(const View& v, ImportSheetRows& rows, const std::vector<SheetLine>& lines, float width) {
  // The test sees a new width or a new number of lines, not changed wording. Code that edits row
  // text in place must clear `heights` as well, or lines will overlap or leave gaps.
  if (rows.measured_width == width && rows.heights.size() == lines.size()) return;
  rows.measured_width = width;
  rows.heights.clear();
  const float line_height = ImGui::GetTextLineHeight();
  const float gap = ImGui::GetStyle().ItemSpacing.y;
  for (const SheetLine& line : lines) {
    if (!line.row) {
      rows.heights.push_back(kSectionGap + line_height + gap);
      continue;
    }
    const ReviewRow& row = rows.sections[line.section].rows[*line.row];
    if (is_suggestion(rows, line)) {
      // Has to match the `width - field` used in draw_sections, otherwise the text could wrap into
      // more lines than were measured.
      const float wrap = width - suggestion_field_width() - ImGui::GetStyle().ItemSpacing.x;
      // A one-line suggestion is still as tall as its drop-down, which is a frame high.
      rows.heights.push_back(std::max(layout_import_row(v, row, wrap).height, ImGui::GetFrameHeight()) + gap);
    } else {
      rows.heights.push_back(layout_import_row(v, row, width).height + gap);
    }
  }
}

// The command chooser of suggestion `i`; the pick asks for Choose.
void draw_suggestion_field(View& v, std::size_t i, const SuggestionRow& suggestion, ImportReviewAction& action) {
  // The drop-down has the same "choose" name in each row, so the suggestion's index goes on the ID
  // stack to tell them apart.
  ImGui::PushID("suggestion");
  ImGui::PushID(static_cast<int>(i));
  const std::string shown = v.text("Choose a command…");
  const std::string item = v.state.review->result.report.suggestions[i].path_text;
  const std::string hover = fill_template(v.text("Command for {item}"), {{"item", item}});
  drop_down(v, "choose", shown, suggestion_field_width(), "shortcuts.import.suggestion." + std::to_string(i), hover,
            [&](ui::Ui&) {
              for (std::size_t c = 0; c < suggestion.candidates.size(); ++c) {
                ImGui::PushID(static_cast<int>(c));
                const std::string label =
                    keymap_command_label(v.host.texts, v.host.keymap, suggestion.candidates[c]);
                // Only records the pick. It is carried out after the sheet is drawn, because the
                // rows and candidates are still being read here.
                if (drop_down_entry(v.host.texts.run_text(label), false)) action = Choose{i, c};
                ImGui::PopID();
              }
            });
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover.c_str());
  ImGui::PopID();
  ImGui::PopID();
}

// The sections in a scroll area that lays out only the lines in view.
void draw_sections(View& v, const char* name, ImportSheetRows& rows, ImportReviewAction& action) {
  // The review and the result pass different names, which gives each list its own scroll position.
  ImGui::BeginChild(name, ImVec2(0, 0), false, ImGuiWindowFlags_NavFlattened);
  const std::vector<SheetLine> lines = sheet_lines(rows);
  const float width = ImGui::GetContentRegionAvail().x;
  // Runs before the item spacing is set to zero below, since the measured heights include the
  // normal vertical gap.
  measure_lines(v, rows, lines, width);
  const bool right_to_left = v.host.texts.is_right_to_left();
  const float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
  float y = 0;
  std::size_t i = 0;
  while (i < lines.size() && y + rows.heights[i] < top) y += rows.heights[i++];
  // The gap is already part of each height; leaving the spacing on would count it twice within a
  // line.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  const float origin_x = ImGui::GetCursorPosX();
  // The step sits in the loop header so that the `continue` statements for headings and plain rows
  // still advance y.
  for (; i < lines.size() && y <= bottom; y += rows.heights[i++]) {
    const SheetLine& line = lines[i];
    const ImportSection& section = rows.sections[line.section];
    ImGui::SetCursorPos(ImVec2(origin_x, y));
    if (!line.row) {
      const std::string count = std::to_string(section.rows.size());
      const std::string title =
          v.host.texts.run_text(fill_template(v.text("{title} ({n})"), {{"title", v.text(section.title)}, {"n", count}}));
      ImGui::Dummy(ImVec2(0, kSectionGap));
      if (right_to_left) ImGui::SetCursorPosX(origin_x + width - ImGui::CalcTextSize(title.c_str()).x);
      ImGui::TextUnformatted(title.c_str());
      continue;
    }
    const ReviewRow& row = section.rows[*line.row];
    const bool suggestion = is_suggestion(rows, line);
    const float field = suggestion ? suggestion_field_width() + ImGui::GetStyle().ItemSpacing.x : 0;
    const ui::Galley galley = layout_import_row(v, row, width - field);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float text_x = right_to_left ? at.x + width - galley.width : at.x;
    ui::paint_galley(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), text_x, at.y, galley);
    // Other rows are only painted, without an ImGui item of their own.
    if (!suggestion) continue;
    // The field follows the text, or takes the left edge when the text is aligned to the right.
    ImGui::SetCursorScreenPos(right_to_left ? at : ImVec2(at.x + galley.width + ImGui::GetStyle().ItemSpacing.x, at.y));
    draw_suggestion_field(v, *line.row, v.state.review->result.report.suggestions[*line.row], action);
  }
  ImGui::PopStyleVar();
  // Reserves the height of the whole list, drawn or not, so the scroll bar covers the lines that
  // were skipped.
  ImGui::SetCursorPos(ImVec2(origin_x, 0));
  float total = 0;
  for (const float h : rows.heights) total += h;
  ImGui::Dummy(ImVec2(width, total));
  ImGui::EndChild();
}

void strong_text(const std::string& text) { ImGui::TextUnformatted(text.c_str()); }

// The text goes through "%s" so that a percent sign in it is not read as a format.
void weak_line(const View& v, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, v.weak_colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Returns what was pressed in this frame, or monostate. `name` goes in as the stored name and
// comes out as edited. `review.rows` must already be built.
ImportReviewAction draw_import_review(View& v, ImportReviewState& review, std::string& name) {
  ImportReviewAction action;
  const KeymapTexts& texts = v.host.texts;
  const std::string set = review.result.report.set_name.value_or(v.text("Imported"));
  strong_text(texts.run_text(fill_template(v.text("Import “{set}”"), {{"set", set}})));
  weak_line(v, texts.run_text(import_summary_text(review.result, texts)));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(texts.run_text(v.text("Set name:")).c_str());
  ImGui::SameLine();
  // ImGui edits a plain character buffer. It starts zeroed and takes at most 255 bytes, so the
  // terminator survives; a longer name is cut.
  std::array<char, 256> buffer{};
  std::copy_n(name.data(), std::min(name.size(), buffer.size() - 1), buffer.data());
  ImGui::SetNextItemWidth(160);
  // The review opens with the keyboard in the name, the one thing to type.
  if (ImGui::IsWindowAppearing()) {
    // Applies to the next item, so it has to stand before the InputText.
    ImGui::SetKeyboardFocusHere();
    v.ui.repaint().request_repaint();
  }
  ImGui::InputText("##import_name", buffer.data(), buffer.size());
  v.report("shortcuts.import.name", v.text("Set name:"));
  if (ImGui::IsItemActive()) v.state.typing_text = true;
  name = buffer.data();
  // Without a store for sets there is nothing to name, so the import button works whatever the
  // field holds. With one, the name must pass validation.
  const bool store = v.host.sets != nullptr;
  ImGui::SameLine();
  if (shortcuts_button(v, !store || validate_set_name(name).has_value(),
                       v.text(store ? "Import as New Set" : "Import"), "shortcuts.import.ok"))
    action = Import{};
  ImGui::SameLine();
  if (shortcuts_button(v, true, v.text("Cancel Import"), "shortcuts.import.cancel")) action = Close{};
  draw_sections(v, "review", *review.rows, action);
  return action;
}

// `fresh`: the first frame of the result, which gives Done the keyboard.
ImportReviewAction draw_import_result(View& v, ImportReviewState& review, bool fresh) {
  ImportReviewAction action;
  const KeymapTexts& texts = v.host.texts;
  // Expects an applied report. Heading and count are kept before run_text so the copied report can
  // use the same wording.
  const std::string heading = fill_template(v.text("Imported as “{set}”"), {{"set", review.imported_as.value_or("")}});
  const std::string changed =
      texts.plural(review.applied->counts.changed_count, "{n} command changed", "{n} commands changed");
  strong_text(texts.run_text(heading));
  weak_line(v, texts.run_text(changed));
  if (shortcuts_button(v, true, v.text("Copy Report"), "shortcuts.import.copy"))
    action = CopyReport{import_report_text(heading, changed, *review.rows, texts)};
  ImGui::SameLine();
  if (shortcuts_button(v, true, v.text("Done"), "shortcuts.import.done")) action = Close{};
  // Relies on Done being the last item drawn; a widget added in between would take the focus
  // instead.
  if (fresh) {
    focus_last_item();
    v.ui.repaint().request_repaint();
  }
  draw_sections(v, "report", *review.rows, action);
  return action;
}

}  // namespace

// Returns false when no review is open and nothing was drawn. Otherwise the sheet was drawn, even
// if this frame closes it.
bool update_import_review(View& v, ui::Rect area) {
  ShortcutsDialogState& state = v.state;
  if (!state.review) return false;
  ImportReviewState& review = *state.review;
  const ImportReport* applied = review.applied ? &*review.applied : nullptr;
  // Rows are built when there are none yet and again when the import is applied, since review and
  // result list different things.
  const bool fresh = !review.rows || review.rows->result != (applied != nullptr);
  if (fresh) review.rows = build_import_sheet_rows(review.result, applied, v.host.keymap, v.host.texts);
  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  ImGui::BeginChild("import_sheet", ImVec2(area.width(), area.height()), false, ImGuiWindowFlags_NavFlattened);
  std::string name = review.name_field;
  const ImportReviewAction action = applied ? draw_import_result(v, review, fresh) : draw_import_review(v, review, name);
  ImGui::EndChild();
  // Stored before the action runs, so an import started in this frame sees the name as just typed.
  review.name_field = name;
  const ShortcutsContext context = make_shortcuts_context(state, v.host);
  if (const auto* choose = std::get_if<Choose>(&action)) {
    choose_import_candidate(state, context, choose->entry, choose->candidate);
  } else if (std::holds_alternative<Import>(action)) {
    import_into_set(state, context);
  } else if (std::holds_alternative<Close>(action)) {
    // Destroys what `review` and `applied` refer to, so neither may be used after this point.
    state.review.reset();
  } else if (const auto* copy = std::get_if<CopyReport>(&action)) {
    v.ui.copy_text(copy->text);
  }
  return true;
}

}  // namespace brisa::keymap::view
