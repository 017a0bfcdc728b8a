// Project backups: the project record and its `backup_include` files as one ZIP archive. No toolkit.
//
// Runs on the caller's thread (the editor runs it off the UI thread) and deflates on one worker per
// hardware thread. Errors are the texts the workspace shows behind "Backup failed: ".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/project.hpp"

namespace penwright::workspace {

// What a long backup or restore reports and is stopped by. `progress` gets (done, all) on the calling
// thread, at most 10 times a second and once at the end; `stop` is read between entries.
struct JobControl {
  std::function<void(std::uint64_t, std::uint64_t)> progress{};
  const std::atomic<bool>* stop = nullptr;
};

inline bool job_stopped(const JobControl& control) {
  return control.stop && control.stop->load(std::memory_order_relaxed);
}

inline constexpr std::string_view stopped_text = "Stopped";
// The largest file a restore takes; a backup refuses larger ones.
inline constexpr std::uint64_t restore_entry_limit = 2'147'483'648;

// "{}-backup.zip" with the project's name made safe.
std::string backup_archive_name(const Project& project);

struct BackupOutcome {
  std::size_t files = 0;              // the includes backed up
  std::vector<std::string> skipped;   // the includes outside the project folder, as listed, left out
};

// Writes the archive: the project record as "{name}.zevararuzovar", then each include inside the
// project folder as listed; one outside it is skipped, unless every include is, which is an error.
// The archive path is left as it was on any failure or stop.
std::expected<BackupOutcome, std::string> backup_project(const Project& project, const fs::path& archive,
                                                         const JobControl& control = {});

}  // namespace penwright::workspace
