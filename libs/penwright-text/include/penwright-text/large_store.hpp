// Stores of many records that fill a large block once: on a virtual machine the page faults of such
// a block cost more than writing it, and huge pages cut them by 512.
#pragma once

#include <cstddef>
#include <vector>

namespace penwright::text {

// Advises huge pages for the 2 MiB-aligned middle of a buffer of at least 8 MiB; only a hint.
void advise_huge_pages(const void* data, std::size_t bytes);
// A block of at least 8 MiB is 2 MiB-aligned and advised before anything is written to it.
void* allocate_large_store(std::size_t bytes);
void free_large_store(void* block, std::size_t bytes);

template <typename T>
struct LargeStoreAllocator {
  using value_type = T;

  LargeStoreAllocator() = default;
  template <typename U>
  explicit(false) LargeStoreAllocator(const LargeStoreAllocator<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large_store(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) { free_large_store(block, n * sizeof(T)); }

  friend bool operator==(const LargeStoreAllocator&, const LargeStoreAllocator&) = default;
};

template <typename T>
using LargeStore = std::vector<T, LargeStoreAllocator<T>>;

}  // namespace penwright::text
