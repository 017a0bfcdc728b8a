// brisa-print-pdf read FILE, fuzz FILE... and impose [options] IN OUT run the reader and the imposer, for
// the peer checks and the timings beside qpdf; write [options] IN OUT goes to brisa-print-pdf-write beside
// this program, which alone links the layout and its text libraries.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "print_pdf_impose.hpp"
#include "print_pdf_read.hpp"

namespace {

// The write driver's path: this program's own folder, as the build puts both there.
std::string write_driver() {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return "brisa-print-pdf-write";
  self.resize(static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "brisa-print-pdf-write";
}

// An imposition's input, result and count fill a few megabytes of heap a 4 KB page at a time, a tenth of
// its time in page faults: the heap is grown once and its first `huge_bytes` handed to the kernel's 2 MB
// pages where it has them. Its heap fills its first 8 MB, so that its peak stays where it was; a partly
// used 2 MB page would count whole.
void huge_heap(std::uintptr_t huge_bytes) {
  constexpr std::uintptr_t huge = 2u << 20;
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  void* grown = std::malloc(32 << 20);
  if (!grown) return;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(grown) - 4096) & ~(huge - 1);
  const std::uintptr_t end =
      std::min(reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(huge - 1), start + huge_bytes);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(grown);
}

// A read allocates its values and frees few of them before the program ends: they are taken from one
// region a pointer's bump at a time, on 2 MB pages where the kernel has them, and never given back. A
// block freed with its size is kept for the next of that size (a small one) or of that size or less (a
// larger one: inflated streams, grown vectors), so that the passing ones do not spread the region over
// more of those pages, each of which the kernel clears whole: the writer's 1,000 pages fit one. Blocks
// of a megabyte or more, and memory from before the region is made or past it, go to malloc and back.
char* arena_next = nullptr;
char* arena_begin = nullptr;
char* arena_end = nullptr;
constexpr std::size_t grain = 16;
constexpr std::size_t kept_sizes = 256;  // blocks up to 4 KB
void* kept[kept_sizes];                   // a list of free blocks per size, linked through their first bytes
struct Larger {
  Larger* next;
  std::size_t size;
};
Larger* kept_larger = nullptr;  // few: taken first fit

void make_arena(std::size_t bytes) {
  constexpr std::size_t huge = 2u << 20;
  void* p = mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  char* const begin = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1));
  madvise(begin, bytes, MADV_HUGEPAGE);
  arena_begin = arena_next = begin;
  arena_end = begin + bytes;
}

bool in_arena(const void* p) {
  return static_cast<const char*>(p) >= arena_begin && static_cast<const char*>(p) < arena_end;
}

void* allocate(std::size_t n) {
  if (arena_next && n < (1u << 20)) {
    const std::size_t size_class = (n + grain - 1) / grain;
    if (size_class < kept_sizes) {
      if (void* const p = kept[size_class]) {
        kept[size_class] = *static_cast<void**>(p);
        return p;
      }
    } else {
      for (Larger** at = &kept_larger; *at; at = &(*at)->next)
        if ((*at)->size >= n) {
          Larger* const block = *at;
          *at = block->next;
          return block;
        }
    }
    const std::size_t rounded = std::max<std::size_t>(size_class, 1) * grain;
    if (rounded <= static_cast<std::size_t>(arena_end - arena_next)) {
      void* const p = arena_next;
      arena_next += rounded;
      return p;
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (!in_arena(p)) std::free(p);
}

void release(void* p, std::size_t n) noexcept {
  if (!in_arena(p)) return std::free(p);
  const std::size_t size_class = (n + grain - 1) / grain;
  if (size_class == 0) return;
  if (size_class >= kept_sizes) {
    kept_larger = new (p) Larger{kept_larger, n};
    return;
  }
  *static_cast<void**>(p) = kept[size_class];
  kept[size_class] = p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t n) noexcept { release(p, n); }
void operator delete[](void* p, std::size_t n) noexcept { release(p, n); }

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "read") {
    make_arena(256 << 20);
    return print_pdf_read({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "fuzz") return print_pdf_fuzz({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "impose") {
    huge_heap(8 << 20);
    return print_pdf_impose({args.begin() + 1, args.end()});
  }
  // write, and the usage for anything else.
  const std::string path = write_driver();
  argv[0] = const_cast<char*>(path.c_str());
  execv(path.c_str(), argv);
  std::fprintf(stderr, "brisa-print-pdf: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  return 2;
}
