// The Account Manager window and its two prompts, drawn from the manager's state; what the user did
// is returned and carried out after the frame's drawing.
#include <imgui.h>
#include <imgui_internal.h>

#include <brisa-ui/ui.hpp>
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/editor_focus.hpp"
#include "remote_ui/account_manager.hpp"
#include "remote_ui/account_rules.hpp"
#include "remote_ui/remote_listing.hpp"
#include "remote_ui/remote_prompts.hpp"
#include "remote_ui/remote_state.hpp"
#include "view/fonts_ui.hpp"
#include "view/theme_ui.hpp"

namespace penwright::remote_ui {
namespace {

// Draws the manager each frame and gathers the clicks in one ManagerIntents. draw_account_manager
// puts the account list and its buttons on the left, the form on the right and a row for test,
// revert and save below, then draws the prompts as windows of their own. Stored accounts are only
// read here; the form and the flag that opens the remove prompt are changed in place. Each
// describe_last call directly follows the widget it describes.
constexpr const char* add_menu_id = "acct-add-menu";

void account_rows(brisa::ui::Ui& ui, const RemoteUiState& remote, const AccountManager& manager, ManagerIntents& intents) {
  const auto& accounts = remote.account_file.accounts;
  const auto& edited = manager.form.edited_account_id;
  // The clipper steps through the rows in view only, so a long list costs little; code in the loop
  // cannot count on running for every account.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(accounts.size()));
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const StoredAccount& stored = accounts[static_cast<std::size_t>(i)];
      const bool is_default = remote.account_file.default_id == stored.account.id;
      const std::string text = account_display_name(stored.account) + (is_default ? " \u2605" : "");
      // For a new account edited is empty and equals no id, so no stored row is selected.
      const bool selected = edited == stored.account.id;
      // The index keeps rows apart when two accounts have the same display name.
      ImGui::PushID(i);
      // A click on the row already selected asks for nothing, so it cannot bring up the prompt
      // about unsaved changes.
      if (ImGui::Selectable(text.c_str(), selected) && !selected)
        intents.action = ManagerAction{ManagerAction::SelectAccount{stored.account.id}};
      describe_last(ui, "list-item", text, selected ? "selected" : "", true);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s%s", connection_kind_labels[connection_kind(stored)], is_default ? " \u00b7 default" : "");
      ImGui::PopID();
    }
  // An unsaved account is not in the list, so it gets a row after the stored ones. Its name comes
  // from the form's working copy.
  if (!edited) {
    const std::string text = fmt::format("{} (new)", account_display_name(manager.form.edited.account));
    ImGui::Selectable((text + "##new-account").c_str(), true);
    describe_last(ui, "list-item", text, "selected", true);
  }
}

// A button told by its label, enabled or not.
bool button(brisa::ui::Ui& ui, const char* label, bool enabled = true, ImVec2 size = ImVec2(0, 0)) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label, size);
  ImGui::EndDisabled();
  std::string_view shown(label);
  // Cuts off ImGui's hidden id part: "Save##unsaved-save" is told as "Save". Without "##", find
  // gives npos and the whole label stays.
  shown = shown.substr(0, shown.find("##"));
  describe_last(ui, "button", shown, "", enabled);
  return clicked;
}

void list_actions(brisa::ui::Ui& ui, const RemoteUiState& remote, const AccountManager& manager, ManagerIntents& intents,
                  bool& open_remove) {
  if (button(ui, "Add")) ImGui::OpenPopup(add_menu_id);
  // ImGui reports the rectangle of the last item, so this must come before another widget is
  // drawn.
  const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
  ImGui::SetNextWindowPos(below);
  if (ImGui::BeginPopup(add_menu_id)) {
    // The same number indexes the labels and names the kind in the action, so both must keep one
    // order.
    for (std::uint8_t kind = 0; kind < connection_kind_count; ++kind) {
      if (ImGui::Selectable(connection_kind_labels[kind])) intents.action = ManagerAction{ManagerAction::NewAccount{kind}};
      describe_last(ui, "menu-item", connection_kind_labels[kind], "", true);
    }
    ImGui::EndPopup();
  }
  const auto& edited = manager.form.edited_account_id;
  ImGui::SameLine();
  intents.duplicate = button(ui, "Duplicate", edited.has_value());
  ImGui::SameLine();
  // Removal needs a confirmation first, so the click goes back through open_remove and not as an
  // intent.
  open_remove = button(ui, "Remove\u2026", edited.has_value());
  ImGui::SameLine();
  // Enabled only for a stored account that is not the default already.
  intents.make_default = button(ui, "Make Default", edited && remote.account_file.default_id != edited);
}

