// The lists of folders in which each process named temporary files, so that a later start can
// remove what a killed writer left where no later write looks.
#include <charconv>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_set>

#include "brisa-atomic-write/atomic_write.hpp"
#include "temp_steps.hpp"

namespace brisa::atomic_write {

namespace {

constexpr std::string_view record_tail = ".temps";

// This process's list: the folders already in it, and the file they are appended to.
struct Records {
  std::mutex mutex;
  platform::File file;
  std::unordered_set<std::string> listed;
  std::size_t written = 0;
};

Records& records() {
  static Records r;
  return r;
}

std::optional<std::uint32_t> record_pid(std::string_view name) {
  if (!name.ends_with(record_tail)) return std::nullopt;
  name.remove_suffix(record_tail.size());
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (name.empty() || ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

// Far more folders than a run writes into; a list never grows past it, so anything longer is not one.
constexpr std::size_t max_record_bytes = 4 << 20;

// The folders of a gone writer's list, each ended by a NUL (a path may hold any other byte). Only a
// regular file of a list's size, not through a link: a pipe or a device at the name must not stop
// the start.
void sweep_listed(const fs::path& record) {
  const auto text = platform::read_file(record, max_record_bytes, platform::Links::refuse);
  if (!text) return;
  const FsOps ops;
  std::string_view rest = *text;
  for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos; rest.remove_prefix(end + 1))
    remove_stale_temp_files_in(ops, fs::path(std::string(rest.substr(0, end))));
}

}  // namespace

void keep_temp_records(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto pid = record_pid(it->path().filename().native());
    const auto st = platform::lstat(it->path());
    if (!pid || !st || st->is_directory() || !detail::writer_gone(*pid, st->modified_sec)) continue;
    sweep_listed(it->path());
    (void)platform::remove_file(it->path());
  }
  const fs::path mine = folder / fmt::format("{}{}", ::getpid(), record_tail);
  const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  Records& r = records();
  std::lock_guard lock(r.mutex);
  r.file = platform::File(fd);
  r.listed.clear();
  r.written = 0;
}

namespace detail {

void note_named_temp(const fs::path& folder) {
  Records& r = records();
  std::lock_guard lock(r.mutex);
  if (!r.file.is_open()) return;
  std::error_code error;
  std::string key = fs::absolute(folder, error).lexically_normal().native();
  if (error || !r.listed.insert(key).second) return;
  key.push_back('\0');
  // A list past the bound would be read as no list: what it holds so far stays sweepable.
  if (r.written + key.size() > max_record_bytes) return;
  r.written += key.size();
  // The list survives a kill as it is: no flush.
  (void)platform::write_all(r.file, key);
}

}  // namespace detail

}  // namespace brisa::atomic_write
