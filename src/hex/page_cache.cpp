// Reading the large-file viewer's pages with positional reads on the descriptor kept open.
#include "hex/page_cache.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace penwright::hex {

// Serves single bytes of a file out of pages loaded on demand. Opening keeps the descriptor and
// the length; a read then checks the offset against that length, finds or loads its page and picks
// the byte out. A miss adds the page number to both `pages` and `load_order`, and eviction takes
// it out of both, so the two must change together.
std::expected<PageCache, platform::IoError> open_page_cache(const std::filesystem::path& path) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto st = platform::fstat(*file);
  if (!st) return std::unexpected(st.error());
  PageCache cache;
  cache.path = path;
  cache.file = std::move(*file);
  cache.length = st->size;
  return cache;
}

namespace {

// A read error ends the page early: what was read stays, the rest counts as unavailable.
std::vector<std::uint8_t> load_page(const PageCache& cache, std::uint64_t page) {
  const std::uint64_t start = page << page_shift;
  // Needs `start` below the length, which the caller's offset check ensures. With a length of
  // 70,000, page 1 starts at 65,536 and wants 4,464 bytes.
  const std::uint64_t wanted = std::min(cache.length - start, page_size);
  std::vector<std::uint8_t> buffer(wanted);
  std::uint64_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(cache.file.fd(), buffer.data() + got, wanted - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file now ends before the length taken at opening; without this exit the loop
    // would spin.
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  buffer.resize(got);
  return buffer;
}

std::optional<std::uint8_t> byte_of_page(const std::vector<std::uint8_t>& page, std::uint64_t offset) {
  const std::uint64_t in_page = offset & (page_size - 1);
  if (in_page >= page.size()) return std::nullopt;
  return page[in_page];
}

}  // namespace

std::optional<std::uint8_t> page_cache_read(PageCache& cache, std::uint64_t offset) {
  if (offset >= cache.length) return std::nullopt;
  const std::uint64_t page = offset >> page_shift;
  if (auto it = cache.pages.find(page); it != cache.pages.end()) return byte_of_page(it->second, offset);
  // A short or empty page is stored like a full one, so a failed read is not retried until the
  // page is evicted.
  auto bytes = load_page(cache, page);
  if (cache.pages.size() >= max_pages && !cache.load_order.empty()) {
    cache.pages.erase(cache.load_order.front());
    cache.load_order.pop_front();
  }
  auto& stored = cache.pages[page];
  stored = std::move(bytes);
  cache.load_order.push_back(page);
  return byte_of_page(stored, offset);
}

std::uint64_t page_cache_bytes_held(const PageCache& cache) {
  std::uint64_t total = 0;
  for (const auto& [number, bytes] : cache.pages) total += bytes.size();
  return total;
}

}  // namespace penwright::hex
