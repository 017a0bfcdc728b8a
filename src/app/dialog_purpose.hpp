// What a native file dialog of the App was asked for: the tag its answer comes back with.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <brisa-dialogs/dialog_queue.hpp>
#include <brisa-print/page_range.hpp>

#include "automation_ui/commands/file_pick_kind.hpp"

namespace penwright::app {

// The Open command: several files, each opened in a tab.
struct OpenFiles {
  friend bool operator==(const OpenFiles&, const OpenFiles&) = default;
};

// Save As of one document. `continue_closing`: the close queue asked and waits for the answer.
struct SaveDocumentAs {
  std::uint64_t document_id = 0;
  bool continue_closing = false;
  friend bool operator==(const SaveDocumentAs&, const SaveDocumentAs&) = default;
};

// "Search Folder" of the Find in Files window: the chosen folder replaces its folder text.
struct FindInFilesFolder {
  friend bool operator==(const FindInFilesFolder&, const FindInFilesFolder&) = default;
};

// "Browse…" of a Compare window side: the chosen file is loaded into that side.
struct CompareFile {
  bool right = false;
  friend bool operator==(const CompareFile&, const CompareFile&) = default;
};

// A macro collection, script, tool program or tool folder the automation asked for.
struct MacroFile {
  automation_ui::FilePickKind kind = automation_ui::FilePickKind::LoadMacros;
  friend bool operator==(const MacroFile&, const MacroFile&) = default;
};

// Save as PDF of the Print dialog: the document active at the request (none: nothing is saved)
// and the dialog's choices as they were then.
struct SaveAsPdf {
  std::optional<std::uint64_t> document_id;
  bool selection_only = false;
  std::optional<brisa::print::PageRange> range;
  friend bool operator==(const SaveAsPdf&, const SaveAsPdf&) = default;
};

// The workspace's file picks, applied by workspace::apply_workspace_file_picks.
enum class WorkspacePick : std::uint8_t { OpenProject, NewProjectFolder, AddProjectFiles, BackupTarget, RestoreArchive };

// The remote features' picks, applied by remote_ui::apply_remote_dialog_result.
enum class RemotePick : std::uint8_t { DownloadTo = 1, UploadFiles = 2, KeyFile = 3, LocalFolder = 4 };

// extras: the purposes of its dialogs join here, before RemotePick.
using FileDialogPurpose = std::variant<OpenFiles, SaveDocumentAs, FindInFilesFolder, CompareFile, WorkspacePick,
                                       RemotePick, MacroFile, SaveAsPdf>;

// A struct rather than an alias, so that app.hpp can declare it.
struct AppDialogQueue : brisa::dialogs::DialogQueue<FileDialogPurpose> {
  using DialogQueue::DialogQueue;
};

}  // namespace penwright::app
