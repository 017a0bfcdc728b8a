// The Backup Project and Restore Project Backup windows.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include <brisa-dialogs/file_dialog.hpp>
#include <brisa-ui/string_field.hpp>

#include "app/app_ops.hpp"
#include "app/dialog_purpose.hpp"
#include "app/editor_focus.hpp"
#include "textops/dialog_widgets.hpp"
#include "workspace/archive_runs.hpp"
#include "workspace/backup.hpp"
#include "workspace/backup_paths.hpp"
#include "workspace/open_close.hpp"
#include "workspace/project_dialogs_shared.hpp"
#include "workspace/project_files.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

// Unlike the other project windows these can be resized by the user, and the sizes set below apply
// only on first use.
constexpr ImGuiWindowFlags window_flags = ImGuiWindowFlags_NoCollapse;

// Needs an open project. The listing is only started here and arrives through take_listing on a
// later frame, while the ticks are filled at once from the saved include list, so earlier choices
// show as soon as the rows appear.
BackupWindow open_backup_window(const WorkspaceState& w) {
  BackupWindow window;
  window.listing = start_project_listing(*w.project, w.repaint);
  for (const fs::path& include : w.project->backup_include) window.ticked.insert(path_component_key(include.string()));
  return window;
}

// Called on every frame and returns without waiting while no result is in. Dropping the receiver
// afterwards also ends the "Listing" note, since show_backup_rows takes a set `listing` to mean
// that the work is still going on.
void take_listing(const Project& project, BackupWindow& window) {
  if (!window.listing) return;
  std::optional<std::vector<std::string>> files = window.listing->try_receive();
  if (!files) return;
  window.listing.reset();
  window.labels.reserve(files->size());
  for (const std::string& path : *files) window.labels.push_back(project_relative_path(project, path));
}

// A file outside the project folder has no relative name to be stored by; the backup leaves it out.
bool outside_project(const std::string& label) { return !plain_relative_parts(label); }

// Both containers are emptied first and rebuilt from the labels, so files that were already ticked
// do not enter the include list twice.
void select_all(Project& project, BackupWindow& window) {
  project.backup_include.clear();
  window.ticked.clear();
  for (const std::string& label : window.labels) {
    if (outside_project(label)) continue;
    project.backup_include.emplace_back(label);
    window.ticked.insert(path_component_key(label));
  }
}

// The include list is what gets saved and the key set is what the rows look up, so each change has
// to reach both. Unticking compares by path components and not by raw text, and it removes every
// matching entry, so a path listed twice goes away with one click.
void set_tick(Project& project, BackupWindow& window, const std::string& label, bool ticked) {
  if (ticked) {
    project.backup_include.emplace_back(label);
    window.ticked.insert(path_component_key(label));
    return;
  }
  std::erase_if(project.backup_include,
                [&](const fs::path& include) { return compare_path_components(include.string(), label) == 0; });
  window.ticked.erase(path_component_key(label));
}

