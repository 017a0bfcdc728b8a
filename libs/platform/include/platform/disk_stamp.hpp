// What is known of a file on disk, to notice changes made by other programs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

struct DiskStamp {
  std::int64_t modified = 0;  // last write, in 100 ns units since 1601-01-01 UTC
  std::uint64_t size = 0;     // bytes

  friend bool operator==(const DiskStamp&, const DiskStamp&) = default;
};

// Seconds and nanoseconds since the Unix epoch in 100 ns units since 1601.
std::int64_t file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds);

// The stamp of the file the path leads to (links followed), or the error of reading its attributes.
std::expected<DiskStamp, IoError> read_disk_stamp(const std::filesystem::path& path);

}  // namespace platform
