// The backup, archive-reading and restore jobs, and the Backup window's listing.
#include "workspace/archive_jobs.hpp"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "workspace/backup.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {

ArchiveJob::ArchiveJob(ArchiveJobKind kind, std::function<ArchiveJobMessage(const JobControl&)> work,
                       std::function<void()> repaint)
    : ArchiveJob(kind, std::move(work), std::move(repaint), platform::make_channel<ArchiveJobMessage>()) {}

// Takes the channel ready made so that its receiver becomes a member while its sender goes into
// the thread. The thread starts in the body, once stop_ and the other members exist, and it keeps
// `this`, so the job must stay at one address.
ArchiveJob::ArchiveJob(ArchiveJobKind kind, std::function<ArchiveJobMessage(const JobControl&)> work,
                       std::function<void()> repaint, Channel channel)
    : kind_(kind), messages_(std::move(channel.second)) {
  thread_ = std::thread([this, work = std::move(work), sender = std::move(channel.first), repaint = std::move(repaint)]() mutable {
    const auto send = [&](ArchiveJobMessage message) {
      // Repaint follows a successful send, so the message is already waiting when the UI draws; a
      // failed send asks for nothing.
      if (sender.send(std::move(message)) && repaint) repaint();
    };
    JobControl control{[&](std::uint64_t done, std::uint64_t all) { send(JobProgress{done, all}); }, &stop_};
    send(work(control));
  });
}

// The flag must be set before the join, or the wait would last for the whole job. The join keeps
// stop_ alive while the thread reads it, and destroying a joinable std::thread would end the
// program. The archive-reading work ignores the flag, so dropping that job waits until it is done.
ArchiveJob::~ArchiveJob() {
  stop_.store(true, std::memory_order_relaxed);
  thread_.join();
}

std::unique_ptr<ArchiveJob> start_backup_job(Project project, fs::path archive, std::function<void()> repaint) {
  return std::make_unique<ArchiveJob>(
      ArchiveJobKind::Backup,
      [project = std::move(project), archive = std::move(archive)](const JobControl& control) -> ArchiveJobMessage {
        return BackupDone{archive, backup_project(project, archive, control)};
      },
      std::move(repaint));
}

std::expected<std::string, std::string> read_archive_file(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  if (size > archive_file_limit) return std::unexpected(fmt::format("the file is larger than {} bytes", archive_file_limit));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::string bytes(size, '\0');
  // A file that shrank fails the read and one that grew fails the peek: with 100 bytes measured,
  // 90 stop short and 110 leave a byte behind. An empty file passes both and gives an empty
  // string.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size)) || in.peek() != std::ifstream::traits_type::eof())
    return std::unexpected(std::string("the file changed while it was read"));
  return bytes;
}

std::unique_ptr<ArchiveJob> start_archive_read_job(fs::path archive, std::function<void()> repaint) {
  return std::make_unique<ArchiveJob>(
      ArchiveJobKind::ReadArchive,
      [archive = std::move(archive)](const JobControl&) -> ArchiveJobMessage {
        auto read = read_archive_file(archive);
        // A file that could not be read reports its error through entries, as a failed listing
        // does; bytes is null then.
        if (!read) return ArchiveRead{archive, nullptr, std::unexpected(read.error())};
        auto bytes = std::make_shared<const std::string>(std::move(*read));
        return ArchiveRead{archive, bytes, read_backup_archive(bytes)};
      },
      std::move(repaint));
}

// The work holds its own share of the bytes, so they outlive a restore form that is reset
// meanwhile.
std::unique_ptr<ArchiveJob> start_restore_job(std::shared_ptr<const std::string> bytes, std::vector<std::string> names,
                                              fs::path target, bool replace_existing, std::function<void()> repaint) {
  return std::make_unique<ArchiveJob>(
      ArchiveJobKind::Restore,
      [bytes = std::move(bytes), names = std::move(names), target = std::move(target),
       replace_existing](const JobControl& control) -> ArchiveJobMessage {
        return RestoreDone{restore_backup(bytes, names, target, replace_existing, control)};
      },
      std::move(repaint));
}

// The thread is detached, so all it uses is moved into it and nothing refers back to the caller.
platform::Receiver<std::vector<std::string>> start_project_listing(Project project, std::function<void()> repaint) {
  auto [sender, receiver] = platform::make_channel<std::vector<std::string>>();
  std::thread([project = std::move(project), sender = std::move(sender), repaint = std::move(repaint)]() mutable {
    std::vector<std::string> files = project_files(project);
    const std::string own = project.file_path.string();
    std::erase_if(files, [&](const std::string& path) { return compare_path_components(path, own) == 0; });
    if (sender.send(std::move(files)) && repaint) repaint();
  }).detach();
  // The name is a structured binding, which return does not move implicitly.
  return std::move(receiver);
}

}  // namespace penwright::workspace
