// The confirmation, New Project and Add Folder windows, and the order of all workspace windows.
#include "workspace/project_dialogs.hpp"
#include "workspace/session_reopen.hpp"

#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-dialogs/file_dialog.hpp>
#include <brisa-ui/string_field.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/editor_focus.hpp"
#include "textops/dialog_widgets.hpp"
#include "view/fonts_ui.hpp"
#include "workspace/archive_runs.hpp"
#include "workspace/git_menu_commands.hpp"
#include "workspace/git_windows.hpp"
#include "workspace/open_close.hpp"
#include "workspace/project_dialogs_shared.hpp"
#include "workspace/symbol_picker.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

// AlwaysAutoResize fits the window to its contents on every frame, so New Project and Add Folder
// need no size of their own.
constexpr ImGuiWindowFlags fixed_flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;

void run_confirmed(app::App& app, const ConfirmAction& action) {
  if (std::holds_alternative<CloseProjectAction>(action)) {
    close_project(app, true);
  } else if (const auto* tags = std::get_if<BuildTagIndexAction>(&action)) {
    // The options are recorded under the project the question was about, even if another one is
    // open by now. The command itself runs only if that project is still the open one: confirmed
    // for A while B is open, it stores A's options and starts nothing.
    app.workspace->confirmed_tag_options[tags->project_file] = tags->options;
    if (app.workspace->project && app.workspace->project->file_path == tags->project_file) run_tag_command(app, tags->options);
  } else {
    run_git_confirmed(app, action);
  }
}

void show_confirmation(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.confirmation) return;
  WorkspaceConfirmation& c = *w.confirmation;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Always);
  bool cancel = false;
  bool go = false;
  // ImGui takes the window's identity only from the part that starts at "###", so questions with
  // different titles share one window and its state.
  const std::string title = fmt::format("{}###workspace-confirmation", c.title);
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
    app::describe_floating_window(ui, c.title);
    ImGui::TextWrapped("%s", c.message.c_str());
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::Separator();
    cancel = ImGui::Button("Cancel");
    ImGui::SameLine(ImGui::GetContentRegionMax().x - 80);
    // SetKeyboardFocusHere applies to the next widget, so it has to stand directly before
    // Continue. The flag is cleared so that the focus is taken once and not pulled back on every
    // frame.
    if (c.focus_pending) {
      ImGui::SetKeyboardFocusHere();
      c.focus_pending = false;
    }
    go = strong_button("Continue", ImVec2(80, 28));
    if (app::window_key() == app::WindowKey::escape) cancel = true;
  }
  // ImGui wants End after every Begin, also when Begin returned false, so it stands outside the
  // if.
  ImGui::End();
  if (!cancel && !go) return;
  // `c` refers into the optional that the next line empties, so the action is copied out first.
  // The reset comes before the action runs, so a new question raised by that action is not wiped.
  const ConfirmAction action = c.action;
  w.confirmation.reset();
  app.focus_countdown = 3;
  if (go) run_confirmed(app, action);
}

// The error_code overload returns false for a path that cannot be examined, where the other one
// would throw out of the frame.
bool existing_folder(const std::string& text) {
  std::error_code ec;
  return !text.empty() && std::filesystem::is_directory(text, ec);
}

// For "  My App\n" the first kept index is 2 and the last is 7, which gives 7 - 2 + 1 = 6
// characters, "My App". Text of nothing but whitespace returns early, so the second search always
// finds something.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Takes over the form that show_new_project has already removed from the state. Both failure paths
// put it back with the user's text and a focus request, so the window reappears for another try.
void create_project(app::App& app, NewProjectForm form) {
  const std::string name = trimmed(form.name);
  if (name.empty() || !existing_folder(form.folder)) {
    app::problem(app, "Enter a name and an existing folder");
    form.focus_pending = true;
    app.workspace->new_project = std::move(form);
    return;
  }
  auto [path, project] = project_file_name(form.folder, name);
  project.file_path = path;
  if (auto created = create_project_file(project); !created) {
    app::problem(app, fmt::format("Could not create the project: {}", created.error()));
    form.focus_pending = true;
    app.workspace->new_project = std::move(form);
    return;
  }
  // Only the path is passed on. The project built above served to write the file and ends with
  // this function.
  open_project(app, path);
}

