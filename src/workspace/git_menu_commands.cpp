/*
 * Turns the git menu's command ids into runs, questions and confirmations. Some commands start a
 * run at once, and others first ask git something in the background. apply_git_answers collects
 * those answers later and starts a run, fills a window or asks the user to confirm. A confirmed
 * action comes back through run_git_confirmed. The state between these steps lives in the
 * workspace, and runs are started through start_git_run.
 */
#include "workspace/git_menu_commands.hpp"

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "app/document_entry.hpp"
#include "commands/dispatcher_state.hpp"
#include "workspace/git_runs.hpp"
#include "workspace/output_panel.hpp"

namespace penwright::workspace {
namespace {

namespace fs = std::filesystem;

// None when no document is active or the active one has no path yet.
std::optional<fs::path> document_path(const app::App& app) {
  const app::DocumentEntry* entry = app::active_document(app);
  if (!entry || !entry->document.path) return std::nullopt;
  return *entry->document.path;
}

void not_in_repository_status(app::App& app) { app::problem(app, std::string(not_in_repository)); }

// A newer question of a command replaces the older one.
void ask(app::App& app, std::optional<GitQuery>& slot, const fs::path& repository, std::vector<std::string> args,
         std::optional<std::string> relative_path = std::nullopt) {
  // The old question is destroyed before the new one starts; the assignment alone would start the
  // new one while the old still existed.
  slot.reset();
  slot = start_git_query(repository, std::move(args), app.workspace->repaint, std::move(relative_path));
}

// Only records what to ask, replacing a confirmation already there. The action carries its
// repository, so a later change of document does not redirect it.
void confirm(app::App& app, std::string title, std::string message, ConfirmAction action) {
  app.workspace->confirmation = WorkspaceConfirmation{std::move(title), std::move(message), std::move(action)};
}

std::string push_message(const std::string& upstream) { return fmt::format("Push the current branch to {}?", upstream); }

// Carries out one git command. The order of the checks matters: commands that act on the current
// file find the repository from that file, and pull, stash and push go ahead without a repository,
// so all of these come before the test that turns the rest away. Only the two commits can be
// declined.
CommandOutcome run_git_row(app::App& app, std::string_view id) {
  WorkspaceState& w = *app.workspace;
  const std::optional<fs::path> repository = app_repository(app);
  if (id == "git.add-current" || id == "git.blame-current") {
    const auto file = active_repository_file(document_path(app));
    if (!file) not_in_repository_status(app);
    else start_git_run(app, file->root, id == "git.add-current" ? add_file_command(file->relative) : blame_command(file->relative));
    return CommandOutcome::Handled;
  }
  if (id == "git.pull") {
    confirm(app, "Pull", "Fetch and integrate the upstream branch? Local edits that conflict are reported and kept.",
            PullAction{repository});
    return CommandOutcome::Handled;
  }
  if (id == "git.stash") {
    confirm(app, "Stash Changes", "Save the working changes to a new stash and reset the working tree to HEAD?",
            StashAction{repository});
    return CommandOutcome::Handled;
  }
  if (id == "git.push") {
    // Without a repository there is nowhere to ask for the upstream's name, so the confirmation
    // shows the general wording at once. Otherwise it waits for the answer in apply_git_answers.
    if (!repository) confirm(app, "Push", push_message(std::string(configured_upstream)), PushAction{std::nullopt, std::string(configured_upstream)});
    else ask(app, w.git_queries.push, *repository, upstream_query());
    return CommandOutcome::Handled;
  }
  const bool commit = id == "git.commit-all" || id == "git.commit-current";
  if (!repository) {
    not_in_repository_status(app);
    return commit ? CommandOutcome::Declined : CommandOutcome::Handled;
  }
  if (id == "git.add-untracked") {
    ask(app, w.git_queries.add_untracked, *repository, new_files_query());
  } else if (id == "git.commit-all") {
    ask(app, w.git_queries.commit_all, *repository, commit_all_query());
  } else if (id == "git.commit-current") {
    const auto file = active_repository_file(document_path(app));
    if (!file) return CommandOutcome::Declined;
    // Asked in the file's own root, to which `relative` belongs. The path is kept with the
    // question so that open_commit can hand it to the form.
    ask(app, w.git_queries.commit_current, file->root, commit_file_query(file->relative), file->relative);
  } else {
    // Every id not tested above ends here, so an id added to the list in run_git_menu_command
    // needs its own branch or it opens the branch window.
    ask(app, w.git_queries.branches, *repository, branches_query());
  }
  return CommandOutcome::Handled;
}

// Keeps the question beside its answer, because the repository and path it was asked for are
// needed after the slot is emptied.
struct Answered {
  GitQuery asked;
  GitAnswer answer;
};

// The answer once it came, with its question, which is then gone.
std::optional<Answered> take_answer(std::optional<GitQuery>& slot) {
  if (!slot) return std::nullopt;
  auto answer = poll_git_query(*slot);
  if (!answer) return std::nullopt;
  Answered taken{std::move(*slot), std::move(*answer)};
  // Moving out of an optional leaves it engaged, so without this reset the next call would poll a
  // moved-from query.
  slot.reset();
  return taken;
}

// Opens the commit form from a status answer. `relative_path` is set only when the question came
// from committing the current file, which tells the two kinds of commit apart.
void open_commit(app::App& app, const GitQuery& asked, const GitAnswer& answer) {
  auto summary = commit_summary(answer);
  if (!summary) {
    app::information(app, "Nothing to commit");
    return;
  }
  app.workspace->commit = CommitForm{asked.repository, std::move(*summary), {}, asked.relative_path};
}

}  // namespace

std::optional<fs::path> app_repository(const app::App& app) {
  const auto& project = app.workspace->project;
  return active_repository(document_path(app), project ? std::optional<fs::path>(project->project_folder) : std::nullopt);
}

// A run that cannot be started is reported as a problem and nothing is returned, so callers go on
// either way.
void start_git_run(app::App& app, const std::optional<fs::path>& repository, GitCommand command) {
  if (auto started = run_git_job(*app.output_panel, repository, std::move(command), app.workspace->repaint); !started)
    app::problem(app, started.error());
}

CommandOutcome run_git_menu_command(app::App& app, std::string_view id) {
  WorkspaceState& w = *app.workspace;
  if (id == "view.toolbars-windows.toolbars.git") {
    app.dispatch->git_toolbar = !app.dispatch->git_toolbar;
    return CommandOutcome::Handled;
  }
  if (id == "view.toolbars-windows.git.git-shell") {
    // An empty string, unlike no value, means that the command line is there with nothing typed.
    // The panel is made visible as well, in case it was hidden.
    w.git_command_line = std::string();
    w.git_line_focus_pending = true;
    app.output_panel->visible = true;
    return CommandOutcome::Handled;
  }
  // These ids are the ones run_git_row knows; any other gets NotMine.
  if (id == "view.toolbars-windows.git.git-branch-manager" || id == "git.add-untracked" || id == "git.add-current" ||
      id == "git.commit-all" || id == "git.commit-current" || id == "git.pull" || id == "git.push" || id == "git.stash" ||
      id == "git.blame-current")
    return run_git_row(app, id);
  return CommandOutcome::NotMine;
}

// Takes whatever answers have come and leaves unanswered questions in their slots, so it can be
// called again and again without waiting.
void apply_git_answers(app::App& app) {
  WorkspaceState& w = *app.workspace;
  GitQueries& q = w.git_queries;
  bool answered = false;
  if (auto a = take_answer(q.add_untracked)) {
    answered = true;
    if (!a->answer) {
      app::problem(app, a->answer.error());
    } else if (auto names = new_file_names(*a->answer); names.empty()) {
      app::information(app, "No new files to add");
    } else {
      start_git_run(app, a->asked.repository, add_new_files_command(names));
    }
  }
  // Both commits share one form. If both answers are there in the same call, the current file's
  // comes second and its form replaces the other.
  for (std::optional<GitQuery>* slot : {&q.commit_all, &q.commit_current}) {
    if (auto a = take_answer(*slot)) {
      answered = true;
      open_commit(app, a->asked, a->answer);
    }
  }
  if (auto a = take_answer(q.push)) {
    answered = true;
    const std::string upstream = upstream_name(a->answer);
    // The action names the repository the question was asked in, not the one active now.
    confirm(app, "Push", push_message(upstream), PushAction{a->asked.repository, upstream});
  }
  if (auto a = take_answer(q.branches)) {
    answered = true;
    if (!a->answer) app::problem(app, a->answer.error());
    else w.branches = BranchWindow{a->asked.repository, git_branch_list(*a->answer)};
  }
  // Set once for any number of answers, so the toolbar's branch is marked out of date after each
  // call that took one.
  if (answered) w.toolbar_branch.stale = true;
}

// An action holds one alternative, so at most one of these tests succeeds.
void run_git_confirmed(app::App& app, const ConfirmAction& action) {
  if (const auto* pull = std::get_if<PullAction>(&action)) start_git_run(app, pull->repository, pull_command());
  if (const auto* push = std::get_if<PushAction>(&action)) start_git_run(app, push->repository, push_command());
  if (const auto* stash = std::get_if<StashAction>(&action)) start_git_run(app, stash->repository, stash_command());
  if (const auto* checkout = std::get_if<CheckoutAction>(&action)) {
    start_git_run(app, checkout->repository, checkout_command(checkout->branch));
    // The branch window closes as soon as the checkout was requested, without waiting for its
    // result.
    app.workspace->branches.reset();
  }
}

}  // namespace penwright::workspace
