// What a native file dialog is asked to show, and what it answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brisa::dialogs {

// One entry of the dialog's file type list. The extensions are kept as the caller gave them and
// normalised only when the dialog is started.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

enum class FileDialogKind : std::uint8_t {
  OpenFile = 0,    // one existing file
  OpenFiles = 1,   // several existing files
  PickFolder = 2,  // one folder
  SaveFile = 3,    // a path to save to
};

// A dialog description, built in steps: FileDialog(kind).title("Open").filter("Text", {"txt"}).
// Setting a field again replaces it; `filter` appends.
struct FileDialog {
  std::vector<FileFilter> filters;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> folder;  // the empty path counts as none when started
  std::optional<std::string> file_name;
  FileDialogKind kind;

  explicit FileDialog(FileDialogKind k) : kind(k) {}
  FileDialog& set_title(std::string text);
  FileDialog& filter(std::string name, std::vector<std::string> extensions);
  FileDialog& set_folder(std::filesystem::path path);
  FileDialog& set_file_name(std::string name);
};

// The extensions as handed to the native dialog: leading dots removed, full Unicode lower case,
// empty texts and repeats dropped, first occurrence kept.
std::vector<std::string> normalize_extensions(const FileFilter& filter);

// [SECTION] Outcomes
struct Cancelled {
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
struct Paths {
  std::vector<std::filesystem::path> paths;  // one or more
  friend bool operator==(const Paths&, const Paths&) = default;
};
struct Failed {
  std::string message;  // shown to the user
  friend bool operator==(const Failed&, const Failed&) = default;
};
using DialogOutcome = std::variant<Cancelled, Paths, Failed>;

// The texts of the two ways a request can fail.
inline constexpr std::string_view stopped_without_answer = "the dialog stopped without an answer";
// "the dialog couldn't be shown: {reason}", with stopped_without_answer for an empty reason.
std::string could_not_show(std::string_view reason);

// The application window the dialog belongs to. The dialog is parented only when both are known.
struct ParentWindow {
  std::optional<std::uint64_t> window_handle;   // on X11 the window id
  std::optional<std::uintptr_t> display_handle;  // on X11 the Display connection
};

}  // namespace brisa::dialogs
