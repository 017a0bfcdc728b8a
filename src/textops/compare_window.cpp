// The Compare window: the two side choosers, the options and navigation row, and the rows of the
// last comparison side by side, only those in view laid out.
#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_ops.hpp"
#include "brisa-ui/ui.hpp"
#include "doc/utf8_text.hpp"
#include "icons/buttons.hpp"
#include "textops/compare_commands.hpp"
#include "textops/dialog_widgets.hpp"
#include "textops/option_windows.hpp"
#include "textops/textop_state.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::textops {

namespace {

constexpr float row_height = 18;
// Holds both copy buttons: each is 26 wide, placed at 4 and 33, so the second ends at 59.
constexpr float middle_strip = 64;
constexpr float row_font_size = 12.5f;
// Bounds the text laid out per cell, as a single line may be very long.
constexpr std::size_t max_drawn_chars = 400;

// Each channel times the factor, rounded, clamped to 0..255.
ImU32 scaled(view::Rgba c, float factor) {
  // Adding 0.5 makes the truncating cast round. Alpha is scaled as well: 255 at 0.18 is 45.9,
  // becomes 46.4 and is cut to 46, which keeps the row tints faint.
  const auto channel = [factor](std::uint8_t v) {
    return static_cast<unsigned>(std::clamp(static_cast<float>(v) * factor + 0.5f, 0.0f, 255.0f));
  };
  return view::to_imgui_colour(view::Rgba{static_cast<std::uint8_t>(channel(c.r)), static_cast<std::uint8_t>(channel(c.g)),
                                          static_cast<std::uint8_t>(channel(c.b)), static_cast<std::uint8_t>(channel(c.a))});
}

// One frame carries out at most one of these; a control drawn later overwrites what an earlier one
// asked for.
enum class Action : std::uint8_t { None, Previous, Next, Recompare, BrowseLeft, BrowseRight };

// The block is an index into the blocks of the result being drawn, so it means nothing once that
// result is replaced.
struct CopyRequest {
  std::size_t block = 0;
  CopyDirection direction = CopyDirection::LeftToRight;
};

// What one frame of the window asked for.
struct CompareAsked {
  Action action = Action::None;
  std::optional<std::pair<bool, std::uint64_t>> chosen;  // (right side, document id)
  std::optional<CopyRequest> copy;
};

// The first 400 characters with each TAB as four blanks, and how many characters precede each byte.
struct DrawnLine {
  std::string text;
  std::uint64_t chars = 0;  // of the whole line
};

DrawnLine drawn_line(std::string_view line) {
  DrawnLine out;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // A continuation byte shares the fate of its lead byte. After the 400th character taken is 400
    // and its bytes are kept; the 401st raises it to 401 and its bytes are dropped, so no
    // character is cut in half.
    if ((c & 0xC0) == 0x80) {
      if (taken <= max_drawn_chars) out.text += line[i];
      continue;
    }
    // Counted before the limit is applied, so characters that aren't drawn are included.
    ++out.chars;
    if (++taken > max_drawn_chars) continue;
    if (c == '\t') out.text += "    ";
    else out.text += line[i];
  }
  return out;
}