// The file rows in view; a click changes the include list at once.
void show_backup_rows(Project& project, BackupWindow& window) {
  const float row = ImGui::GetFrameHeightWithSpacing();
  // With rows of 24 pixels, 5 files give a height of 120, while 20 files would need 480 and are
  // held at 300 and scrolled. An empty list counts as one row, which leaves room for the note.
  const float height = std::min(300.0f, row * static_cast<float>(std::max<std::size_t>(window.labels.size(), 1)));
  if (ImGui::BeginChild("backup-files", ImVec2(0, height), false, ImGuiWindowFlags_NavFlattened)) {
    if (window.listing) textops::note("Listing the project's files\u2026");
    std::string text;
    ImGuiListClipper clipper;
    // The clipper runs the loop only for the rows in view, so a large project costs no more per
    // frame than a screenful. It works from a fixed row height, so each row has to stay one line
    // high.
    clipper.Begin(static_cast<int>(window.labels.size()), row);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string& label = window.labels[static_cast<std::size_t>(i)];
        bool ticked = window.ticked.contains(path_component_key(label));
        const bool outside = outside_project(label);
        // The index keeps the checkboxes apart for ImGui even if two rows show the same text.
        ImGui::PushID(i);
        // An outside file ticked before can still be unticked.
        ImGui::BeginDisabled(outside && !ticked);
        text = outside ? fmt::format("{}  \u2014 outside the project folder", label) : label;
        // `ticked` is a local read from the key set on each frame. The checkbox flips only this
        // copy, and set_tick makes the change last.
        if (ImGui::Checkbox(text.c_str(), &ticked)) set_tick(project, window, label, ticked);
        ImGui::EndDisabled();
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();
}

// Only queues the question for the archive's place; the answer comes back under the BackupTarget
// purpose.
void request_backup_target(app::App& app, const Project& project) {
  brisa::dialogs::FileDialog dialog(brisa::dialogs::FileDialogKind::SaveFile);
  dialog.set_title("Save Project Backup");
  dialog.set_folder(project.project_folder);
  dialog.set_file_name(backup_archive_name(project));
  app.dialog_queue->request_dialog(std::move(dialog), app::WorkspacePick::BackupTarget);
}

}  // namespace

void show_backup_project(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.backup_open || !w.project) {
    // Dropping the window state whenever the window is closed or no project is open makes the next
    // opening start with a new listing and never with another project's labels.
    w.backup_window.reset();
    return;
  }
  if (!w.backup_window) w.backup_window = open_backup_window(w);
  Project& project = *w.project;
  BackupWindow& window = *w.backup_window;
  take_listing(project, window);
  bool open = true;
  bool save = false;
  ImGui::SetNextWindowSize(ImVec2(460, 420), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Backup Project", &open, window_flags)) {
    app::describe_floating_window(ui, "Backup Project");
    ImGui::TextWrapped("Choose the files to include. Nothing is included unless you tick it.");
    if (window.focus_pending) {
      ImGui::SetKeyboardFocusHere();
      window.focus_pending = false;
    }
    if (ImGui::Button("Select all")) select_all(project, window);
    ImGui::SameLine();
    if (ImGui::Button("Select none")) {
      project.backup_include.clear();
      window.ticked.clear();
    }
    show_backup_rows(project, window);
    ImGui::Separator();
    ImGui::AlignTextToFramePadding();
    // Counts the include list and not the rows, so choices saved earlier are counted even while
    // the listing is still under way.
    ImGui::Text("%zu files selected", project.backup_include.size());
    // Puts the button at the right edge: a content width of 440 gives 440 - 110 = 330. The max
    // keeps it from starting left of the content in a very narrow window.
    ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 110, ImGui::GetCursorPosX()));
    save = strong_button("Save Backup\u2026", ImVec2(110, 28));
  }
  ImGui::End();
  // While another archive job is busy, the click asks for no target and the window stays open with
  // its ticks.
  if (save && archive_job_free(app)) {
    // Saves the project before the target is asked for, so the include list goes to disk even if
    // the file dialog is then cancelled.
    save_or_report(app);
    request_backup_target(app, project);
    open = false;
  }
  if (!open) {
    w.backup_open = false;
    w.backup_window.reset();
    app.focus_countdown = 3;
  }
}

namespace {

void show_restore_rows(RestoreForm& form) {
  const float row = ImGui::GetFrameHeightWithSpacing();
  const float height = std::min(260.0f, row * static_cast<float>(std::max<std::size_t>(form.entries.size(), 1)));
  if (ImGui::BeginChild("restore-entries", ImVec2(0, height), false, ImGuiWindowFlags_NavFlattened)) {
    std::string label;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(form.entries.size()), row);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        RestoreEntry& entry = form.entries[static_cast<std::size_t>(i)];
        label = fmt::format("{}  ({} bytes){}", entry.name, entry.size, entry.refused ? "  \u2014 refused" : "");
        ImGui::PushID(i);
        // The pending focus goes to the first row only before a restore starts. During a restore
        // the same flag is left for the Stop button.
        if (i == 0 && form.focus_pending && !form.running) {
          ImGui::SetKeyboardFocusHere();
          form.focus_pending = false;
        }
        ImGui::BeginDisabled(entry.refused);
        // A refused entry is shown unticked whatever its stored flag says, and the flag is not
        // written for it either.
        bool selected = entry.selected && !entry.refused;
        if (ImGui::Checkbox(label.c_str(), &selected) && !entry.refused) entry.selected = selected;
        ImGui::EndDisabled();
        ImGui::PopID();
      }
    }
  }
  ImGui::EndChild();
}

