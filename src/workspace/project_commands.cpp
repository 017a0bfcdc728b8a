/*
 * Turns the id of a project command into a change of the workspace state or a request for a file
 * dialog; the work behind the command happens elsewhere. run_project_command first handles the ids
 * that work without a project, then checks that one is open before it passes the others to
 * run_with_project. The forms and flags set here are picked up by the window code when it next
 * draws. Each file dialog is queued together with a purpose, which tells its answer apart from the
 * others.
 */
#include "workspace/project_commands.hpp"

#include <brisa-dialogs/file_dialog.hpp>
#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/document_entry.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

namespace dialogs = brisa::dialogs;

void request(app::App& app, dialogs::FileDialog dialog, app::WorkspacePick purpose) {
  app.dialog_queue->request_dialog(std::move(dialog), purpose);
}

// With /home/a/x.c as the active document the form starts with the folder /home/a. Without a
// document, or with one that has no path yet, the folder stays empty for the user to fill in.
NewProjectForm new_project_form(const app::App& app) {
  NewProjectForm form{"Project", {}};
  if (const app::DocumentEntry* entry = app::active_document(app); entry && entry->document.path)
    form.folder = entry->document.path->parent_path().string();
  return form;
}

// The commands that need an open project; the caller has checked it.
CommandOutcome run_with_project(app::App& app, std::string_view id) {
  WorkspaceState& w = *app.workspace;
  const Project& project = *w.project;
  if (id == "project.close-project-workspace") {
    // Only puts the question. The project is closed from run_confirmed, once the user has chosen
    // Continue.
    w.confirmation = WorkspaceConfirmation{
        "Close Project",
        fmt::format("Close {}? Its open files are remembered in the project; documents stay open.", project.name),
        CloseProjectAction{}};
  } else if (id == "project.add-to-project.files") {
    dialogs::FileDialog dialog(dialogs::FileDialogKind::OpenFiles);
    dialog.set_title("Add To Project");
    dialog.set_folder(project.project_folder);
    request(app, std::move(dialog), app::WorkspacePick::AddProjectFiles);
  } else if (id == "project.add-to-project.new-folder") {
    w.add_folder = AddFolderForm{};
  } else if (id == "project.project-settings" || id == "project.tag-index-options") {
    (id == "project.project-settings" ? w.project_settings_open : w.tag_options_open) = true;
    // One focus request serves both flags, since a single command sets just one of them.
    w.settings_focus_pending = true;
  } else if (id == "project.backup-project-workspace") {
    w.backup_open = true;
  } else {
    // Reached only by an id that run_project_command lets through and no branch above handles, so
    // the two lists of ids have to be kept in step.
    return CommandOutcome::NotMine;
  }
  return CommandOutcome::Handled;
}

}  // namespace

CommandOutcome run_project_command(app::App& app, std::string_view id) {
  WorkspaceState& w = *app.workspace;
  if (id == "project.new-project-workspace") {
    // Replaces a form that is already open, so giving the command again starts over with fresh
    // values.
    w.new_project = new_project_form(app);
    return CommandOutcome::Handled;
  }
  if (id == "project.open-project-workspace") {
    dialogs::FileDialog dialog(dialogs::FileDialogKind::OpenFile);
    dialog.set_title("Open Project");
    dialog.filter("Penwright projects", {"zevararuzovar", "tassaproj"});
    request(app, std::move(dialog), app::WorkspacePick::OpenProject);
    return CommandOutcome::Handled;
  }
  if (id == "project.restore-project-workspace") {
    dialogs::FileDialog dialog(dialogs::FileDialogKind::OpenFile);
    dialog.set_title("Restore Project Backup");
    dialog.filter("Zip archives", {"zip"});
    request(app, std::move(dialog), app::WorkspacePick::RestoreArchive);
    return CommandOutcome::Handled;
  }
  if (id == "project.close-project-workspace" || id == "project.add-to-project.files" ||
      id == "project.add-to-project.new-folder" || id == "project.project-settings" || id == "project.tag-index-options" ||
      id == "project.backup-project-workspace") {
    // Declined means that the id belongs here but has no project to act on, while NotMine leaves
    // the id to other handlers.
    if (!w.project) return CommandOutcome::Declined;
    return run_with_project(app, id);
  }
  return CommandOutcome::NotMine;
}

}  // namespace penwright::workspace