// Paints in layers: background, border of the current difference, line number, highlights, then
// the text. A row without a line on this side gets the sunken background and perhaps the border,
// nothing more.
void draw_cell(ImDrawList* list, const std::optional<text::DiffSide>& side, ImVec2 min, float width,
               std::optional<ImU32> fill, bool current, ImU32 mark) {
  const view::ThemePalette& p = view::active_palette();
  const ImVec2 max(min.x + width, min.y + row_height);
  if (!side) {
    list->AddRectFilled(min, max, view::to_imgui_colour(p.sunken_background));
  } else if (fill) {
    list->AddRectFilled(min, max, *fill);
  }
  if (current) list->AddRect(min, max, view::to_imgui_colour(p.accent_border));
  if (!side) return;
  // Long lines would otherwise run over the middle strip and the other side. Each push needs the
  // pop at the end, so don't return in between.
  list->PushClipRect(min, max, true);
  ImFont* font = view::fonts::monospace();
  const float text_y = min.y + (row_height - row_font_size) / 2;
  const std::string number = fmt::format("{:>5}", side->line);
  list->AddText(font, row_font_size, ImVec2(min.x + 4, text_y), view::to_imgui_colour(p.line_number), number.c_str());
  const DrawnLine line = drawn_line(side->text);
  const float laid_out = font->CalcTextSizeA(row_font_size, FLT_MAX, 0, line.text.c_str()).x;
  // The lower bound of 1 keeps an empty line from dividing by zero.
  const float char_width = laid_out / static_cast<float>(std::max<std::uint64_t>(line.chars, 1));
  const std::string_view text = side->text;
  for (const auto& [start, end] : side->highlights) {
    // Highlights are byte offsets and are turned into character counts for placing. In "aé=1" the
    // "=" is at byte 3 but has two characters before it, so its box starts two character widths
    // in. The start is capped because substr throws when it lies past the end.
    const float c = static_cast<float>(doc::count_chars(text.substr(0, std::min<std::size_t>(start, text.size()))));
    const float d = static_cast<float>(doc::count_chars(text.substr(std::min<std::size_t>(start, text.size()),
                                                                     end > start ? end - start : 0)));
    // 52 leaves room for the line number and must match the offset of the text drawn below.
    const float x = min.x + 52 + c * char_width;
    // Drawn before the text, so that the letters stay on top of the mark.
    list->AddRectFilled(ImVec2(x, min.y + 1), ImVec2(x + d * char_width, min.y + 17), mark, 2);
  }
  list->AddText(font, row_font_size, ImVec2(min.x + 52, text_y), view::to_imgui_colour(p.text), line.text.c_str());
  list->PopClipRect();
}

// The invisible button takes the clicks and the draw list supplies the look. It moves the ImGui
// cursor, which the caller has to put back.
bool copy_button(ImDrawList* list, const char* id, ImVec2 min, const char* glyph, const char* hover_text) {
  const view::ThemePalette& p = view::active_palette();
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(26, 16));
  // Refers to the last item submitted, so it must directly follow the button.
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 max(min.x + 26, min.y + 16);
  list->AddRectFilled(min, max, view::to_imgui_colour(hovered ? p.hover_fill : p.control_fill), 4);
  list->AddRect(min, max, view::to_imgui_colour(p.control_border), 4);
  ImFont* font = view::fonts::proportional();
  const ImVec2 size = font->CalcTextSizeA(13, FLT_MAX, 0, glyph);
  list->AddText(font, 13, ImVec2(min.x + (26 - size.x) / 2, min.y + (16 - size.y) / 2), view::to_imgui_colour(p.text), glyph);
  // Passed through "%s" so that a percent sign in the text isn't taken as a format.
  if (hovered) ImGui::SetTooltip("%s", hover_text);
  return clicked;
}

