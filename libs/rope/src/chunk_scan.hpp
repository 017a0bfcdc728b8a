// Fast scans over UTF-8 bytes: char counts, line-break counts and the offsets where they reach a number.
#pragma once

#include <cstddef>

namespace rope::detail {

// A break is LF, or CR not followed by LF; a CR at the very end counts (the next byte is unknown here).
std::size_t count_chars(const char* p, std::size_t n);
std::size_t count_breaks(const char* p, std::size_t n);

// Bytes that start a char, LFs and CRs among n bytes.
struct ByteCounts {
  std::size_t leads = 0, lf = 0, cr = 0;
};
// Copies n bytes from src to dst and counts them on the way, so that text read once is counted
// while it is in the registers instead of in two more passes.
ByteCounts copy_counting(char* dst, const char* src, std::size_t n);

// Byte offset of char k (k <= chars in p..p+n).
std::size_t byte_of_char(const char* p, std::size_t n, std::size_t k);
// Byte offset just after the k-th break, k >= 1 and no more than count_breaks(p, n).
std::size_t byte_after_break(const char* p, std::size_t n, std::size_t k);

// Breaks that end within bytes 0..b of a chunk of n bytes: a CR at b-1 whose LF is at b does not count yet.
inline std::size_t count_breaks_before(const char* p, std::size_t n, std::size_t b) {
  std::size_t c = count_breaks(p, b);
  if (b > 0 && b < n && p[b - 1] == '\r' && p[b] == '\n') --c;
  return c;
}

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace rope::detail
