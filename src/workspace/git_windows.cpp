/*
 * Draws the two floating git windows from records in the workspace state and acts on their buttons
 * after ImGui::End. The Commit window gives up its record and starts the commit run directly; the
 * branch window stores a confirmation that carries the checkout. Acting after the drawing matters
 * because closing a window destroys the record its widgets read.
 */
#include "workspace/git_windows.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-ui/string_field.hpp>
#include <penwright-text/chars.hpp>

#include "app/editor_focus.hpp"
#include "view/fonts_ui.hpp"
#include "workspace/git_menu_commands.hpp"
#include "workspace/project_dialogs_shared.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {

void show_commit_window(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.commit) return;
  CommitForm& form = *w.commit;
  const char* title = form.file_path ? "Commit Current File" : "Commit All Changes";
  bool open = true;
  bool commit = false;
  ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_FirstUseEver);
  // The part after ### alone makes the window's ID, so both titles share one position and size.
  if (ImGui::Begin(fmt::format("{}###git-commit", title).c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, title);
    ImGui::TextUnformatted("These changes will be committed:");
    if (ImGui::BeginChild("###commit-summary", ImVec2(0, 200), true, ImGuiWindowFlags_HorizontalScrollbar)) {
      ImGui::PushFont(view::fonts::monospace());
      // Passed as a begin and end pointer, so a percent sign in git's text is not read as a
      // format.
      ImGui::TextUnformatted(form.summary.data(), form.summary.data() + form.summary.size());
      ImGui::PopFont();
    }
    // EndChild has to be called even when BeginChild returned false, as does End for Begin.
    ImGui::EndChild();
    if (form.focus_pending) {
      app::take_keyboard_here(ui);
      form.focus_pending = false;
    }
    // The field edits the string's own buffer, with one byte more for the terminating NUL; the
    // resize callback grows the string when the text needs more room.
    ImGui::InputTextMultiline("###commit-message", form.message.data(), form.message.capacity() + 1,
                              ImVec2(-1, ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2),
                              ImGuiInputTextFlags_CallbackResize, brisa::ui::grow_string, &form.message);
    // A multi-line field is a child window, which keeps Tab inside itself: Tab goes on to Commit.
    const bool tab_out = ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false) &&
                         !ImGui::GetIO().KeyShift;
    if (form.message.empty() && !ImGui::IsItemActive()) {
      // The hint of a multi-line field, which Dear ImGui draws only for single-line ones.
      const ImVec2 at = ImGui::GetItemRectMin();
      ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + ImGui::GetStyle().FramePadding.x, at.y + ImGui::GetStyle().FramePadding.y),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), "Commit message");
    }
    ImGui::Separator();
    // Right-aligns the button of width 80: with a right edge at 500 it starts at 420. In a
    // narrower window it never moves left of the cursor.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - 80));
    const bool can_commit = !text::trim_white_space(form.message).empty();
    ImGui::BeginDisabled(!can_commit);
    // Focus goes to the next widget submitted, so this must stay directly before the button.
    if (tab_out) ImGui::SetKeyboardFocusHere();
    commit = strong_button("Commit", ImVec2(80, 28));
    ImGui::EndDisabled();
  }
  ImGui::End();
  if (!commit && open) return;
  // The record is moved out before the reset, since `form` refers into it and dangles afterwards.
  // Closing the window takes the same path, so an unsent message is dropped.
  CommitForm taken = std::move(*w.commit);
  w.commit.reset();
  app.focus_countdown = 3;
  if (commit) start_git_run(app, taken.repository, commit_command(taken.message, taken.file_path));
}

void show_git_branches(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.branches) return;
  BranchWindow& window = *w.branches;
  bool open = true;
  std::optional<std::string> check_out;
  ImGui::SetNextWindowSize(ImVec2(320, 0), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Git Branches###git-branches", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "Git Branches");
    ImGui::PushFont(view::fonts::monospace());
    int row = 0;
    for (const GitBranch& branch : window.branches) {
      // The buttons share the label "Check out"; the row number keeps their IDs apart.
      ImGui::PushID(row++);
      ImGui::AlignTextToFramePadding();
      if (branch.current) {
        ImGui::Text("\u25CF %s", branch.name.c_str());
      } else {
        ImGui::Text("   %s", branch.name.c_str());
        ImGui::SameLine();
        // The first branch that is not checked out gets the focus, once, as the current one has no
        // button.
        if (window.focus_pending) {
          ImGui::SetKeyboardFocusHere();
          window.focus_pending = false;
        }
        if (ImGui::Button("Check out")) check_out = branch.name;
      }
      ImGui::PopID();
    }
    ImGui::PopFont();
  }
  ImGui::End();
  // The window stays open behind the confirmation. The action carries the repository the list was
  // made for, which need not be the active one by then.
  if (check_out) {
    w.confirmation = WorkspaceConfirmation{
        "Check Out Branch",
        fmt::format("Switch the working tree to {}? Git refuses if local changes would be overwritten.", *check_out),
        CheckoutAction{window.repository, *check_out}};
  } else if (!open) {
    w.branches.reset();
    app.focus_countdown = 3;
  }
}

}  // namespace penwright::workspace