// Needs view.result to be set. Clicks are only noted in asked, because carrying them out here
// would replace the result while its rows are being drawn.
void draw_rows(const CompareView& view, std::optional<std::uint64_t> scroll_row, CompareAsked& asked) {
  const text::DiffResult& result = *view.result;
  const view::ThemePalette& p = view::active_palette();
  // Two halves and the 64 wide strip come to 16 less than the space available: 1000 gives halves
  // of 460 and a row of 984. Below the minimum of 200 per half the horizontal scroll bar takes
  // over.
  const float half = std::max(ImGui::GetContentRegionAvail().x / 2 - 40, 200.0f);
  if (!ImGui::BeginChild("rows", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
    // ImGui wants EndChild even when BeginChild returns false.
    ImGui::EndChild();
    return;
  }
  // Each row moves the cursor by its height plus the item spacing; the clipper needs this sum to
  // place the rows it skips.
  const float step = row_height + ImGui::GetStyle().ItemSpacing.y;
  if (scroll_row) ImGui::SetScrollY(std::max(0.0f, static_cast<float>(*scroll_row) * row_height - 120));
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(result.rows.size()), step);
  // Moves forward along with the rows instead of searching for each one, which relies on blocks
  // sorted by row. With blocks at rows 3 to 4 (end_row 5) and from row 9, row 5 moves on to the
  // second block but isn't inside it yet.
  std::size_t block = 0;
  while (clipper.Step()) {
    for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
      const std::uint64_t row_index = static_cast<std::uint64_t>(r);
      const text::DiffRow& row = result.rows[row_index];
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      // Reserves the row's space, since draw list calls don't move the cursor or widen the scroll
      // area.
      ImGui::Dummy(ImVec2(2 * half + middle_strip, row_height));
      const ImVec2 after = ImGui::GetCursorScreenPos();
      while (block < result.blocks.size() && result.blocks[block].end_row <= row_index) ++block;
      const bool in_block = block < result.blocks.size() && result.blocks[block].first_row <= row_index;
      // An empty view.current equals no index, so no row gets the border then.
      const bool current = in_block && view.current == block;
      // Stays empty for unchanged rows, which keep the window background.
      std::optional<ImU32> fill;
      if (row.kind == text::RowKind::Inserted) fill = scaled(p.success_text, 0.18f);
      else if (row.kind == text::RowKind::Deleted) fill = scaled(p.error_text, 0.18f);
      else if (row.kind == text::RowKind::Changed) fill = scaled(p.warning_text, 0.2f);
      draw_cell(list, row.left, origin, half, fill, current, scaled(p.error_text, 0.35f));
      draw_cell(list, row.right, ImVec2(origin.x + half + middle_strip, origin.y), half, fill, current,
                scaled(p.success_text, 0.35f));
      // The buttons appear only on a block's first row, one pair per difference. The row number in
      // their ids keeps them apart from those of other blocks.
      if (in_block && result.blocks[block].first_row == row_index) {
        const float strip = origin.x + half;
        if (copy_button(list, fmt::format("merge{}-0", r).c_str(), ImVec2(strip + 4, origin.y + 1), "→",
                        "Copy this difference to the right"))
          asked.copy = CopyRequest{block, CopyDirection::LeftToRight};
        if (copy_button(list, fmt::format("merge{}-1", r).c_str(), ImVec2(strip + 33, origin.y + 1), "←",
                        "Copy this difference to the left"))
          asked.copy = CopyRequest{block, CopyDirection::RightToLeft};
        // The buttons left the cursor inside the strip; without this the next row would start
        // there.
        ImGui::SetCursorScreenPos(after);
      }
    }
  }
  ImGui::EndChild();
}

// side is 0 for left and 1 for right. The part after "##" isn't shown but gives the two choosers
// separate ImGui ids.
void side_chooser(int side, const std::string& label, const std::vector<std::pair<std::uint64_t, std::string>>& documents,
                  CompareAsked& asked) {
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo(fmt::format("##cmp-src{}", side).c_str(), label.c_str())) {
    for (const auto& [id, title] : documents) {
      // Two documents may share a title, and the pushed id keeps their entries distinct.
      ImGui::PushID(static_cast<int>(id));
      if (ImGui::Selectable(title.c_str())) asked.chosen = std::pair{side == 1, id};
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ImGui::Button(fmt::format("Browse…##browse{}", side).c_str()))
    asked.action = side == 0 ? Action::BrowseLeft : Action::BrowseRight;
  // Keeps the line open for whatever follows, so the caller ends it with NewLine.
  ImGui::SameLine(0, 12);
}

}  // namespace

