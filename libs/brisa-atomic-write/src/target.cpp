// Finding the file to write behind links, splitting it into folder and name, and naming temporary siblings.
#include <atomic>
#include <fmt/format.h>
#include <unistd.h>

#include "brisa-atomic-write/atomic_write.hpp"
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

std::string temp_file_name(std::string_view name) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < name.size() && chars < temp_name_chars; ++chars) {
    ++end;
    while (end < name.size() && is_continuation(name[end])) ++end;
  }
  if (end > temp_name_bytes) {
    end = temp_name_bytes;
    while (end > 0 && is_continuation(name[end])) --end;
  }
  const std::uint64_t n = temp_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format(".{}.{}-{}.brisa_tmp", name.substr(0, end), ::getpid(), n);
}

}  // namespace brisa::atomic_write