void bottom_row(brisa::ui::Ui& ui, const AccountManager& manager, ManagerIntents& intents) {
  intents.test = button(ui, "Test Connection", !manager.testing_connection);
  if (manager.testing_connection) {
    ImGui::SameLine();
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    // The ring turns 6 radians a second, about one round a second, and the arc covers 4.5 of the
    // circle's 6.28 radians.
    const float turn = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImGui::GetWindowDrawList()->PathArcTo(ImVec2(at.x + size / 2, at.y + size / 2), size * 0.4f, turn, turn + 4.5f);
    ImGui::GetWindowDrawList()->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
    // Asks for the next frame of the ring, about 20 a second; without it the ring would stand
    // still until something else repaints.
    ui.repaint().request_repaint_after(std::chrono::milliseconds(50));
  }
  const float save_width = std::max(80.0f, ImGui::CalcTextSize("Save").x + 2 * ImGui::GetStyle().FramePadding.x);
  const float revert_width = ImGui::CalcTextSize("Revert").x + 2 * ImGui::GetStyle().FramePadding.x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Places Revert and Save at the right edge. With a content edge at 700, widths of 80 and 56 and
  // a spacing of 8, they start at 556.
  const float buttons_x = ImGui::GetWindowContentRegionMax().x - save_width - revert_width - spacing;
  if (manager.test_result) {
    ImGui::SameLine();
    const auto& palette = view::active_palette();
    // A long result is cut short of the buttons; its hover text holds it whole.
    const float clip_right = ImGui::GetWindowPos().x + buttons_x - spacing;
    ImGui::PushClipRect(ImGui::GetCursorScreenPos(), ImVec2(clip_right, ImGui::GetCursorScreenPos().y + 40), true);
    ImGui::PushFont(view::fonts::proportional());
    coloured_text(ui, *manager.test_result, manager.test_failed ? palette.error_text : palette.success_text);
    ImGui::PopFont();
    ImGui::PopClipRect();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // The hover text shows only when the result really runs past the cut and the pointer is over
    // its visible part.
    if (max.x > clip_right && ImGui::IsMouseHoveringRect(min, ImVec2(clip_right, max.y)))
      ImGui::SetTooltip("%s", manager.test_result->c_str());
  }
  ImGui::SameLine(buttons_x);
  intents.revert = button(ui, "Revert", form_is_modified(manager.form), ImVec2(0, 28));
  ImGui::SameLine();
  // Stays enabled for a form with mistakes; save_account_form then puts the reason in form.error.
  intents.save = button(ui, "Save", true, ImVec2(save_width, 28));
}

void unsaved_prompt(brisa::ui::Ui& ui, const AccountManager& manager, bool escape, ManagerIntents& intents) {
  constexpr const char* title = "Unsaved Account Changes";
  ImGui::SetNextWindowSize(ImVec2(420, 0));
  if (prompt_window(title)) {
    app::describe_floating_window(ui, title);
    prompt_text(ui, fmt::format("Save the changes to {} before switching?",
                                account_display_name(manager.form.edited.account)));
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::Separator();
    // Escape counts as Cancel: the pending action is dropped and the changes stay in the form.
    if (button(ui, "Cancel##unsaved-cancel") || escape) intents.unsaved = ManagerIntents::Unsaved::Cancel;
    const float right = ImGui::GetWindowContentRegionMax().x, spacing = ImGui::GetStyle().ItemSpacing.x;
    // 80 and 96 are the widths of the two buttons that follow. With a right edge of 412 and a
    // spacing of 8, they start at 228.
    ImGui::SameLine(right - 80 - 96 - spacing);
    if (button(ui, "Don't Save", true, ImVec2(96, 28))) intents.unsaved = ManagerIntents::Unsaved::DontSave;
    ImGui::SameLine();
    if (button(ui, "Save##unsaved-save", true, ImVec2(80, 28))) intents.unsaved = ManagerIntents::Unsaved::Save;
  }
  // ImGui needs an End for each window begun, even when its content is skipped, so this stands
  // outside the condition.
  ImGui::End();
}

