// Find and replace in files for macros and scripts, in three steps so that the walk never runs on
// the UI thread: prepare (UI thread: checks, query, candidates, snapshots of open documents), run
// (any thread, App-free: walk, search, disk rewrites), finish (UI thread: open documents, the log,
// the output panel or the result list, the count).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <brisa-ui/ui.hpp>
#include <penwright-io/encoding.hpp>
#include <penwright-search/files.hpp>
#include <penwright-search/replace.hpp>
#include <rope/rope.hpp>

#include "app/app.hpp"
#include "files/save_with_backup.hpp"
#include "penwright-automation/host.hpp"
#include "penwright-automation/script.hpp"
#include "workspace/project.hpp"

namespace penwright::automation_ui {

// An open document as the job sees it: the text it had when the job was prepared.
struct DocumentSnapshot {
  automation::DocumentId id = 0;
  std::filesystem::path path;
  rope::Rope text;
};

struct FilesJob {
  automation::FilesRequest request;
  search::CompiledSearch compiled;
  std::optional<search::ParsedReplacement> replacement;
  search::FindInFilesRequest walk;                   // the Folder scope's
  std::optional<std::vector<std::filesystem::path>> candidates;  // present: these files, not a walk
  std::optional<workspace::Project> project;  // the Project scope's: its files are listed in the job
  std::vector<DocumentSnapshot> documents;
  const io::EncodingDef* fallback = nullptr;
  std::optional<files::BackupOptions> backups;
};

// One file of a replace, in order: its log line, or the open document the UI thread replaces in.
struct LoggedFile {
  std::string line;
  bool problem = false;
  std::uint64_t replacements = 0;
};
struct OpenDocumentFile {
  automation::DocumentId id = 0;
  std::filesystem::path path;
};
using FileStep = std::variant<LoggedFile, OpenDocumentFile>;

struct FilesOutcome {
  std::vector<search::FileHit> hits;
  std::vector<std::filesystem::path> files_without_hits;
  std::vector<FileStep> steps;  // replace only
  bool stopped = false;
};

// The paths of the documents shown in tabs, one per tab, in tab order.
std::vector<std::filesystem::path> open_document_paths(const app::App& app);

automation::HostResult<FilesJob> prepare_files_job(app::App& app, const automation::FilesRequest& request);
// Reads `stop` between files: a file is searched and rewritten whole or not at all.
FilesOutcome run_files_job(const FilesJob& job, const std::atomic<bool>& stop);
std::uint64_t finish_files_job(app::App& app, brisa::ui::Ui& ui, const FilesJob& job, FilesOutcome outcome);

// files.find / files.replace of a script run: prepared on the poll's host (the App's), walked on the
// script thread.
automation::HostResult<std::unique_ptr<automation::ScriptFilesJob>> prepare_script_files_job(
    automation::AutomationHost& host, const automation::FilesRequest& request);

}  // namespace penwright::automation_ui
