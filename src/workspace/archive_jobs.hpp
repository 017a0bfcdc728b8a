// The project's long runs off the UI thread: the listing the Backup window shows, writing a backup,
// reading a chosen archive and restoring from it. No toolkit.
//
// Threads: each job owns copies of its inputs (the archive bytes are shared, never copied) and sends
// its progress and its one result over its channel, asking for a repaint after each send. Dropping
// a job stops it at its next check and waits for its thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <platform/channel.hpp>

#include "workspace/backup.hpp"
#include "workspace/project.hpp"
#include "workspace/restore.hpp"

namespace penwright::workspace {

// An archive file larger than this is refused before it is read: read whole, it could fill memory.
inline constexpr std::uint64_t archive_file_limit = 4'294'967'296;

struct JobProgress {
  std::uint64_t done = 0;
  std::uint64_t all = 0;
};
struct BackupDone {
  fs::path archive;
  std::expected<BackupOutcome, std::string> outcome;
};
struct ArchiveRead {
  fs::path archive;
  std::shared_ptr<const std::string> bytes;
  std::expected<std::vector<BackupEntry>, std::string> entries;
};
struct RestoreDone {
  std::expected<RestoreOutcome, RestoreFailure> outcome;
};
using ArchiveJobMessage = std::variant<JobProgress, BackupDone, ArchiveRead, RestoreDone>;

enum class ArchiveJobKind : std::uint8_t { Backup, ReadArchive, Restore };

// A running job, owned by the UI thread; one at a time.
class ArchiveJob {
 public:
  ArchiveJob(ArchiveJobKind kind, std::function<ArchiveJobMessage(const JobControl&)> work, std::function<void()> repaint);
  ~ArchiveJob();
  ArchiveJob(const ArchiveJob&) = delete;
  ArchiveJob& operator=(const ArchiveJob&) = delete;

  ArchiveJobKind kind() const { return kind_; }
  // Asks the work to stop at its next check; its result still comes.
  void stop() { stop_.store(true, std::memory_order_relaxed); }
  platform::Receiver<ArchiveJobMessage>& messages() { return messages_; }

 private:
  using Channel = std::pair<platform::Sender<ArchiveJobMessage>, platform::Receiver<ArchiveJobMessage>>;
  ArchiveJob(ArchiveJobKind kind, std::function<ArchiveJobMessage(const JobControl&)> work, std::function<void()> repaint,
             Channel channel);

  ArchiveJobKind kind_;
  platform::Receiver<ArchiveJobMessage> messages_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::unique_ptr<ArchiveJob> start_backup_job(Project project, fs::path archive, std::function<void()> repaint);
// Reads the whole file, then lists it.
std::unique_ptr<ArchiveJob> start_archive_read_job(fs::path archive, std::function<void()> repaint);
std::unique_ptr<ArchiveJob> start_restore_job(std::shared_ptr<const std::string> bytes, std::vector<std::string> names,
                                              fs::path target, bool replace_existing, std::function<void()> repaint);

// The whole file, or "the file is larger than 4294967296 bytes", or the system's text.
std::expected<std::string, std::string> read_archive_file(const fs::path& path);

// The project's files for the Backup window, leaving the project file out, on a thread of its own
// that sends one list. The walk cannot be stopped, so its thread is not waited for.
platform::Receiver<std::vector<std::string>> start_project_listing(Project project, std::function<void()> repaint);

}  // namespace penwright::workspace
