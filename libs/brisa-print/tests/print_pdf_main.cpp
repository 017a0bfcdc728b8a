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

// The read's values fill a few megabytes of heap a 4 KB page at a time, a sixth of its time in page faults
// (an imposition's input, result and count, a tenth): the heap is grown once and its first `huge_bytes`
// handed to the kernel's 2 MB pages where it has them. An imposition's heap fills its first 8 MB, so that
// its peak stays where it was; a partly used 2 MB page would count whole.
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "read") {
    huge_heap(64 << 20);  // the whole of it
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
