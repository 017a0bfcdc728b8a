// Huge-page advice for large stores and buffers.
#include "penwright-text/large_store.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace penwright::text {

namespace {

// Takes blocks below a size threshold from operator new and larger ones from aligned_alloc with
// huge-page advice, so free_large_store needs the byte count given to allocate_large_store to pick
// the matching release.
constexpr std::size_t kHugePage = std::size_t{1} << 21;
constexpr std::size_t kLargeFrom = 4 * kHugePage;

}  // namespace

void advise_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < kLargeFrom) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end rounds down, so the advice covers only whole huge pages inside
  // the buffer.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1), last = (start + bytes) & ~(kHugePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void* allocate_large_store(std::size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes);
  // Makes the size a multiple of the alignment for aligned_alloc: 9 MiB becomes 10 MiB.
  const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (block == nullptr) throw std::bad_alloc();
  advise_huge_pages(block, rounded);
  return block;
}

void free_large_store(void* block, std::size_t bytes) {
  if (bytes < kLargeFrom)
    ::operator delete(block, bytes);
  else
    std::free(block);
}

}  // namespace penwright::text
