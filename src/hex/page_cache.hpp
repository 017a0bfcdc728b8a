// The large-file viewer's byte source: a file read on demand in 64 KiB pages, at most 64 held, first in first out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/fs.hpp"
#include "platform/io_error.hpp"

namespace penwright::hex {

inline constexpr unsigned page_shift = 16;
inline constexpr std::uint64_t page_size = std::uint64_t{1} << page_shift;  // 65,536 bytes
inline constexpr std::size_t max_pages = 64;                                 // 4 MiB held at most

// UI thread only. The descriptor stays open for the cache's whole life, so the viewer keeps showing
// the file it opened even when another program renames a new file over its path; the background
// search reads through a duplicate of it for the same reason.
struct PageCache {
  std::filesystem::path path;
  std::deque<std::uint64_t> load_order;  // page numbers, oldest first
  std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> pages;
  platform::File file;
  std::uint64_t length = 0;  // taken once at opening; a file that shrinks later gives short pages
};

// Opens the file for reading and takes its length from its metadata.
std::expected<PageCache, platform::IoError> open_page_cache(const std::filesystem::path& path);

// The byte at `offset`: none past `length`, or where the file ended early or a read failed.
// Loads the page on a miss, evicting the oldest page when 64 are held (a hit does not refresh it).
std::optional<std::uint8_t> page_cache_read(PageCache& cache, std::uint64_t offset);

// The bytes of the held pages, for the status line's "{} KiB in memory".
std::uint64_t page_cache_bytes_held(const PageCache& cache);

}  // namespace penwright::hex
