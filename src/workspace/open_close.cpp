/*
 * Moves the editor between projects: the tab session is written into the open project as it closes
 * and read from the next one as it opens. Opening runs through close_project, and both ways of
 * closing end in save_closed, which empties app.workspace->project before it saves. A session
 * holds file paths, the active tab and, when the active file is among the paths, its index there.
 * Added members go into the project in memory first and are saved after, so a failed save leaves
 * them in place.
 */
#include "workspace/open_close.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "app/frame_commands.hpp"
#include "editor/tab.hpp"
#include "settings/changes.hpp"
#include "settings/store.hpp"
#include "workspace/archive_runs.hpp"
#include "workspace/project_files.hpp"
#include "workspace/session_reopen.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

// Takes the project out; from here on none is open, whatever the save does.
std::optional<std::expected<std::string, std::string>> save_closed(app::App& app, ProjectSession session) {
  // The outer optional is empty when no project was open; otherwise the inner result holds the
  // project's name or the save's error. Callers can so tell "nothing to close" from a failed save.
  std::optional<Project> project = std::exchange(app.workspace->project, std::nullopt);
  if (!project) return std::nullopt;
  app.workspace->settings_save_due.reset();  // the save below writes the edit
  // The project's tag index is of no more use: its memory goes back.
  app.workspace->symbol_picker.reset();
  app.workspace->symbol_load.pending.reset();
  forget_symbol_index(app.workspace->symbol_load);
  project->session = std::move(session);
  if (auto saved = save_project(*project); !saved) return std::unexpected(saved.error());
  return project->name;
}

// The active tab's file among the session's files: the first equal path.
std::optional<std::uint64_t> index_in(const std::vector<std::filesystem::path>& open,
                                      const std::optional<std::filesystem::path>& active_file) {
  if (!active_file) return std::nullopt;
  // With open {a, b, a}, an active file b gives 1 and a gives 0. An active file that is not in the
  // list gives no index.
  const auto found = std::ranges::find(open, *active_file);
  if (found == open.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - open.begin());
}

}  // namespace

void save_or_report(app::App& app) {
  if (!app.workspace->project) return;
  if (auto saved = save_project(*app.workspace->project); !saved)
    app::problem(app, fmt::format("Could not save the project: {}", saved.error()));
}

std::vector<std::filesystem::path> session_open_paths(const app::App& app) {
  std::vector<std::filesystem::path> paths;
  for (const editor::Tab& tab : *app.tabs) {
    // A tab whose document id is no longer in the map is skipped like one without a path. Two tabs
    // on one document give its path twice.
    const auto entry = app.documents->find(tab.document_id);
    if (entry != app.documents->end() && entry->second.document.path) paths.push_back(*entry->second.document.path);
  }
  return paths;
}

void close_project(app::App& app, bool announce) {
  ProjectSession session{session_open_paths(app), app.active_tab, std::nullopt};
  const app::DocumentEntry* active = app::active_document(app);
  // The index is taken while the list holds just the open tabs. The files a reopen had not reached
  // are appended behind them, so the index still points at the same entry.
  session.active_open = index_in(session.open, active ? active->document.path : std::nullopt);
  // A reopen cut short keeps the files it had not reached in the session.
  for (std::filesystem::path& path : stop_session_reopen(app)) session.open.push_back(std::move(path));
  auto closed = save_closed(app, std::move(session));
  if (!closed) return;
  if (!*closed)
    app::problem(app, fmt::format("Could not save the project: {}", closed->error()));
  else if (announce)
    app::information(app, fmt::format("Closed project {}", **closed));
}

void close_project_at_exit(app::App& app) {
  stop_archive_job(app);
  ProjectSession session;
  for (const std::string& path : app.exit_closed_files) session.open.emplace_back(path);
  for (std::filesystem::path& path : session_open_paths(app)) session.open.push_back(std::move(path));
  for (std::filesystem::path& path : stop_session_reopen(app)) session.open.push_back(std::move(path));
  session.active = app.exit_active_tab;
  // Searched after all three lists are joined, because the exit may have closed the active file
  // already. With closed files {a, b}, an open tab c and b active, the index is 1.
  session.active_open = index_in(session.open, app.exit_active_file);
  auto closed = save_closed(app, std::move(session));
  if (closed && !*closed) std::fprintf(stderr, "penwright: Could not save the project: %s\n", closed->error().c_str());
}

void open_project(app::App& app, const std::filesystem::path& path) {
  // Loading comes first, so a project that cannot be read leaves the current one open and its
  // session untouched.
  std::expected<Project, std::string> loaded = load_project(path);
  if (!loaded) {
    app::problem(app, fmt::format("Could not open the project: {}", loaded.error()));
    return;
  }
  // The old project must be closed before the new reopen starts: close_project stops whatever
  // reopen is running and would put its files into the old project's session.
  close_project(app, false);
  start_session_reopen(app, *loaded);
  settings::add_recent_project(*app.settings, path.string());
  WorkspaceState& w = *app.workspace;
  w.explorer_folder = loaded->project_folder;
  app::information(app, fmt::format("Opened project {}", loaded->name));
  app::debug_log_line("opened project " + path.string());
  // The last use of `loaded`: its session, folder and name are read above, before the move empties
  // it.
  w.project = std::move(*loaded);
  w.file_view_visible = true;
  w.file_view_tab = FileViewTab::Project;
}

void open_recent_project(app::App& app, std::size_t index) {
  const std::vector<std::string>& recent = app.settings->prefs.session.recent_projects;
  // The path is a copy of the entry, so open_project may change the recent list while it still
  // uses the path.
  if (index < recent.size()) open_project(app, std::filesystem::path(recent[index]));
}

void add_folder_to_project(app::App& app, const AddFolderForm& form) {
  std::optional<Project>& project = app.workspace->project;
  if (!project) return;
  if (form.kind == AddFolderKind::FolderOnDisk) {
    const std::filesystem::path path = project->project_folder / form.name;
    std::error_code ec;
    // A folder that exists already is no error here, so it is simply added as a member.
    std::filesystem::create_directories(path, ec);
    if (ec) {
      app::set_status(app, fmt::format("Could not create {}: {}", path.string(), ec.message()), app::StatusKind::Problem);
      return;
    }
    // The member keeps the name as the form gave it, not the path joined with the project's
    // folder.
    project->members.push_back(Member{Member::Folder{form.name, std::nullopt, true}});
  } else {
    project->members.push_back(Member{Member::Group{form.name, {}}});
  }
  save_or_report(app);
}

void apply_workspace_file_picks(app::App& app, app::WorkspacePick purpose, const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  const std::filesystem::path& path = paths.front();
  WorkspaceState& w = *app.workspace;
  switch (purpose) {
    case app::WorkspacePick::OpenProject: open_project(app, path); break;
    case app::WorkspacePick::NewProjectFolder:
      if (w.new_project) w.new_project->folder = path.string();
      break;
    // Takes the whole list of picks, where the other purposes use the first path alone.
    case app::WorkspacePick::AddProjectFiles: {
      if (!w.project) break;
      std::vector<std::string> texts;
      for (const std::filesystem::path& p : paths) texts.push_back(p.string());
      add_files_to_project(*w.project, texts);
      save_or_report(app);
      break;
    }
    case app::WorkspacePick::BackupTarget: start_backup_to(app, path); break;
    case app::WorkspacePick::RestoreArchive: start_reading_archive(app, path); break;
  }
}

}  // namespace penwright::workspace
