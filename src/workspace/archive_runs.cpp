/*
 * Keeps at most one archive job in the workspace's archive_job slot and turns its messages into
 * status texts, output panel lines and the restore form. The start functions fill the slot only
 * when it is empty. Polling then drains the job's channel: progress updates the display, while the
 * single result empties the slot and goes to the finish overload for its type. A finished archive
 * read creates the restore form, and a finished restore removes it.
 */
#include "workspace/archive_runs.hpp"

#include <fmt/format.h>

#include "app/app_ops.hpp"
#include "workspace/output_panel.hpp"
#include "workspace/workspace_state.hpp"

namespace penwright::workspace {
namespace {

// The form takes the new numbers only if it is already marked as running; this function never
// marks it. Reading an archive shows no text, so the "Restoring" wording chosen for it by default
// goes unused.
void show_progress(app::App& app, ArchiveJobKind kind, const JobProgress& p) {
  if (std::optional<RestoreForm>& form = app.workspace->restore; kind == ArchiveJobKind::Restore && form && form->running)
    form->running = p;
  const char* text = kind == ArchiveJobKind::Backup ? "Backing up {} of {} files\u2026" : "Restoring {} of {} files\u2026";
  if (kind != ArchiveJobKind::ReadArchive) app::information(app, fmt::format(fmt::runtime(text), p.done, p.all));
}

void finish(app::App& app, BackupDone done) {
  if (!done.outcome) {
    app::problem(app, fmt::format("Backup failed: {}", done.outcome.error()));
    return;
  }
  if (!done.outcome->skipped.empty()) {
    OutputPanel& panel = *app.output_panel;
    start_output(panel, "Backup");
    for (const std::string& name : done.outcome->skipped)
      append_output_line(panel, fmt::format("skipped {}: outside the project folder", name), true);
  }
  // The count covers the includes without the project record: with three listed and one skipped,
  // it reads "the project and 2 files".
  app::information(app, fmt::format("Backed up the project and {} files to {}", done.outcome->files,
                                    done.archive.string()));
}

// On an error any restore form already there is left alone; on success the new one replaces it.
void finish(app::App& app, ArchiveRead read) {
  if (!read.entries) {
    app::problem(app, fmt::format("Not a readable backup: {}", read.entries.error()));
    return;
  }
  RestoreForm form;
  form.bytes = std::move(read.bytes);
  form.archive = read.archive;
  form.entries.reserve(read.entries->size());
  for (BackupEntry& entry : *read.entries) form.entries.push_back({std::move(entry.name), entry.size, entry.refused, false});
  const std::optional<Project>& project = app.workspace->project;
  // With no project open the archive's own folder is proposed, so /work/demo-backup.zip gives
  // /work.
  form.target = project ? project->project_folder.string() : read.archive.parent_path().string();
  app.workspace->restore = std::move(form);
}

void list_restored(OutputPanel& panel, const std::vector<fs::path>& restored) {
  start_output(panel, "Restore");
  for (const fs::path& path : restored) append_output_line(panel, "restored " + path.string(), false);
}

void finish(app::App& app, RestoreDone done) {
  // The window stayed open while the restore ran, to offer Stop.
  std::optional<RestoreForm>& form = app.workspace->restore;
  // The path is taken out before the reset destroys the form, because the failure line still names
  // it. Without a form it is empty.
  const fs::path archive = form ? std::move(form->archive) : fs::path();
  form.reset();
  app.focus_countdown = 3;
  OutputPanel& panel = *app.output_panel;
  if (!done.outcome) {
    // The status goes after seconds and the window has closed, so the panel keeps the refusal (a zip
    // bomb's, say) beside what a stopped or failed restore wrote before it ended, which stays on disk.
    const RestoreFailure& failure = done.outcome.error();
    list_restored(panel, failure.restored);
    append_output_line(panel, fmt::format("Restore from {} failed: {}", archive.string(), failure.text), true);
    app::problem(app, fmt::format("Restore failed: {}", failure.text));
    return;
  }
  list_restored(panel, done.outcome->restored);
  for (const fs::path& path : done.outcome->kept) append_output_line(panel, "kept existing " + path.string(), false);
  for (const std::string& name : done.outcome->refused) append_output_line(panel, "refused " + name, true);
  app::information(app, fmt::format("Restored {} files, kept {} existing", done.outcome->restored.size(),
                                    done.outcome->kept.size()));
}

}  // namespace

// The slot counts as taken until poll_archive_job has received the result, even if the thread has
// already ended.
bool archive_job_free(app::App& app) {
  if (!app.workspace->archive_job) return true;
  app::problem(app, job_running_text);
  return false;
}

void start_backup_to(app::App& app, const std::filesystem::path& archive) {
  WorkspaceState& w = *app.workspace;
  // Without a project this returns silently, since the test for a running job, which shows the
  // problem, comes second.
  if (!w.project || !archive_job_free(app)) return;
  w.archive_job = start_backup_job(*w.project, archive, w.repaint);
}

void start_reading_archive(app::App& app, const std::filesystem::path& archive) {
  if (!archive_job_free(app)) return;
  app.workspace->archive_job = start_archive_read_job(archive, app.workspace->repaint);
}

void start_restore(app::App& app, std::shared_ptr<const std::string> bytes, std::vector<std::string> names,
                   const std::filesystem::path& target, bool replace) {
  if (!archive_job_free(app)) return;
  app.workspace->archive_job = start_restore_job(std::move(bytes), std::move(names), target, replace, app.workspace->repaint);
}

void poll_archive_job(app::App& app) {
  WorkspaceState& w = *app.workspace;
  // One call takes in all waiting messages; the loop ends when the channel has none or when a
  // result has emptied the slot.
  while (w.archive_job) {
    std::optional<ArchiveJobMessage> message = w.archive_job->messages().try_receive();
    if (!message) return;
    if (const auto* progress = std::get_if<JobProgress>(&*message)) {
      show_progress(app, w.archive_job->kind(), *progress);
      continue;
    }
    // The message is already a local value, so the job can go first and finish runs with the slot
    // free.
    w.archive_job.reset();  // its thread has sent its last message
    // Progress was handled above and has no finish overload, so its branch must be dropped at
    // compile time.
    std::visit([&](auto& result) {
      if constexpr (!std::is_same_v<std::decay_t<decltype(result)>, JobProgress>) finish(app, std::move(result));
    }, *message);
  }
}

// Resetting runs the job's destructor, which blocks until the thread ends; a result not yet polled
// is discarded.
void stop_archive_job(app::App& app) { app.workspace->archive_job.reset(); }

}  // namespace penwright::workspace
