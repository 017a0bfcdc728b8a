// The application's workspace state: the open project, its confirmation and the project dialogs'
// forms. No toolkit.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "workspace/archive_jobs.hpp"
#include "workspace/file_view.hpp"
#include "workspace/git_queries.hpp"
#include "workspace/member_listing.hpp"
#include "workspace/project.hpp"
#include "workspace/session_reopen.hpp"
#include "workspace/symbol_index.hpp"

namespace penwright::workspace {

// What a confirmation runs on Continue. A git action keeps the repository of the command that asked.
struct CloseProjectAction {
  friend bool operator==(const CloseProjectAction&, const CloseProjectAction&) = default;
};
struct PullAction {
  std::optional<std::filesystem::path> repository;
  friend bool operator==(const PullAction&, const PullAction&) = default;
};
struct PushAction {
  std::optional<std::filesystem::path> repository;
  std::string upstream;  // for the message only
  friend bool operator==(const PushAction&, const PushAction&) = default;
};
struct StashAction {
  std::optional<std::filesystem::path> repository;
  friend bool operator==(const StashAction&, const StashAction&) = default;
};
struct CheckoutAction {
  std::optional<std::filesystem::path> repository;
  std::string branch;
  friend bool operator==(const CheckoutAction&, const CheckoutAction&) = default;
};
// The tag command of a project file, run once the user has seen it.
struct BuildTagIndexAction {
  std::filesystem::path project_file;
  TagOptions options;  // what the message showed, and so what runs
  friend bool operator==(const BuildTagIndexAction&, const BuildTagIndexAction&) = default;
};
using ConfirmAction = std::variant<CloseProjectAction, PullAction, PushAction, StashAction, CheckoutAction, BuildTagIndexAction>;

struct WorkspaceConfirmation {
  std::string title;
  std::string message;
  ConfirmAction action;
  bool focus_pending = true;  // the keyboard starts on Continue
};

struct NewProjectForm {
  std::string name;
  std::string folder;
  bool focus_pending = true;  // the keyboard starts on the name
};

enum class AddFolderKind : std::uint8_t { LogicalGroup, FolderOnDisk };

struct AddFolderForm {
  std::string name;
  AddFolderKind kind = AddFolderKind::LogicalGroup;
  bool focus_pending = true;  // the keyboard starts on the first radio button
};

// One archive entry of the Restore window.
struct RestoreEntry {
  std::string name;
  std::uint64_t size = 0;
  bool refused = false;  // never extracted; its checkbox is disabled
  bool selected = false;
};

struct RestoreForm {
  std::shared_ptr<const std::string> bytes;  // the archive as listed, shared with the restore job
  std::filesystem::path archive;             // the file it was read from, named when the restore fails
  std::vector<RestoreEntry> entries;         // in archive order
  std::string target;
  bool replace = false;
  bool focus_pending = true;  // the keyboard starts on the first entry
  std::optional<JobProgress> running;  // while its restore runs, which the window offers to stop
};

// The Backup window's own state while it is shown: its listing and the ticks.
struct BackupWindow {
  std::optional<platform::Receiver<std::vector<std::string>>> listing;  // until the files arrive
  std::vector<std::string> labels;        // each file relative to the project folder, else in full
  std::unordered_set<std::string> ticked;  // path_component_key of each include
  bool focus_pending = true;              // the keyboard starts on "Select all"
};

struct CommitForm {
  std::filesystem::path repository;        // where the summary was asked
  std::string summary;
  std::string message;
  std::optional<std::string> file_path;    // relative to the repository, as its bytes
  bool focus_pending = true;               // the keyboard starts on the message
};

struct BranchWindow {
  std::filesystem::path repository;
  BranchList branches;
  bool focus_pending = true;  // the keyboard starts on the first "Check out"
};

// The git questions asked for a command; a newer one of a command replaces the older.
struct GitQueries {
  std::optional<GitQuery> add_untracked, commit_all, commit_current, push, branches;
};

enum class FileViewTab : std::uint8_t { Project, Explorer, Open };

struct WorkspaceState {
  std::optional<WorkspaceConfirmation> confirmation;
  std::string view_filter;
  std::optional<Project> project;  // the open project, with its folder and file path
  std::optional<std::filesystem::path> explorer_folder;
  std::optional<NewProjectForm> new_project;
  std::optional<AddFolderForm> add_folder;
  std::optional<RestoreForm> restore;
  std::optional<CommitForm> commit;
  std::optional<BranchWindow> branches;
  std::optional<std::string> git_command_line;  // shown in the output panel while present
  bool git_line_focus_pending = false;          // Git Shell gives the keyboard to the git row
  std::optional<SymbolPicker> symbol_picker;
  bool symbol_picker_focus_pending = false;  // the keyboard starts on the query
  bool file_view_visible = false;
  bool project_settings_open = false;
  bool backup_open = false;
  bool tag_options_open = false;
  FileViewTab file_view_tab = FileViewTab::Project;
  // In memory only.
  std::optional<BackupWindow> backup_window;
  std::unique_ptr<ArchiveJob> archive_job;  // the one backup, archive read or restore running
  bool settings_focus_pending = false;      // the keyboard starts on the settings window's first field
  std::optional<std::chrono::steady_clock::time_point> settings_save_due;  // an edit not saved yet
  std::function<void()> repaint;            // for the jobs' threads; the App sets it
  float file_view_width = 240;
  bool file_view_focus_filter = false;  // the toggle showed the panel: the keyboard goes to its filter
  ProjectTreeCache file_view_tree;  // the Project tab's folder listings
  ExplorerView explorer_view;       // the Explorer tab's listing
  GitQueries git_queries;
  ToolbarBranch toolbar_branch;
  SymbolLoad symbol_load;  // Find Symbol's read of the tag file, and the last one read
  std::optional<SessionReopen> session_reopen;  // the open project's session, while its files open
  // Per project file, the tag options the user confirmed or set in this run.
  std::map<std::filesystem::path, TagOptions> confirmed_tag_options;
};

}  // namespace penwright::workspace
