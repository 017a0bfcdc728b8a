// Files for the hex tests: sparse files of any length with a few bytes planted, in a scratch folder.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

namespace penwright::hex::testing {

// A sparse file of `length` bytes (no blocks are written for the holes).
inline void make_sparse(const std::filesystem::path& path, std::uint64_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
  ::close(fd);
}

inline void plant(const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

inline constexpr std::uint64_t gib = std::uint64_t{1} << 30;

}  // namespace penwright::hex::testing
