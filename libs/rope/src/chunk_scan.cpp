// Block-at-a-time scans, the rope's hot loops: 16 bytes per step with SSE2, 8 with plain words elsewhere.
#include "chunk_scan.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rope::detail {
namespace {

#if defined(__SSE2__)
// Counts and finds chars and line breaks in UTF-8 text by turning each block into a mask with one
// bit per byte, bit 0 for the first. A popcount of the mask counts; clearing low set bits and
// taking the lowest one left finds a position. The SSE2 helpers and the plain ones share names and
// mask layout, so the loops below are written once. Bytes that do not fill a block are judged one
// by one under the same rules.
constexpr std::size_t block = 16;
using Mask = std::uint32_t;

__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
Mask equal_mask(__m128i v, char c) {
  return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
// Bytes that start a char: everything but 0x80..0xBF, which are -128..-65 as signed bytes.
Mask lead_mask(__m128i v) {
  return static_cast<Mask>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65))));
}
Mask lead_mask(const char* p) { return lead_mask(load(p)); }
Mask lf_mask(const char* p) { return equal_mask(load(p), '\n'); }
Mask cr_mask(const char* p) { return equal_mask(load(p), '\r'); }
void store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#else
constexpr std::size_t block = 8;
using Mask = std::uint32_t;

// One bit per byte of the 8 bytes at p for which pred holds.
template <typename Pred>
Mask mask_of(const char* p, Pred pred) {
  Mask m = 0;
  for (std::size_t i = 0; i < block; ++i) m |= static_cast<Mask>(pred(p[i])) << i;
  return m;
}
// Hands back the address itself, so v in copy_counting is a pointer here and each mask reads the
// source bytes through it.
const char* load(const char* p) { return p; }
Mask equal_mask(const char* p, char c) { return mask_of(p, [c](char b) { return b == c; }); }
Mask lead_mask(const char* p) { return mask_of(p, [](char c) { return !is_continuation(c); }); }
Mask lf_mask(const char* p) { return equal_mask(p, '\n'); }
Mask cr_mask(const char* p) { return equal_mask(p, '\r'); }
void store(char* p, const char* from) { std::memcpy(p, from, block); }
#endif

// Bytes of a block that end a line break, judged with the byte after the block.
Mask break_ends(const char* p, bool lf_next) {
  Mask lf = lf_mask(p);
  Mask cr = cr_mask(p);
  // Bit i tells whether byte i + 1 is an LF. For "a\r\nb" cr has bit 1, lf bit 2 and lf >> 1 bit
  // 1, so the CR drops out and the pair counts once, at its LF.
  Mask lf_following = (lf >> 1) | (static_cast<Mask>(lf_next) << (block - 1));
  return lf | (cr & ~lf_following);
}

}  // namespace

std::size_t count_chars(const char* p, std::size_t n) {
  std::size_t c = 0, i = 0;
  for (; i + block <= n; i += block) c += std::popcount(lead_mask(p + i));
  for (; i < n; ++i) c += !is_continuation(p[i]);
  return c;
}

std::size_t count_breaks(const char* p, std::size_t n) {
  std::size_t c = 0, i = 0;
  // Strictly less than n, because p[i + block] is read; an input of exactly one block goes to the
  // loop below.
  for (; i + block < n; i += block) c += std::popcount(break_ends(p + i, p[i + block] == '\n'));
  for (; i < n; ++i) c += p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'));
  return c;
}

ByteCounts copy_counting(char* dst, const char* src, std::size_t n) {
  ByteCounts c;
  std::size_t i = 0;
  for (; i + block <= n; i += block) {
    const auto v = load(src + i);
    store(dst + i, v);
    c.leads += static_cast<std::size_t>(std::popcount(lead_mask(v)));
    c.lf += static_cast<std::size_t>(std::popcount(equal_mask(v, '\n')));
    c.cr += static_cast<std::size_t>(std::popcount(equal_mask(v, '\r')));
  }
  for (; i < n; ++i) {
    dst[i] = src[i];
    c.leads += !is_continuation(src[i]);
    c.lf += src[i] == '\n';
    c.cr += src[i] == '\r';
  }
  return c;
}

std::size_t byte_of_char(const char* p, std::size_t n, std::size_t k) {
  std::size_t i = 0;
  for (; i + block <= n; i += block) {
    Mask m = lead_mask(p + i);
    auto c = static_cast<std::size_t>(std::popcount(m));
    // Char k counts from 0, so it lies here only if c > k. With lead bits 1101 and k = 2, two
    // clearings leave 1000, which is byte 3.
    if (c > k) {
      while (k-- > 0) m &= m - 1;
      return i + static_cast<std::size_t>(std::countr_zero(m));
    }
    k -= c;
  }
  for (; i < n; ++i) {
    if (!is_continuation(p[i]) && k-- == 0) return i;
  }
  return n;
}

std::size_t byte_after_break(const char* p, std::size_t n, std::size_t k) {
  std::size_t i = 0;
  for (; i + block < n; i += block) {
    Mask m = break_ends(p + i, p[i + block] == '\n');
    auto c = static_cast<std::size_t>(std::popcount(m));
    // Breaks count from 1, hence >= and one clearing fewer than k; the + 1 steps past the break.
    if (c >= k) {
      while (--k > 0) m &= m - 1;
      return i + static_cast<std::size_t>(std::countr_zero(m)) + 1;
    }
    k -= c;
  }
  for (; i < n; ++i) {
    bool end = p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'));
    if (end && --k == 0) return i + 1;
  }
  return n;
}

}  // namespace rope::detail
