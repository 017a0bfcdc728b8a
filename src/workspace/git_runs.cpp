/*
 * Finds the repository a git command applies to and starts git as the output panel's job.
 * run_git_job begins a new titled output for a prepared command, while run_git_command_line adds a
 * typed line to the output already there. Both echo the command before the process starts, so the
 * echo stands above its output.
 */
#include "workspace/git_runs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "doc/utf8_text.hpp"
#include "workspace/command_line_split.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {

namespace fs = std::filesystem;

std::optional<fs::path> active_repository(const std::optional<fs::path>& document_path,
                                          const std::optional<fs::path>& project_folder) {
  if (document_path) return find_git_root(*document_path);
  if (project_folder) return find_git_root(*project_folder);
  return std::nullopt;
}

std::optional<RepositoryFile> active_repository_file(const std::optional<fs::path>& document_path) {
  if (!document_path) return std::nullopt;
  auto root = find_git_root(*document_path);
  if (!root) return std::nullopt;
  // Computed from the path text alone: /p/a/src/x.c under the root /p/a gives src/x.c.
  std::string relative = document_path->lexically_relative(*root).native();
  std::string shown = doc::lossy_utf8(relative);
  return RepositoryFile{std::move(*root), std::move(relative), std::move(shown)};
}

std::expected<void, std::string> run_git_job(OutputPanel& panel, const std::optional<fs::path>& repository,
                                             GitCommand command, std::function<void()> repaint) {
  if (!repository) return std::unexpected(std::string(not_in_repository));
  start_output(panel, fmt::format("{} — {}", command.title, doc::lossy_utf8(repository->native())));
  append_output_line(panel, std::move(command.echo), false);
  // The old job is dropped before the new process is spawned; assignment alone would drop it only
  // after the spawn.
  panel.job.reset();
  panel.job = spawn_process_job("git", std::move(command.args), *repository, std::move(repaint), std::move(command.input),
                                built_git_environment());
  return {};
}

bool refused_git_line(const std::vector<std::string>& args) {
  return !args.empty() && std::ranges::find(refused_git_verbs, args.front()) != refused_git_verbs.end() &&
         std::ranges::find(args, "--help") == args.end();
}

void run_git_command_line(OutputPanel& panel, const std::optional<fs::path>& repository, std::string_view line,
                          std::function<void()> repaint) {
  auto args = split_command_line(line);
  if (!args) {
    append_output_line(panel, std::move(args.error()), true);
    return;
  }
  // A blank line leaves the panel as it is, without an echo or a message.
  if (args->empty()) return;
  const std::string echo = doc::lossy_utf8(fmt::format("$ git {}", line));
  // Checked before the repository, so a refused verb gets the same reply outside one.
  if (refused_git_line(*args)) {
    append_output_line(panel, echo, false);
    append_output_line(panel, "This command can replace working data; use the Branch Manager or a terminal for it.", true);
    return;
  }
  if (!repository) {
    append_output_line(panel, "Not in a Git repository", true);
    return;
  }
  append_output_line(panel, echo, false);
  panel.job.reset();
  // Unlike run_git_job, this passes neither input nor the built git environment.
  panel.job = spawn_process_job("git", std::move(*args), *repository, std::move(repaint));
}

}  // namespace penwright::workspace
