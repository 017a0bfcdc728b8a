// Disk stamps from stat(2): modification time in 100 ns units since 1601, and size.
#include "platform/disk_stamp.hpp"

#include "platform/fs.hpp"

namespace platform {

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t unix_epoch_in_file_time = 11'644'473'600;
}  // namespace

std::int64_t file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
  return (seconds + unix_epoch_in_file_time) * 10'000'000 + nanoseconds / 100;
}

std::expected<DiskStamp, IoError> read_disk_stamp(const std::filesystem::path& path) {
  auto st = stat(path);
  if (!st) return std::unexpected(st.error());
  return DiskStamp{file_time_from_unix(st->modified_sec, st->modified_nsec), st->size};
}

}  // namespace platform
