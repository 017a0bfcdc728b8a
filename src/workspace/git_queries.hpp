// The short git questions a command asks before it opens a window or starts a run (new files,
// commit summary, upstream, branches, the current branch), asked off the UI thread, and the
// reading of their answers. No toolkit.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/channel.hpp>

namespace penwright::workspace {

// git's standard output on success, else its error text (see run_git).
using GitAnswer = std::expected<std::string, std::string>;

// A question on its own thread. It keeps the repository and path it was asked for, so that the
// answer is applied to them even when the active document changed meanwhile; dropping it drops the
// answer (a newer question replaces an older one).
struct GitQuery {
  std::filesystem::path repository;
  std::optional<std::string> relative_path;
  platform::Receiver<GitAnswer> answer;
};

// Runs git with `args` in `repository` as a built run; `repaint` (may be empty) is called once the
// answer is sent.
GitQuery start_git_query(std::filesystem::path repository, std::vector<std::string> args,
                         std::function<void()> repaint, std::optional<std::string> relative_path = std::nullopt);

// The answer once it has come, without waiting.
std::optional<GitAnswer> poll_git_query(GitQuery& query);

std::vector<std::string> new_files_query();
std::vector<std::string> commit_all_query();
std::vector<std::string> commit_file_query(const std::string& relative_path);
std::vector<std::string> upstream_query();
std::vector<std::string> branches_query();
std::vector<std::string> current_branch_query();

// The names of a NUL-separated listing, as their bytes, in order.
std::vector<std::string> new_file_names(std::string_view listing);

// What the Commit window shows: the answer's text as it came, error or not; none when it holds
// only white space (nothing to commit).
std::optional<std::string> commit_summary(const GitAnswer& answer);

inline constexpr std::string_view configured_upstream = "the configured upstream";
// The upstream's name for the Push confirmation.
std::string upstream_name(const GitAnswer& answer);

// The branch the toolbar shows; none when git could not tell ("no repository").
std::optional<std::string> branch_text(const GitAnswer& answer);

inline constexpr std::chrono::seconds branch_refresh_interval{2};

// The toolbar's branch per repository, asked off the UI thread: again when the repository changes,
// after a run or question ended (`stale`), and otherwise at most every `branch_refresh_interval`.
struct ToolbarBranch {
  std::optional<std::filesystem::path> repository;
  std::map<std::filesystem::path, std::optional<std::string>> texts;
  std::optional<GitQuery> query;
  std::chrono::steady_clock::time_point asked;
  bool stale = true;
};

// Once per frame while the toolbar shows: takes an answer that came and asks again when due. The
// branch to show; none ("no repository") outside a repository, when git could not tell, or before
// the first answer.
std::optional<std::string> update_toolbar_branch(ToolbarBranch& branch,
                                                 const std::optional<std::filesystem::path>& repository,
                                                 std::chrono::steady_clock::time_point now,
                                                 const std::function<void()>& repaint);

struct GitBranch {
  std::string name;
  bool current = false;
  friend bool operator==(const GitBranch&, const GitBranch&) = default;
};
using BranchList = std::vector<GitBranch>;

// The branch listing's lines: "* " before the checked-out branch, two blanks before the others.
BranchList git_branch_list(std::string_view listing);

}  // namespace penwright::workspace