// Checks `refused` again and does not rely on the disabled checkbox, because an entry may still
// carry a set `selected` flag from elsewhere.
std::vector<std::string> chosen_names(const RestoreForm& form) {
  std::vector<std::string> names;
  for (const RestoreEntry& entry : form.entries)
    if (entry.selected && !entry.refused) names.push_back(entry.name);
  return names;
}

}  // namespace

void show_restore_backup(app::App& app, brisa::ui::Ui& ui) {
  WorkspaceState& w = *app.workspace;
  if (!w.restore) return;
  RestoreForm& form = *w.restore;
  // Read once so that the whole frame agrees on one state: the disabled controls, the choice of
  // button and the access to `form.running` all depend on it.
  const bool running = form.running.has_value();
  bool open = true;
  bool restore = false;
  bool stop = false;
  ImGui::SetNextWindowSize(ImVec2(480, 420), ImGuiCond_FirstUseEver);
  // While the restore runs the window stays, without a close button, for its Stop.
  if (ImGui::Begin("Restore Project Backup", running ? nullptr : &open, window_flags)) {
    app::describe_floating_window(ui, "Restore Project Backup");
    ImGui::TextWrapped("Choose what to restore. Entries with unsafe names are never extracted.");
    // Without entries no row can take the focus, so the request is dropped here and does not stay
    // pending.
    if (form.entries.empty()) form.focus_pending = false;
    ImGui::BeginDisabled(running);
    show_restore_rows(form);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Restore into");
    ImGui::SameLine();
    restore |= textops::text_field("##restore-target", 280, form.target);
    ImGui::Checkbox("Replace existing files (otherwise they are kept and listed)", &form.replace);
    ImGui::EndDisabled();
    ImGui::Separator();
    if (running) {
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(
          fmt::format("Restoring {} of {} files\u2026", form.running->done, form.running->all).c_str());
      ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 90, ImGui::GetCursorPosX()));
      if (form.focus_pending) {  // the keyboard moves from Restore to Stop
        ImGui::SetKeyboardFocusHere();
        form.focus_pending = false;
      }
      stop = ImGui::Button("Stop", ImVec2(90, 28));
    } else {
      ImGui::SetCursorPosX(std::max(ImGui::GetContentRegionMax().x - 90, ImGui::GetCursorPosX()));
      restore |= strong_button("Restore", ImVec2(90, 28));
    }
  }
  ImGui::End();
  // A running restore ends the frame here, so the form cannot be closed or started a second time.
  // Stop only asks the job to end; the window keeps its running look until `running` is cleared.
  // The job pointer is tested because it may be gone before that.
  if (running) {
    if (stop && w.archive_job) w.archive_job->stop();
    return;
  }
  if (restore && archive_job_free(app)) {
    // The form is marked as running before the job starts, and the new focus request is picked up
    // on the next frame by Stop, which takes the place of the Restore button.
    form.running = JobProgress{};
    form.focus_pending = true;
    // The selection, the target and the replace choice are read at this moment; the controls are
    // disabled from the next frame on, so later clicks cannot change them during the run.
    start_restore(app, form.bytes, chosen_names(form), fs::path(form.target), form.replace);
    return;
  }
  // Reached only when no restore runs or was just started, so closing discards nothing but the
  // form.
  if (!open) {
    w.restore.reset();
    app.focus_countdown = 3;
  }
}

}  // namespace penwright::workspace
