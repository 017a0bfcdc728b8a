/*
 * Draws the output panel and acts on what the user did in it. Each frame first drains the running
 * job, then lays out the grip, the header, the optional git row and the lines inside the caller's
 * frame. Clicks and a submitted git line are collected in PanelRequests during the drawing and
 * carried out once the body has returned.
 */
#include "workspace/output_panel_ui.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/spinner.hpp>
#include <brisa-ui/string_field.hpp>

#include "app/texts.hpp"
#include "icons/buttons.hpp"
#include "view/theme.hpp"
#include "view/theme_ui.hpp"
#include "app/editor_focus.hpp"
#include "workspace/git_menu_commands.hpp"
#include "workspace/git_runs.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

// The clipper places rows by this height plus the item spacing, so it has to match the height of
// the text lines that rows() draws.
constexpr float row_height = 16;

// Filled while the body draws and read afterwards, so the lines are not cleared between the header
// and the rows of the same frame.
struct PanelRequests {
  bool close = false, clear = false, copy = false, stop = false;
  std::optional<std::string> submitted;  // a git line with Enter
};

// The width ImGui gives a button: its text and the padding on both sides. Pass the label without
// its ### part, which CalcTextSize would measure too.
float button_width(const char* label) {
  return ImGui::CalcTextSize(label).x + ImGui::GetStyle().FramePadding.x * 2;
}

void header(const OutputPanel& panel, brisa::ui::Ui& ui, PanelRequests& requests) {
  app::section_heading("Output");
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
  ImGui::TextUnformatted(panel.title.c_str());
  ImGui::PopStyleColor();
  if (panel.job) {
    ImGui::SameLine();
    brisa::ui::spinner(ui, 7, view::to_imgui_colour(view::active_palette().accent));
    ImGui::SameLine();
    requests.stop = ImGui::Button("Stop###output-stop");
  }
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = 22 + button_width("Clear") + button_width("Copy") + spacing * 2;
  // Copy starts so far left of the content's right edge that all three buttons fit: with widths 50
  // and 48 and a spacing of 8, `right` is 136, so an edge at 600 puts it at 464. In a narrow panel
  // the max keeps it from going left of the line's start.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
  requests.copy = ImGui::Button("Copy###output-copy");
  ImGui::SameLine();
  requests.clear = ImGui::Button("Clear###output-clear");
  ImGui::SameLine();
  icons::panel_close_button(ui, requests.close);
}

// Enter takes the line out and the field keeps the keyboard for the next one.
void git_row(WorkspaceState& w, brisa::ui::Ui& ui, PanelRequests& requests) {
  // The caller must have checked that the git line is present.
  std::string& line = *w.git_command_line;
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().accent));
  ImGui::TextUnformatted("git");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  // The field takes the free width less 60, but at least 40: 300 gives 240, and 80 gives 40.
  ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - 60));
  if (w.git_line_focus_pending) {
    // An active field edits its own copy of the text: let go of it, so the cleared line is what shows.
    if (ImGui::GetActiveID() == ImGui::GetID("###output-git-line")) ImGui::ClearActiveID();
    app::take_keyboard_here(ui);
    w.git_line_focus_pending = false;
  }
  // ImGui counts the closing zero in the buffer size, and capacity() does not, hence the + 1. When
  // the text outgrows the buffer, the resize callback grows the string.
  if (ImGui::InputTextWithHint("###output-git-line", "status, log --oneline -10, branch -a \u2026", line.data(),
                               line.capacity() + 1, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize,
                               brisa::ui::grow_string, &line)) {
    requests.submitted = std::exchange(line, std::string());
    // -1 means the item just drawn, the field itself.
    ImGui::SetKeyboardFocusHere(-1);
  }
}

void rows(const OutputPanel& panel) {
  const view::ThemePalette& palette = view::active_palette();
  // At the bottom, the rows follow what a run adds; scrolled up, they stay where the user put them.
  const bool follow = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(panel.lines.size()), row_height + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const OutputLine& line = panel.lines[static_cast<std::size_t>(i)];
      ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(line.problem ? palette.error_text : palette.text));
      ImGui::TextUnformatted(line.text.data(), line.text.data() + line.text.size());
      ImGui::PopStyleColor();
    }
  }
  // The clipper has moved the cursor past the last row by now, so this scrolls the end of the list
  // to the bottom edge.
  if (follow) ImGui::SetScrollHereY(1.0f);
}

// Dragging the top edge up makes the panel taller.
void resize_grip(OutputPanel& panel) {
  // The cursor is put back at the end, so the header is laid out as if the grip were not there.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x, ImGui::GetWindowPos().y));
  ImGui::PushAllowKeyboardFocus(false);  // the pointer's only: Tab passes it
  ImGui::InvisibleButton("###output-grip", ImVec2(ImGui::GetWindowWidth(), 4));
  ImGui::PopAllowKeyboardFocus();
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  // Moving up gives a negative delta: -10 turns 170 into 180. The frame already has this frame's
  // height, so the new one shows in the next.
  if (ImGui::IsItemActive()) panel.height = std::max(output_min_height, panel.height - ImGui::GetIO().MouseDelta.y);
  ImGui::SetCursorScreenPos(at);
}

}  // namespace

void show_output_panel(app::App& app, brisa::ui::Ui& ui, const OutputPanelFrame& frame) {
  OutputPanel& panel = *app.output_panel;
  WorkspaceState& w = *app.workspace;
  // Noted before the poll, which drops the job when its closing text arrives; the change from
  // running to none marks the end of a run.
  const bool running = panel.job.has_value();
  poll_output_job(panel);
  if (running && !panel.job) w.toolbar_branch.stale = true;  // the run may have moved the branch
  if (!panel.visible) return;
  PanelRequests requests;
  frame(panel.height, [&] {
    ui.navigable_panel();
    resize_grip(panel);
    header(panel, ui, requests);
    if (w.git_command_line) git_row(w, ui, requests);
    ImGui::Separator();
    if (ImGui::BeginChild("###output-rows", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) rows(panel);
    ImGui::EndChild();
  });

  if (requests.copy) ui.copy_text(output_text(panel));
  if (requests.clear) panel.lines.clear();
  // This only asks for the stop. The job and its spinner stay until a later poll receives the
  // closing text.
  if (requests.stop && panel.job) panel.job->handle.stop();
  if (requests.close) {
    panel.visible = false;
    w.git_command_line.reset();
  }
  if (requests.submitted) {
    run_git_command_line(panel, app_repository(app), *requests.submitted, w.repaint);
  }
}

}  // namespace penwright::workspace
