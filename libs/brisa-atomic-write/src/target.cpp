// Finding the file to write behind links, splitting it into folder and name, and naming temporary siblings.
#include <atomic>
#include <charconv>
#include <limits>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
#include "platform/process.hpp"
#include "temp_steps.hpp"
#include "utf8_lossy.hpp"

namespace brisa::atomic_write {

namespace {

constexpr int max_links = 40;
constexpr std::size_t temp_name_chars = 64;
// 255 bytes less the dots, the dash, ".brisa_tmp", a 7-digit process id and a 20-digit counter.
constexpr std::size_t temp_name_bytes = 215;

std::atomic<std::uint64_t> temp_counter{0};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::expected<fs::path, IoError> resolve_target_path(const fs::path& path) {
  fs::path current = path;
  for (int hop = 0; hop < max_links; ++hop) {
    auto st = platform::lstat(current);
    if (!st || !st->is_link()) return current;
    auto target = platform::read_link(current);
    if (!target)
      return std::unexpected(
          with_text(target.error(), fmt::format("cannot save {}: {}", path.string(), target.error().text)));
    current = target->is_absolute() ? *target : current.parent_path() / *target;
  }
  return std::unexpected(
      platform::io_error(platform::ErrorKind::InvalidInput,
                         fmt::format("cannot save {}: too many levels of symbolic links", path.string())));
}

std::expected<TargetParts, IoError> split_target_path(const fs::path& resolved) {
  const fs::path name = resolved.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(
        platform::io_error(platform::ErrorKind::InvalidInput, fmt::format("{}: not a file path", resolved.string())));
  fs::path folder = resolved.parent_path();
  if (folder.empty()) folder = ".";
  return TargetParts{std::move(folder), utf8_lossy(name.native())};
}

namespace {

// The start of every temporary name of the target: "." and the kept part of its name.
std::string_view temp_name_part(std::string_view name) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < name.size() && chars < temp_name_chars; ++chars) {
    ++end;
    while (end < name.size() && is_continuation(name[end])) ++end;
  }
  if (end > temp_name_bytes) {
    end = temp_name_bytes;
    while (end > 0 && is_continuation(name[end])) --end;
  }
  return name.substr(0, end);
}

// A number as temp_file_name writes it: decimal digits, no leading zero.
template <typename Number>
std::optional<Number> written_number(std::string_view text) {
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  Number value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The writer's process id in one of the target's temporary names.
std::optional<std::uint32_t> temp_name_pid(std::string_view file, std::string_view stem) {
  static constexpr std::string_view tail = ".brisa_tmp";
  if (!file.starts_with(stem) || !file.ends_with(tail) || file.size() < stem.size() + tail.size()) return std::nullopt;
  file = file.substr(stem.size(), file.size() - stem.size() - tail.size());
  const std::size_t dash = file.find('-');
  if (dash == std::string_view::npos || !written_number<std::uint64_t>(file.substr(dash + 1))) return std::nullopt;
  const auto pid = written_number<std::uint32_t>(file.substr(0, dash));
  if (!pid || *pid == 0 || *pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  return pid;
}

// A killed writer's file stays; the id may since have gone to a process started after the last write.
constexpr std::int64_t start_time_slack_s = 2;

}  // namespace

namespace detail {

// This process too, when the file is older than it: a killed writer's id is often the next start's.
bool writer_gone(std::uint32_t pid, std::int64_t modified_sec) {
  const auto started = platform::process_start_unix_time(pid);
  return !started || *started > modified_sec + start_time_slack_s;
}

}  // namespace detail

std::string temp_file_name(std::string_view name) {
  const std::uint64_t n = temp_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format(".{}.{}-{}.brisa_tmp", temp_name_part(name), ::getpid(), n);
}

namespace {

template <typename PidOf>
void remove_stale(const FsOps& ops, const fs::path& folder, const PidOf& pid_of) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto pid = pid_of(it->path().filename().native());
    if (!pid) continue;
    const auto st = platform::lstat(it->path());
    if (!st || st->is_directory() || !detail::writer_gone(*pid, st->modified_sec)) continue;
    (void)ops.remove(it->path());
  }
}

}  // namespace

void remove_stale_temp_files(const FsOps& ops, const TargetParts& parts) {
  const std::string stem = fmt::format(".{}.", temp_name_part(parts.name));
  remove_stale(ops, parts.folder, [&](std::string_view file) { return temp_name_pid(file, stem); });
}

namespace {

// The writer's process id in any target's temporary name, ".{name}.{pid}-{counter}.brisa_tmp": the
// stem is whatever comes before the last dot of the rest.
std::optional<std::uint32_t> any_temp_name_pid(std::string_view file) {
  static constexpr std::string_view tail = ".brisa_tmp";
  if (!file.starts_with('.') || !file.ends_with(tail)) return std::nullopt;
  const std::string_view rest = file.substr(0, file.size() - tail.size());
  const std::size_t dot = rest.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  // Only a part temp_name_part keeps of a name split_target_path lets through.
  const std::string_view part = rest.substr(1, dot - 1);
  if (part.empty() || part == "." || part == ".." || temp_name_part(part) != part) return std::nullopt;
  return temp_name_pid(file, file.substr(0, dot + 1));
}

}  // namespace

void remove_stale_temp_files_in(const FsOps& ops, const fs::path& folder) {
  remove_stale(ops, folder, any_temp_name_pid);
}

void remove_stale_temp_files_at(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const auto pid = any_temp_name_pid(entry->d_name);
    if (!pid) continue;
    struct stat st;
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
        !detail::writer_gone(*pid, st.st_mtime))
      continue;
    ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace brisa::atomic_write
