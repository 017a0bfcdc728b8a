// Listing and restoring: one reader and one name index per call, files written below the open target
// folder by workers and named in order on the calling thread.
#include "workspace/restore.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <archive-guard/archive_reader.hpp>
#include <brisa-atomic-write/folder_writer.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <platform/process.hpp>

#include "workspace/backup_paths.hpp"

namespace penwright::workspace {

namespace {

using archive_guard::ArchiveReader;
using brisa::atomic_write::FolderWriter;

constexpr std::size_t most_batch_files = 1000;
constexpr std::size_t batch_bytes = 256u << 20;
constexpr std::size_t batch_folders = 256;
// A worker's small files have their writes started together, at most this many or this much.
constexpr std::size_t writes_started_together = 32;
constexpr std::uint64_t bytes_started_together = 1u << 20;
constexpr std::string_view repeats_text = "The archive repeats an entry name; it is not restored.";

std::expected<std::vector<BackupEntry>, std::string> backup_entries(
    const std::expected<archive_guard::ArchiveListing, archive_guard::ArchiveError>& listing) {
  if (!listing) return std::unexpected(listing.error().text());
  if (listing->repeats_names) return std::unexpected(std::string(repeats_text));
  std::vector<BackupEntry> entries;
  entries.reserve(listing->entries.size());
  // Names that differ as stored may name one file once decoded ("caf\x82" in CP437 and UTF-8 "café")
  // or normalised ("x" and "./x"): the second would be read as the first.
  std::unordered_set<std::string> paths;
  paths.reserve(listing->entries.size());
  for (const archive_guard::ListedEntry& listed : listing->entries) {
    if (listed.folder) continue;
    const auto parts = plain_relative_parts(listed.name);
    const bool refused = listed.link || !parts || parts->empty();
    if (!refused && !paths.insert(fmt::format("{}", fmt::join(*parts, "/"))).second)
      return std::unexpected(std::string(repeats_text));
    entries.push_back({listed.name, listed.size, refused});
  }
  return entries;
}

// Calls the progress at most ten times a second.
struct Throttle {
  const JobControl& control;
  std::chrono::steady_clock::time_point last{};
  void operator()(std::uint64_t done, std::uint64_t all) {
    if (!control.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < all && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    control.progress(done, all);
  }
};

// One chosen entry of a batch: planned on the calling thread, read and written by a worker.
struct Task {
  std::uint64_t index = 0;
  const archive_guard::EntryPlace* place = nullptr;  // when the listing read the directory itself
  std::uint64_t declared = 0;
  std::string_view name;
  fs::path path;
  FolderWriter::Slot slot;
  std::uint64_t used_before = 0;  // the budget set aside for the entries before it
  std::uint64_t size = 0;
  bool replaces = false;  // something is at the name: its data must be on the device before the rename
  std::optional<FolderWriter::Temp> temp;
  std::optional<std::string> error;
};

// Each staged file holds a descriptor until its commit, and each open folder one: a batch stays well
// inside the process's limit.
std::size_t batch_files_within_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return most_batch_files;
  const std::size_t reserved = 2 * batch_folders + 128;
  const std::size_t soft = static_cast<std::size_t>(limit.rlim_cur);
  return std::clamp<std::size_t>(soft > reserved ? (soft - reserved) / 2 : 0, 16, most_batch_files);
}

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

class Restore {
 public:
  Restore(ArchiveReader& reader, std::shared_ptr<const std::string> bytes, FolderWriter& writer,
          const JobControl& control, RestoreOutcome& outcome)
      : outcome(outcome), bytes_(std::move(bytes)), writer_(writer), control_(control), entries_(reader.entry_count()),
        main_(&reader) {}

  RestoreOutcome& outcome;

