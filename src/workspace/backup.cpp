// The backup: includes read and deflated on parallel workers, added in list order, the archive
// written once at the end.
#include "workspace/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <archive-guard/archive_writer.hpp>
#include <brisa-atomic-write/atomic_write.hpp>
#include <fmt/format.h>
#include <platform/io_error.hpp>

#include "doc/utf8_text.hpp"
#include "workspace/backup_paths.hpp"
#include "workspace/project_files.hpp"

namespace penwright::workspace {

namespace {

using archive_guard::DeflatedEntry;
using Deflated = std::expected<DeflatedEntry, std::string>;

// An include to back up: as the project lists it (its name in the archive), and the file it is once
// every link on the way is followed.
struct Include {
  const fs::path* listed;
  fs::path resolved;
};

// The path with every link followed (a missing tail as written); none when that lies outside the
// resolved project folder `top`, as through a link in the project that points elsewhere.
std::optional<fs::path> resolve_inside(const fs::path& top, const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  const auto [in_top, in_resolved] = std::mismatch(top.begin(), top.end(), resolved.begin(), resolved.end());
  if (in_top != top.end()) return std::nullopt;
  return resolved;
}

// The file's bytes; never blocks on a FIFO and never reads past what a restore would take. The path
// was resolved inside the project: a link put at its end since is not followed.
std::expected<std::string, std::string> read_include(const fs::path& path, const std::string& listed) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", listed, platform::last_os_error().text));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(fmt::format("{}: {}", listed, platform::last_os_error().text));
  const auto too_large = [&] {
    return fmt::format("{} is larger than {} bytes, which a restore refuses", listed, restore_entry_limit);
  };
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{}: not a regular file", listed));
  if (static_cast<std::uint64_t>(st.st_size) > restore_entry_limit) return std::unexpected(too_large());
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  char more[65536];  // past the size fstat gave: the end, or what the file grew by meanwhile
  for (;;) {
    const bool within = got < bytes.size();
    const ssize_t n = within ? ::read(fd, bytes.data() + got, bytes.size() - got) : ::read(fd, more, sizeof more);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("{}: {}", listed, platform::last_os_error().text));
    }
    if (n == 0) break;
    if (!within) {
      if (got + static_cast<std::size_t>(n) > restore_entry_limit) return std::unexpected(too_large());
      bytes.append(more, static_cast<std::size_t>(n));
    }
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// An include inside the project folder, read and deflated.
Deflated deflate_include(const Include& include, archive_guard::Deflater& deflater) {
  auto bytes = read_include(include.resolved, doc::lossy_utf8(include.listed->native()));
  if (!bytes) return std::unexpected(bytes.error());
  return deflater.deflate(*bytes);
}

// Every include deflated, in list order. Past the first failure only earlier includes are still
// done, since the earliest failure is the one reported.
std::vector<Deflated> deflate_includes(const std::vector<Include>& includes, const JobControl& control) {
  const std::size_t count = includes.size();
  std::vector<Deflated> results(count, std::unexpected(std::string()));
  std::atomic<std::size_t> next{0}, done{0}, first_failed{count};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(count, 1));
  const auto work = [&] {
    archive_guard::Deflater deflater;
    for (std::size_t i; (i = next.fetch_add(1)) < count && i < first_failed.load() && !job_stopped(control);) {
      results[i] = deflate_include(includes[i], deflater);
      if (!results[i]) {
        for (std::size_t seen = first_failed.load(); i < seen && !first_failed.compare_exchange_weak(seen, i);) {}
      }
      done.fetch_add(1);
    }
    std::lock_guard lock(mutex);
    --running;
    finished.notify_one();
  };
  std::vector<std::jthread> workers;
  for (std::size_t w = running; w > 0; --w) workers.emplace_back(work);
  std::unique_lock lock(mutex);
  while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; }))
    if (control.progress) control.progress(done.load() + 1, count + 1);
  return results;
}

}  // namespace

std::string backup_archive_name(const Project& project) {
  return fmt::format("{}-backup.zip", safe_file_name(project.name));
}

std::expected<BackupOutcome, std::string> backup_project(const Project& project, const fs::path& archive,
                                                         const JobControl& control) {
  const auto record = serialize_project(project);
  if (!record) return std::unexpected(record.error());
  // One file outside the project folder has no name in the archive, or is not the project's to
  // give away: it is left out, not the backup.
  BackupOutcome outcome;
  std::vector<Include> includes;
  std::error_code ec;
  const fs::path top = fs::weakly_canonical(project.project_folder.empty() ? fs::path(".") : project.project_folder, ec);
  for (const fs::path& include : project.backup_include) {
    std::optional<fs::path> resolved;
    if (!ec && plain_relative_parts(include.native()))
      resolved = resolve_inside(top, resolve_member_path(project, include.native()));
    if (resolved)
      includes.push_back({&include, std::move(*resolved)});
    else
      outcome.skipped.push_back(doc::lossy_utf8(include.native()));
  }
  if (includes.empty() && !outcome.skipped.empty())
    return std::unexpected(fmt::format("{} is outside the project folder and cannot be backed up by a relative path",
                                       outcome.skipped.front()));
  const std::size_t count = includes.size();
  archive_guard::Deflater deflater;
  DeflatedEntry first = deflater.deflate(*record);
  std::vector<Deflated> deflated = deflate_includes(includes, control);
  if (job_stopped(control)) return std::unexpected(std::string(stopped_text));

  std::size_t reserve = first.data.size() + 1024;
  for (std::size_t i = 0; i < count; ++i)
    if (deflated[i]) reserve += deflated[i]->data.size() + 2 * includes[i].listed->native().size() + 160;
  auto writer = archive_guard::ArchiveWriter::create(reserve);
  if (!writer) return std::unexpected(writer.error().text());
  const std::string first_name = fmt::format("{}.{}", safe_file_name(project.name), project_extension);
  if (auto added = writer->add(first_name, std::move(first)); !added) return std::unexpected(added.error().text());
  for (std::size_t i = 0; i < count; ++i) {
    if (!deflated[i]) return std::unexpected(deflated[i].error());
    std::string name = doc::lossy_utf8(includes[i].listed->native());
    std::replace(name.begin(), name.end(), '\\', '/');
    if (auto added = writer->add(name, std::move(*deflated[i])); !added) return std::unexpected(added.error().text());
  }
  auto bytes = writer->finish();
  if (!bytes) return std::unexpected(bytes.error().text());
  if (job_stopped(control)) return std::unexpected(std::string(stopped_text));

  auto written = brisa::atomic_write::atomic_create_new(archive, *bytes);
  if (!written && written.error().kind == platform::ErrorKind::AlreadyExists)
    written = brisa::atomic_write::atomic_write(archive, *bytes);
  if (!written) return std::unexpected(written.error().text);
  if (control.progress) control.progress(count + 1, count + 1);
  outcome.files = count;
  return outcome;
}

}  // namespace penwright::workspace