void remove_prompt(brisa::ui::Ui& ui, const AccountManager& manager, bool escape, ManagerIntents& intents) {
  constexpr const char* title = "Remove Account";
  ImGui::SetNextWindowSize(ImVec2(400, 0));
  if (prompt_window(title)) {
    app::describe_floating_window(ui, title);
    prompt_text(ui, fmt::format("Remove {}? A saved password is removed from the keyring too.",
                                account_display_name(manager.form.edited.account)));
    const PromptAnswer answer = prompt_buttons(escape, "Remove", 80, false);
    // Any value in remove_answer closes the prompt when the intents are carried out, so a frame
    // without an answer must leave it unset.
    if (answer != PromptAnswer::None) intents.remove_answer = answer;
  }
  ImGui::End();
}

}  // namespace

// Needs an open manager; show_account_manager checks that before calling.
ManagerIntents draw_account_manager(app::App& app, brisa::ui::Ui& ui, bool escape) {
  RemoteUiState& remote = *app.remote;
  AccountManager& manager = *remote.account_manager;
  ManagerIntents intents;
  bool open = true, open_remove = false;
  ImGui::SetNextWindowSize(ImVec2(720, 540), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Account Manager", &open, ImGuiWindowFlags_NoCollapse)) {
    app::describe_floating_window(ui, "Account Manager");
    ImGui::BeginGroup();
    ImGui::PushFont(view::fonts::caption_strong());
    ImGui::PushStyleColor(ImGuiCol_Text, view::to_imgui_colour(view::active_palette().weak_text));
    ImGui::TextUnformatted("ACCOUNTS");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Leaves 90 for the buttons below and keeps the height between 60 and 360: with 300 available
    // the list gets 210, with 120 it gets 60, with 500 it gets 360.
    const float list_height = std::min(360.0f, std::max(60.0f, ImGui::GetContentRegionAvail().y - 90));
    if (ImGui::BeginChild("acct-list", ImVec2(200, list_height), true, ImGuiWindowFlags_NavFlattened)) account_rows(ui, remote, manager, intents);
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::PushItemWidth(200);
    list_actions(ui, remote, manager, intents, open_remove);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::BeginGroup();
    // The same scheme as for the list: 60 is left for what stands below, within limits of 60 and
    // 400.
    const float form_height = std::min(400.0f, std::max(60.0f, ImGui::GetContentRegionAvail().y - 60));
    // Flattened: Tab goes on from the form to the buttons under it, as the drawing order goes.
    if (ImGui::BeginChild("acct-form", ImVec2(0, form_height), false, ImGuiWindowFlags_NavFlattened))
      show_account_form(ui, manager.form, passwords_storable(remote), remote.keyring_refusal_reason, intents.form);
    ImGui::EndChild();
    if (manager.form.error) coloured_text(ui, *manager.form.error, view::active_palette().error_text);
    ImGui::EndGroup();
    ImGui::Separator();
    bottom_row(ui, manager, intents);
  }
  ImGui::End();
  // Set before the prompts are drawn, so the remove prompt appears in the same frame as the click.
  if (open_remove) manager.remove_prompt_open = true;
  if (manager.pending_action) unsaved_prompt(ui, manager, escape, intents);
  if (manager.remove_prompt_open) remove_prompt(ui, manager, escape, intents);
  // Closing by the title bar goes through the same action as a switch, so unsaved changes are
  // asked about. Being set last, it replaces a row click from the same frame.
  if (!open) intents.action = ManagerAction{ManagerAction::CloseManager{}};
  return intents;
}

}  // namespace penwright::remote_ui