// Draws from the current state, gathers what was asked for, and changes the view only after
// ImGui::End. The drawing code can thus hold references into the result for the whole frame.
void draw_compare_window(app::App& app, brisa::ui::Ui& ui) {
  // The request is taken out and cleared before it runs, so it opens the view once and not on each
  // frame. This comes before the slot is tested, as it may be what creates the view.
  if (auto& asked = app.text_op_dialogs->compare_with_disk) {
    const CompareWithDisk request = std::move(*asked);
    asked.reset();
    open_compare_with_file(app, request.document_id, request.path);
  }
  auto& slot = app.text_op_dialogs->compare_view;
  if (!slot) return;
  const auto documents = collect_compare_documents(app);
  const std::string left_label = compare_side_label(slot->left, documents);
  const std::string right_label = compare_side_label(slot->right, documents);
  // The checkboxes edit a copy, which is written back after drawing.
  text::CompareOptions options = slot->options;
  const std::optional<std::uint64_t> scroll_row = slot->scroll_row;
  CompareAsked asked;
  bool open = true;
  ImGui::SetNextWindowSize(ImVec2(1000, 620), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Compare", &open, ImGuiWindowFlags_NoCollapse)) {
    side_chooser(0, left_label, documents, asked);
    side_chooser(1, right_label, documents, asked);
    ImGui::NewLine();
    bool changed = ImGui::Checkbox("Ignore whitespace", &options.ignore_whitespace);
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Ignore case", &options.ignore_case);
    ImGui::SameLine();
    changed |= ImGui::Checkbox("Ignore line endings", &options.ignore_line_endings);
    if (changed) asked.action = Action::Recompare;
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    if (icons::glyph_button(ui, "arrow-left", "Previous difference").clicked) asked.action = Action::Previous;
    ImGui::SameLine();
    if (icons::glyph_button(ui, "arrow-right", "Next difference").clicked) asked.action = Action::Next;
    ImGui::SameLine();
    if (ImGui::Button("Refresh")) asked.action = Action::Recompare;
    const view::ThemePalette& p = view::active_palette();
    if (slot->result) {
      ImGui::SameLine();
      const std::string summary = slot->result->blocks.empty() ? std::string("The two sides are identical")
                                                               : fmt::format("{} differences", slot->result->blocks.size());
      ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(view::to_imgui_colour(p.weak_text)), "%s", summary.c_str());
    }
    if (slot->message) {
      ImGui::SameLine();
      ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(view::to_imgui_colour(p.error_text)), "%s", slot->message->c_str());
    }
    ImGui::Separator();
    if (slot->result) draw_rows(*slot, scroll_row, asked);
  }
  // Called whatever Begin returned, as ImGui requires, so a collapsed or hidden window still
  // passes through here.
  ImGui::End();

  // Each scroll request lasts one frame, otherwise the user couldn't scroll away. It is cleared
  // before the actions below, because they may set a new one for the next frame.
  slot->scroll_row.reset();
  const auto& o = slot->options;
  // Has to come before the actions: run_compare reads the options from the view, not from the
  // local copy.
  if (o.ignore_whitespace != options.ignore_whitespace || o.ignore_case != options.ignore_case ||
      o.ignore_line_endings != options.ignore_line_endings || o.highlight_changes != options.highlight_changes)
    slot->options = options;
  // A newly chosen document replaces any other action of this frame, since the result no longer
  // fits the sides.
  if (asked.chosen) {
    (asked.chosen->first ? slot->right : slot->left) = CompareDocument{asked.chosen->second};
    asked.action = Action::Recompare;
  }
  switch (asked.action) {
    case Action::None: break;
    case Action::Previous: step_difference(*slot, false); break;
    case Action::Next: step_difference(*slot, true); break;
    case Action::Recompare: run_compare(app); break;
    case Action::BrowseLeft:
    case Action::BrowseRight: browse_compare_side(app, asked.action == Action::BrowseRight); break;
  }
  // copy_difference itself checks the index, the target and the revisions, so the request can be
  // passed on as it is.
  if (asked.copy) copy_difference(app, asked.copy->block, asked.copy->direction);
  // Closing comes last because the actions above still use the view through slot.
  if (!open) slot.reset();
}

}  // namespace penwright::textops
