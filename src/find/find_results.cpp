// The results panel of find in files: status, rows laid out only where in view, and the files
// that could not be read. Opening a row and closing the panel run after the rows are drawn.
#include <imgui.h>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/editor_focus.hpp"
#include "app/texts.hpp"
#include "find/find_in_files.hpp"
#include "find/find_in_files_ui.hpp"
#include "icons/buttons.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"

namespace penwright::find {
namespace {

// The height of a row without spacing. The drawn rows and the clipper's step both use it, and they
// must agree.
constexpr float row_height = 18;
// Problem lines are not clipped to the view, so this bounds the work per frame: of 120 problems
// the first 50 are listed.
constexpr std::size_t max_problem_lines = 50;

// The hit is held as a copy, so it stays valid even if the rows change before it is opened.
struct ResultsRequests {
  bool close = false;
  std::optional<FileHit> open;
};

// The code points with Unicode's White_Space property. The zero width space U+200B is not one of
// them, so it is not trimmed.
bool is_white_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; a stray byte counts as itself.
std::pair<char32_t, std::size_t> code_at(std::string_view s, std::size_t at) {
  // The caller must make sure that `at` lies inside the string.
  const auto b = static_cast<unsigned char>(s[at]);
  // The lead byte's top bits give the length: 110 means two bytes, 1110 three and 11110 four.
  const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end also counts as one byte, so nothing is read past the end and the
  // length is never zero, which keeps the trimming loops moving.
  if (n == 1 || at + n > s.size()) return {b, 1};
  // The mask keeps the lead byte's payload, and each further byte adds six bits. For E3 80 80 the
  // lead gives 3, and two shifts by six make 0x3000, the ideographic space.
  char32_t c = b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return {c, n};
}

// Returns a view into the same text without copying, so that text must outlive the result. Text of
// nothing but white space gives an empty view.
std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    const auto [c, n] = code_at(s, 0);
    if (!is_white_space(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Steps back over continuation bytes to the lead byte, so a whole code point is tested and
    // removed. In "ab" followed by E3 80 80 it moves from 4 to 2, and three bytes go.
    std::size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    if (!is_white_space(code_at(s, at).first)) break;
    s.remove_suffix(s.size() - at);
  }
  return s;
}

void header(FindInFilesState& s, brisa::ui::Ui& ui, ResultsRequests& requests) {
  const view::ThemePalette& palette = view::active_palette();
  app::section_heading("Find In Files");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.weak_text));
  ImGui::TextUnformatted(find_results_status(s).c_str());
  ImGui::PopStyleColor();
  if (s.replace_summary) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(palette.accent));
    ImGui::TextUnformatted(s.replace_summary->c_str());
    ImGui::PopStyleColor();
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const bool running = s.receiver || s.replace_job;
  // Measured before anything is drawn, because the place of the buttons depends on whether Cancel
  // is among them.
  const float cancel_width = running ? ImGui::CalcTextSize("Cancel").x + ImGui::GetStyle().FramePadding.x * 2 + spacing : 0;
  // Sets the buttons against the right edge: with the edge at 800 and a cancel width of 60 they
  // start at 718. The max keeps a narrow panel from placing them left of the line's start.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - 22 - cancel_width));
  if (running) {
    if (ImGui::Button("Cancel###fif-cancel")) cancel_find_in_files(s);
    ImGui::SameLine();
  }
  if (icons::glyph_button(ui, "x", "Close results").clicked) requests.close = true;
}

void rows(const FindInFilesState& s, ResultsRequests& requests) {
  // The clipper works out the visible rows from this step alone, so it must equal a row's height
  // plus the spacing ImGui adds after it; otherwise scrolling would show the wrong rows.
  const float step = row_height + ImGui::GetStyle().ItemSpacing.y;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(s.results.size()), step);
  // Kept outside the loop so that its storage is reused from row to row.
  std::string label;
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const FileHit& hit = s.results[static_cast<std::size_t>(i)];
      label.clear();
      // The row number after ### keeps the ids apart when two rows show the same text.
      fmt::format_to(std::back_inserter(label), "{}:{}:{}  {}###fif-row-{}", hit.path.string(), hit.line, hit.column,
                     trim_white_space(hit.line_text), i);
      if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_None, ImVec2(0, row_height))) requests.open = hit;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open at this location");
    }
  }
  if (s.outcome && !s.outcome->problems.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().error_text));
    for (std::size_t i = 0; i < std::min(max_problem_lines, s.outcome->problems.size()); ++i) {
      const search::FileProblem& p = s.outcome->problems[i];
      ImGui::TextUnformatted(fmt::format("Unreadable: {} ({})", p.path.string(), p.message).c_str());
    }
    ImGui::PopStyleColor();
  }
}

// A grip along the panel's top edge: dragging it up makes the panel taller.
void resize_grip(FindInFilesState& s) {
  // Saved here and restored at the end, so the grip lies over the top edge without moving the
  // content below it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);  // the pointer's only: Tab passes it
  ImGui::InvisibleButton("###fif-results-grip", ImVec2(ImGui::GetWindowWidth(), 4));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  // The item stays active while the button is held, even when the pointer leaves the thin strip.
  // Dragging up by 12 gives a delta of -12, so a height of 180 becomes 192; it stops shrinking at
  // results_min_height.
  if (ImGui::IsItemActive())
    s.results_height = std::max(results_min_height, s.results_height - ImGui::GetIO().MouseDelta.y);
  ImGui::SetCursorScreenPos(at);
}

}  // namespace

void draw_find_results(app::App& app, brisa::ui::Ui& ui) {
  FindInFilesState& s = *app.find_in_files;
  if (!s.results_shown) return;
  ResultsRequests requests;
  resize_grip(s);
  header(s, ui, requests);
  ImGui::Separator();
  // The rows scroll in a child of their own, which leaves the header in place. EndChild is due
  // whatever BeginChild returned.
  if (ImGui::BeginChild("###fif-rows", ImVec2(0, 0), false)) rows(s, requests);
  ImGui::EndChild();

  if (requests.close) {
    if (!s.replace_job) cancel_find_in_files(s);  // a Replace All goes on: its summary reaches the status bar
    s.results_shown = false;
  }
  if (requests.open) {
    // Recorded before the file opens, while the active place is still the one to come back to.
    app::push_navigation_history(app);
    app::open_path_or_report(app, requests.open->path.string(), app::LineColumn{requests.open->line, requests.open->column},
                             true);
    // Comes last so that the focus goes to the editor that is active after the opening.
    app::focus_active_editor(app, ui);
  }
}

}  // namespace penwright::find