  // Reads and writes the batch's entries on the workers while this thread names each written file,
  // in order (a replacement once its data is on the device); the first failure in the batch after
  // naming those before it.
  std::expected<void, std::string> run(std::vector<Task>& tasks) {
    // Each worker parses the archive once for itself: fewer of them for archives of many entries.
    const std::size_t most = std::min<std::size_t>(
        platform::usable_cpu_count(), std::max<std::uint64_t>(1, 200'000 / std::max<std::uint64_t>(1, entries_)));
    const std::size_t workers = std::clamp<std::size_t>(tasks.size() / 8, 1, most);
    if (owned_.size() + 1 < workers) owned_.resize(workers - 1);
    std::atomic<std::size_t> next{0}, working{workers};
    std::atomic<bool> quit{false};
    std::vector<std::atomic<bool>> written(tasks.size());
    // Counts every task done and every worker gone, for the waits of this thread.
    std::atomic<std::uint64_t> events{0};
    const auto tell = [&] {
      events.fetch_add(1, std::memory_order_release);
      events.notify_all();
    };
    const auto work = [&](std::size_t w) {
      // A worker's last files that replace others have their writes started together (see
      // start_writing), and only then go to this thread.
      std::vector<std::size_t> done;
      std::vector<FolderWriter::Temp*> unstarted;
      std::uint64_t unstarted_bytes = 0;
      const auto hand_over = [&] {
        FolderWriter::start_writing(unstarted);
        for (const std::size_t i : done) written[i].store(true, std::memory_order_release);
        done.clear();
        unstarted.clear();
        unstarted_bytes = 0;
        tell();
      };
      for (std::size_t i; !quit.load() && (i = next.fetch_add(1)) < tasks.size() && !job_stopped(control_);) {
        Task& task = tasks[i];
        auto data = read(w, task);
        if (data) {
          task.size = data->size();
          auto temp = FolderWriter::write_temp(task.slot, *data);
          if (temp)
            task.temp = std::move(*temp);
          else
            task.error = fmt::format("{}: {}", task.path.string(), temp.error().text);
        } else {
          task.error = std::move(data.error());
        }
        if (task.error) quit.store(true);
        done.push_back(i);
        if (task.temp && task.replaces) unstarted.push_back(&*task.temp);
        unstarted_bytes += task.size;
        if (done.size() >= writes_started_together || unstarted_bytes >= bytes_started_together || task.error)
          hand_over();
      }
      hand_over();
      working.fetch_sub(1);
      tell();
    };
    std::optional<std::string> failed;
    {
      std::vector<std::jthread> threads;
      for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work, w);
      for (std::size_t i = 0; i < tasks.size() && !job_stopped(control_); ++i) {
        for (std::uint64_t seen; !written[i].load(std::memory_order_acquire) && working.load() > 0;) {
          seen = events.load(std::memory_order_acquire);
          if (!written[i].load(std::memory_order_acquire) && working.load() > 0) events.wait(seen);
        }
        if (!written[i].load(std::memory_order_acquire)) break;
        Task& task = tasks[i];
        if (task.error) {
          failed = std::move(task.error);
          break;
        }
        if (auto named = writer_.name(task.slot, *task.temp); !named) {
          failed = fmt::format("{}: {}", task.path.string(), named.error().text);
          break;
        }
        task.temp.reset();
        outcome.restored.push_back(std::move(task.path));
      }
      quit.store(true);
    }
    for (Task& task : tasks)
      if (task.temp) FolderWriter::remove_temp(task.slot, *task.temp);
    tasks.clear();
    writer_.release_folders();
    if (job_stopped(control_)) return std::unexpected(std::string(stopped_text));
    if (failed) return std::unexpected(std::move(*failed));
    return {};
  }

 private:
  // Straight from the bytes when the entry is plain and fits, else by a reader of the worker's own,
  // opened the first time one is needed (opening converts every entry's time).
  std::expected<std::string, std::string> read(std::size_t worker, Task& task) {
    if (task.place && task.declared <= restore_entry_limit &&
        task.declared <= backup_budget - std::min(task.used_before, backup_budget))
      if (auto data = archive_guard::read_plain_entry(*bytes_, *task.place, task.declared)) return std::move(*data);
    if (worker > 0 && !owned_[worker - 1]) {
      auto opened = archive_guard::open_archive(bytes_, backup_entry_limit, backup_budget);
      if (!opened) return std::unexpected(opened.error().text());
      owned_[worker - 1] = std::make_unique<ArchiveReader>(std::move(*opened));
    }
    ArchiveReader& reader = worker == 0 ? *main_ : *owned_[worker - 1];
    reader.set_used(task.used_before);
    auto data = read_archive_entry(reader, task.index, task.name, restore_entry_limit);
    if (!data) return std::unexpected(data.error().text());
    return std::move(*data);
  }

  std::shared_ptr<const std::string> bytes_;
  FolderWriter& writer_;
  const JobControl& control_;
  std::uint64_t entries_;
  ArchiveReader* main_;
  std::vector<std::unique_ptr<ArchiveReader>> owned_;  // the readers of the other workers
};

}  // namespace

std::expected<std::vector<BackupEntry>, std::string> read_backup_archive(std::shared_ptr<const std::string> bytes) {
  return backup_entries(archive_guard::list_archive(bytes, backup_entry_limit));
}

namespace {

// The first chosen entry past the budget when the declared sizes are added up in order.
std::optional<std::string> over_budget(std::span<const std::string> names,
                                       const std::unordered_map<std::string_view, const BackupEntry*>& listed) {
  std::uint64_t declared = 0;
  for (const std::string& name : names) {
    const auto found = listed.find(name);
    if (found == listed.end() || found->second->refused) continue;
    declared = saturated_sum(declared, found->second->size);
    if (declared > backup_budget)
      return archive_guard::ArchiveError{.kind = archive_guard::ArchiveError::Kind::ExceedsBudget, .name = name,
                                         .limit = backup_budget}
          .text();
  }
  return std::nullopt;
}

std::expected<void, std::string> restore_into(std::shared_ptr<const std::string> bytes,
                                              std::span<const std::string> names, const fs::path& target,
                                              bool replace_existing, const JobControl& control,
                                              RestoreOutcome& outcome) {
  const auto listing = archive_guard::list_archive(bytes, backup_entry_limit);
  const auto entries = backup_entries(listing);
  if (!entries) return std::unexpected(entries.error());
  auto reader = archive_guard::open_archive(bytes, backup_entry_limit, backup_budget);
  if (!reader) return std::unexpected(reader.error().text());
  if (names.empty()) return {};
  std::unordered_map<std::string_view, const BackupEntry*> listed;
  listed.reserve(entries->size());
  for (const BackupEntry& entry : *entries) listed.emplace(entry.name, &entry);
  // The declared sizes bound the restore before its first write; the sizes read still bound it after.
  if (auto over = over_budget(names, listed)) return std::unexpected(std::move(*over));
  auto writer = FolderWriter::open(target);
  if (!writer) return std::unexpected(writer.error().text);

  Restore restore(*reader, std::move(bytes), *writer, control, outcome);
  const std::size_t batch_files = batch_files_within_limit();
  std::vector<Task> batch;
  std::uint64_t batch_size = 0, used = 0;
  std::unordered_set<std::string> staged_names;
  // Ends with `text` once the entries planned before it are done.
  const auto fail = [&](std::string text) -> std::expected<void, std::string> {
    if (auto ran = restore.run(batch); !ran) return std::unexpected(ran.error());
    return std::unexpected(std::move(text));
  };
  Throttle progress{control};
  for (std::size_t n = 0; n < names.size(); ++n) {
    progress(n, names.size());
    if (job_stopped(control)) return std::unexpected(std::string(stopped_text));
    const std::string& name = names[n];
    const auto found = listed.find(name);
    if (found == listed.end()) continue;
    if (found->second->refused) {
      outcome.refused.push_back(name);
      continue;
    }
    const std::vector<std::string> parts = *plain_relative_parts(name);
    fs::path path = target;
    std::string key;
    for (const std::string& part : parts) {
      path /= part;
      key += part + '/';
    }
    auto there = writer->look(parts);
    if (!there) return fail(fmt::format("{}: {}", path.string(), there.error().text));
    using Found = FolderWriter::Found;
    if (*there == Found::PassesLink || (*there == Found::Link && replace_existing)) {
      outcome.refused.push_back(name);
      continue;
    }
    if ((*there != Found::Nothing || staged_names.contains(key)) && !replace_existing) {
      outcome.kept.push_back(std::move(path));
      continue;
    }
    const auto index = find_archive_entry(*reader, name);
    if (!index) return fail(fmt::format("{} is missing", name));
    auto slot = writer->prepare(parts);
    if (!slot) {
      const auto& error = slot.error();
      return fail(error.making_folder ? error.error.text : fmt::format("{}: {}", path.string(), error.error.text));
    }
    const std::uint64_t declared = found->second->size;
    const std::uint64_t set_aside = std::min(backup_budget - std::min(used, backup_budget), declared);
    const archive_guard::EntryPlace* place = listing->places.empty() ? nullptr : &listing->places[*index];
    batch.push_back({.index = *index, .place = place, .declared = declared, .name = name, .path = std::move(path),
                     .slot = std::move(*slot), .used_before = used, .size = 0,
                     .replaces = *there != Found::Nothing, .temp = {}, .error = {}});
    used = saturated_sum(used, set_aside);
    batch_size = saturated_sum(batch_size, set_aside);
    staged_names.insert(std::move(key));
    if (batch.size() >= batch_files || batch_size >= batch_bytes || writer->open_folders() >= batch_folders) {
      if (auto ran = restore.run(batch); !ran) return std::unexpected(ran.error());
      staged_names.clear();
      batch_size = 0;
    }
  }
  if (auto ran = restore.run(batch); !ran) return std::unexpected(ran.error());
  if (auto flushed = writer->finish(); !flushed) return std::unexpected(flushed.error().text);
  progress(names.size(), names.size());
  return {};
}

}  // namespace

std::expected<RestoreOutcome, RestoreFailure> restore_backup(std::shared_ptr<const std::string> bytes,
                                                             std::span<const std::string> names, const fs::path& target,
                                                             bool replace_existing, const JobControl& control) {
  RestoreOutcome outcome;
  if (auto done = restore_into(std::move(bytes), names, target, replace_existing, control, outcome); !done)
    return std::unexpected(RestoreFailure{std::move(done.error()), std::move(outcome.restored)});
  return outcome;
}

}  // namespace penwright::workspace
