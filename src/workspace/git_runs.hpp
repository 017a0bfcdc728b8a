// Where the git runs go: the active repository, and the titled runs whose output the output panel
// shows. No toolkit.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/git_commands.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::workspace {

inline constexpr std::string_view not_in_repository = "The active file is not in a Git repository";

// The repository above the active document's path; only when the document has no path (or there
// is no document), the one above the project folder.
std::optional<std::filesystem::path> active_repository(const std::optional<std::filesystem::path>& document_path,
                                                       const std::optional<std::filesystem::path>& project_folder);

struct RepositoryFile {
  std::filesystem::path root;
  std::string relative;  // as its bytes, for git
  std::string shown;     // invalid UTF-8 as U+FFFD, for the user
  friend bool operator==(const RepositoryFile&, const RepositoryFile&) = default;
};

// The active document in the repository above it; never the project's repository.
std::optional<RepositoryFile> active_repository_file(const std::optional<std::filesystem::path>& document_path);

// Shows the panel under "{title} — {repository}" with the echo line and makes the run its job; a
// job still running is dropped (its later output is lost, its process not stopped). The error is
// what the user is told when there is no repository.
std::expected<void, std::string> run_git_job(OutputPanel& panel, const std::optional<std::filesystem::path>& repository,
                                             GitCommand command, std::function<void()> repaint);

// Typed git lines that start with one of these (and do not ask for "--help") are refused: they can
// replace working data without a confirmation.
inline constexpr std::array<std::string_view, 5> refused_git_verbs = {"rebase", "restore", "checkout", "reset", "clean"};
bool refused_git_line(const std::vector<std::string>& args);

// A line typed into the panel's git row: split, checked, echoed as typed and run as the panel's job
// (earlier lines stay). A typed line is the user's own: its paths keep git's pathspec meaning.
void run_git_command_line(OutputPanel& panel, const std::optional<std::filesystem::path>& repository,
                          std::string_view line, std::function<void()> repaint);

}  // namespace penwright::workspace
