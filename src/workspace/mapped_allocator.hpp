// An allocator whose large blocks come straight from the system: the memory of a large index goes
// back when it is freed, where a thread's malloc arena would keep it for later. No toolkit.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace penwright::workspace {

template <class T>
struct MappedAllocator {
  using value_type = T;
  static constexpr std::size_t mapped_from = std::size_t{1} << 20;  // smaller blocks come from malloc

  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < mapped_from) return static_cast<T*>(::operator new(bytes));
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < mapped_from) ::operator delete(block);
    else ::munmap(block, bytes);
  }
  template <class U>
  friend bool operator==(const MappedAllocator&, const MappedAllocator<U>&) {
    return true;
  }
};

}  // namespace penwright::workspace
