// Huge-page advice for big decoded texts.
#include "text_buffer.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace penwright::io {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller texts gain little from it.
constexpr std::size_t kAdviseFrom = std::size_t{4} << 20;

}  // namespace

void reserve_text(std::string& out, std::size_t total) {
  if (total <= out.capacity()) return;
  out.reserve(total);
#if defined(__linux__)
  if (out.capacity() < kAdviseFrom) return;
  // Only the 2 MiB-aligned middle of the buffer can be backed by huge pages; the advice is a hint.
  const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + out.capacity()) & ~(kHugePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace penwright::io
