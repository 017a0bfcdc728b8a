/*
 * Runs git on a detached thread for each question and turns the text it answers into names,
 * branches and summaries. start_git_query returns a record with the receiving end of a channel; a
 * caller polls it and hands the answer to the reader that fits the question. update_toolbar_branch
 * goes through that cycle by itself and keeps the last known branch per repository between
 * answers.
 */
#include "workspace/git_queries.hpp"

#include <thread>

#include <penwright-text/chars.hpp>

#include "workspace/git_commands.hpp"
#include "workspace/git_run.hpp"
#include "workspace/process_job.hpp"

namespace penwright::workspace {

GitQuery start_git_query(std::filesystem::path repository, std::vector<std::string> args,
                         std::function<void()> repaint, std::optional<std::string> relative_path) {
  auto [sender, receiver] = platform::make_channel<GitAnswer>();
  // The thread copies `repository` because the returned record takes the original by move. The
  // answer is sent before `repaint` is called, so the frame it asks for can already find it.
  std::thread([sender = std::move(sender), repository, args = std::move(args), repaint = std::move(repaint)]() mutable {
    sender.send(run_git(repository, args, built_git_environment()));
    if (repaint) repaint();
  }).detach();
  return {std::move(repository), std::move(relative_path), std::move(receiver)};
}

std::optional<GitAnswer> poll_git_query(GitQuery& query) { return query.answer.try_receive(); }

std::vector<std::string> new_files_query() { return {"ls-files", "-z", "--others", "--exclude-standard"}; }
std::vector<std::string> commit_all_query() { return {"status", "--short"}; }
std::vector<std::string> commit_file_query(const std::string& relative_path) {
  return {"diff", "HEAD", "--stat", "--", relative_path};
}
std::vector<std::string> upstream_query() { return {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}; }
std::vector<std::string> branches_query() { return {"branch", "--format=%(HEAD) %(refname:short)"}; }
std::vector<std::string> current_branch_query() { return {"rev-parse", "--abbrev-ref", "HEAD"}; }

std::vector<std::string> new_file_names(std::string_view listing) {
  std::vector<std::string> names;
  while (!listing.empty()) {
    const auto end = listing.find('\0');
    // Without a further NUL `end` is npos and substr takes the rest, so "a", NUL, "b" gives a and
    // b. Empty names are skipped.
    if (end != 0) names.emplace_back(listing.substr(0, end));
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return names;
}

std::optional<std::string> commit_summary(const GitAnswer& answer) {
  const std::string& text = answer ? *answer : answer.error();
  if (text::trim_white_space(text).empty()) return std::nullopt;
  return text;
}

std::string upstream_name(const GitAnswer& answer) {
  if (auto name = branch_text(answer)) return *name;
  return std::string(configured_upstream);
}

std::optional<std::string> branch_text(const GitAnswer& answer) {
  if (!answer) return std::nullopt;
  const auto name = text::trim_white_space(*answer);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> update_toolbar_branch(ToolbarBranch& branch,
                                                 const std::optional<std::filesystem::path>& repository,
                                                 std::chrono::steady_clock::time_point now,
                                                 const std::function<void()>& repaint) {
  // An answer is stored under the current repository, so a question still open for the former one
  // has to go first. `texts` stays, which lets a repository seen before show its last branch at
  // once.
  if (branch.repository != repository) {
    branch.repository = repository;
    branch.query.reset();
    branch.stale = true;
  }
  if (!repository) return std::nullopt;
  if (branch.query) {
    if (auto answer = poll_git_query(*branch.query)) {
      branch.texts[*repository] = branch_text(*answer);
      branch.query.reset();
    }
  }
  // An open question holds back the next one, however slow git is. The interval counts from the
  // start of a question, not from its answer.
  if (!branch.query && (branch.stale || now - branch.asked >= branch_refresh_interval)) {
    branch.query = start_git_query(*repository, current_branch_query(), repaint);
    branch.asked = now;
    branch.stale = false;
  }
  const auto known = branch.texts.find(*repository);
  return known == branch.texts.end() ? std::nullopt : known->second;
}

BranchList git_branch_list(std::string_view listing) {
  BranchList branches;
  for (std::string& line : split_output_lines(listing)) {
    const bool current = line.starts_with('*');
    // The name starts after the two-character mark: "* main" gives main as current, "  dev" gives
    // dev. A shorter line gives an empty name.
    branches.push_back({line.size() > 2 ? line.substr(2) : std::string(), current});
  }
  return branches;
}

}  // namespace penwright::workspace