void show_new_project(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.new_project) return;
  NewProjectForm& form = *w.new_project;
  bool open = true;
  bool browse = false;
  bool create = false;
  if (ImGui::Begin("New Project", &open, fixed_flags)) {
    app::describe_floating_window(ui, "New Project");
    if (ImGui::BeginTable("np", 2, ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Name");
      ImGui::TableNextColumn();
      if (form.focus_pending) {
        app::take_keyboard_here(ui);
        form.focus_pending = false;
      }
      // The |= always evaluates its right side, so every widget is drawn even when an earlier one
      // has already set `create`; a short-circuiting || would leave the rest out for that frame.
      create |= textops::text_field("##np-name", 260, form.name);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Folder");
      ImGui::TableNextColumn();
      create |= textops::text_field("##np-folder", 200, form.folder);
      ImGui::SameLine();
      browse = ImGui::Button("Browse\u2026");
      ImGui::EndTable();
    }
    textops::note("The folder becomes the project's first member; the project file is saved in it.");
    ImGui::Separator();
    create |= strong_button("Create", ImVec2(80, 28));
  }
  ImGui::End();
  // The form stays in place while the folder dialog is up, so the name typed so far is kept.
  if (browse) {
    brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::PickFolder);
    dialog.set_title("Project Folder");
    app.dialog_queue->request_dialog(std::move(dialog), app::WorkspacePick::NewProjectFolder);
  }
  if (create) {
    // The form is taken out and the optional emptied before create_project runs, because that call
    // may put the form back. Resetting afterwards would delete the returned form. `form` must not
    // be used from here on.
    NewProjectForm taken = std::move(*w.new_project);
    w.new_project.reset();
    app.focus_countdown = 3;
    create_project(app, std::move(taken));
  } else if (!open) {
    w.new_project.reset();
    app.focus_countdown = 3;
  }
}

void show_add_folder(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.add_folder) return;
  AddFolderForm& form = *w.add_folder;
  bool open = true;
  bool add = false;
  if (ImGui::Begin("Add Folder", &open, fixed_flags)) {
    app::describe_floating_window(ui, "Add Folder");
    if (ImGui::RadioButton("Logical group", form.kind == AddFolderKind::LogicalGroup)) form.kind = AddFolderKind::LogicalGroup;
    ImGui::SameLine();
    if (ImGui::RadioButton("Folder on disk", form.kind == AddFolderKind::FolderOnDisk)) form.kind = AddFolderKind::FolderOnDisk;
    // The name field takes the keyboard: typing names the folder at once.
    if (form.focus_pending) {
      ImGui::SetKeyboardFocusHere();
      form.focus_pending = false;
    }
    ImGui::SetNextItemWidth(260);
    // ImGui edits the string's own buffer, and the size counts the terminating null, hence
    // capacity plus one. When the text outgrows the buffer, the resize callback gets &form.name to
    // enlarge it, so the flag, the callback and the pointer belong together.
    add |= ImGui::InputTextWithHint("##add-folder-name", "Name", form.name.data(), form.name.capacity() + 1,
                                    ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackResize,
                                    brisa::ui::grow_string, &form.name);
    add |= ImGui::Button("Add");
  }
  ImGui::End();
  // Goes on when the user added or closed the window; in both cases the form is removed, but only
  // adding uses what it held.
  if (!add && open) return;
  std::optional<AddFolderForm> taken = std::exchange(w.add_folder, std::nullopt);
  app.focus_countdown = 3;
  if (add) add_folder_to_project(app, *taken);
}

}  // namespace

// The result is kept in a variable so that the font is popped before returning. A push without its
// pop would leave the strong font on for whatever is drawn next.
bool strong_button(const char* label, ImVec2 size) {
  ImGui::PushFont(view::fonts::strong());
  const bool pressed = ImGui::Button(label, size);
  ImGui::PopFont();
  return pressed;
}

// The confirmation comes before the project windows, so if a confirmed action clears the project,
// show_backup_project sees that in the same frame and drops its window. The form windows return at
// once when their optional is empty, which lets this run on every frame.
void show_workspace_dialogs(app::App& app, brisa::ui::Ui& ui) {
  continue_session_reopen(app);
  poll_archive_job(app);
  save_settings_when_due(app, ui);
  show_confirmation(app, ui);
  show_new_project(app, ui);
  show_add_folder(app, ui);
  show_project_settings(app, ui);
  show_backup_project(app, ui);
  show_restore_backup(app, ui);
  apply_git_answers(app);
  show_commit_window(app, ui);
  show_git_branches(app, ui);
  show_symbol_picker(app, ui);
}

}  // namespace penwright::workspace
