// What a native file dialog of the App was asked for: the tag its answer comes back with.
#pragma once

#include <cstdint>
#include <variant>

#include <brisa-dialogs/dialog_queue.hpp>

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

// find_in_files, text_ops, workspace, extras, remote, automation: the purposes of their dialogs
// (FindInFilesFolder, CompareFile, OpenProject ... MacroFile) join here in that order.
using FileDialogPurpose = std::variant<OpenFiles, SaveDocumentAs>;

using AppDialogQueue = brisa::dialogs::DialogQueue<FileDialogPurpose>;

}  // namespace penwright::app
