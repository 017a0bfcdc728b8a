// Starting the backup, archive-reading and restore jobs for the project windows and taking in what
// they send. UI thread; one job at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace penwright::workspace {

inline constexpr const char* job_running_text = "Wait for the running backup or restore to finish";

// False, with the problem shown, while a job runs.
bool archive_job_free(app::App& app);

// Writes a backup of (a copy of) the open project to `archive`.
void start_backup_to(app::App& app, const std::filesystem::path& archive);
// Reads and lists the chosen archive; the Restore window opens when the listing arrives.
void start_reading_archive(app::App& app, const std::filesystem::path& archive);
// Restores the named entries of the archive's shared bytes.
void start_restore(app::App& app, std::shared_ptr<const std::string> bytes, std::vector<std::string> names,
                   const std::filesystem::path& target, bool replace);

// Once a frame: takes the job's progress and, at its end, its result. Never blocks.
void poll_archive_job(app::App& app);

// At exit: stops the job and waits for it.
void stop_archive_job(app::App& app);

}  // namespace penwright::workspace
