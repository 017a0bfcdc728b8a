// UTF-8 validation with vectors, included by the files built for each instruction set.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace penwright::io::utf8 {
namespace {  // each including file has its own copy, built for its own instruction set

// The lookup method of Keiser and Lemire ("Validating UTF-8 in less than one instruction per byte"):
// three 16-entry tables classify each byte pair by the first byte's high and low nibble and the
// second byte's high nibble; what they cannot see (the third and fourth bytes) is checked by
// comparing continuation bytes with the leads two and three bytes back.
constexpr char kTooShort = 1 << 0;
constexpr char kTooLong = 1 << 1;
constexpr char kOverlong3 = 1 << 2;
constexpr char kTooLarge = 1 << 3;
constexpr char kSurrogate = 1 << 4;
constexpr char kOverlong2 = 1 << 5;
constexpr char kTooLarge1000 = 1 << 6;
constexpr char kOverlong4 = 1 << 6;
constexpr char kTwoConts = static_cast<char>(1 << 7);
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

alignas(16) constexpr char kByte1High[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts, kTwoConts,
    kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) constexpr char kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
alignas(16) constexpr char kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge, kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort};
// Bytes that, at the end of a block, start a sequence the block does not finish (the last three).
constexpr char kIncomplete[3] = {static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1)};

// A character start at most six bytes before `block`, from which the scalar check goes on.
inline std::size_t back_off(const std::uint8_t* s, std::size_t block) {
  std::size_t p = block < 3 ? 0 : block - 3;
  while (p > 0 && (s[p] & 0xC0) == 0x80) --p;
  return p;
}

// The checks written once for 16-byte (SSSE3) and 32-byte (AVX2) vectors; each file that includes
// this one is built for the instruction set it uses.
struct Sse {
  using V = __m128i;
  static constexpr std::size_t width = 16;
  static V load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V table(const char* t) { return _mm_load_si128(reinterpret_cast<const V*>(t)); }
  static V zero() { return _mm_setzero_si128(); }
  static V splat(char c) { return _mm_set1_epi8(c); }
  static V incomplete_limit() {
    return _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, kIncomplete[0], kIncomplete[1], kIncomplete[2]);
  }
  static bool ascii(V v) { return _mm_movemask_epi8(v) == 0; }
  static bool any(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero())) != 0xFFFF; }
  static V shuffle(V t, V i) { return _mm_shuffle_epi8(t, i); }
  static V high_nibble(V v) { return _mm_and_si128(_mm_srli_epi16(v, 4), splat(0x0F)); }
  static V low_nibble(V v) { return _mm_and_si128(v, splat(0x0F)); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
  static V subs(V a, V b) { return _mm_subs_epu8(a, b); }
  // The vector of the bytes 1, 2 and 3 places before each byte of `in`.
  template <int k>
  static V before(V in, V prev) { return _mm_alignr_epi8(in, prev, 16 - k); }
};

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t width = 32;
  static V load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static V table(const char* t) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  static V zero() { return _mm256_setzero_si256(); }
  static V splat(char c) { return _mm256_set1_epi8(c); }
  static V incomplete_limit() {
    return _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, kIncomplete[0], kIncomplete[1], kIncomplete[2]);
  }
  static bool ascii(V v) { return _mm256_movemask_epi8(v) == 0; }
  static bool any(V v) { return !_mm256_testz_si256(v, v); }
  static V shuffle(V t, V i) { return _mm256_shuffle_epi8(t, i); }
  static V high_nibble(V v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), splat(0x0F)); }
  static V low_nibble(V v) { return _mm256_and_si256(v, splat(0x0F)); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
  // alignr works within each 16-byte lane, so the lane boundary is bridged with the lanes swapped.
  template <int k>
  static V before(V in, V prev) {
    return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - k);
  }
};
#endif

template <typename A>
inline typename A::V block_errors(typename A::V in, typename A::V prev_in) {
  using V = typename A::V;
  const V prev1 = A::template before<1>(in, prev_in);
  const V byte_1_high = A::shuffle(A::table(kByte1High), A::high_nibble(prev1));
  const V byte_1_low = A::shuffle(A::table(kByte1Low), A::low_nibble(prev1));
  const V byte_2_high = A::shuffle(A::table(kByte2High), A::high_nibble(in));
  const V special = A::and_(A::and_(byte_1_high, byte_1_low), byte_2_high);
  const V third = A::subs(A::template before<2>(in, prev_in), A::splat(static_cast<char>(0xE0 - 0x80)));
  const V fourth = A::subs(A::template before<3>(in, prev_in), A::splat(static_cast<char>(0xF0 - 0x80)));
  const V must_continue = A::and_(A::or_(third, fourth), A::splat(kTwoConts));
  return A::xor_(must_continue, special);
}

// A position up to which s[0, n) is known valid and from which the scalar check can go on: n when
// all is valid, else a character start at most six bytes before the bytes that showed the error.
// The bytes of the block checked last, for the next one.
template <typename A>
struct Carry {
  using V = typename A::V;
  V prev = A::zero();
  V prev_incomplete = A::zero();

  V block(V in, V limit) {
    const V errors = A::ascii(in) ? prev_incomplete : block_errors<A>(in, prev);
    prev_incomplete = A::subs(in, limit);
    prev = in;
    return errors;
  }
};

// A position up to which s[0, n) is known valid and from which the scalar check can go on: n when
// all is valid, else a character start at most six bytes before the bytes that showed the error.
template <typename A>
inline std::size_t vector_valid_upto(const std::uint8_t* s, std::size_t n) {
  using V = typename A::V;
  constexpr std::size_t w = A::width;
  const V limit = A::incomplete_limit();
  Carry<A> c;
  std::size_t i = 0;
  // Errors are gathered over four blocks before a branch; a failed group is re-checked from its start.
  for (; i + 4 * w <= n; i += 4 * w) {
    const V a = c.block(A::load(s + i), limit);
    const V b = c.block(A::load(s + i + w), limit);
    const V d = c.block(A::load(s + i + 2 * w), limit);
    const V e = c.block(A::load(s + i + 3 * w), limit);
    if (A::any(A::or_(A::or_(a, b), A::or_(d, e)))) return back_off(s, i);
  }
  for (; i + w <= n; i += w) {
    if (A::any(c.block(A::load(s + i), limit))) return back_off(s, i);
  }
  // The tail padded with zeros; a sequence cut off by the end meets a zero and shows as too short.
  alignas(32) std::uint8_t tail[w] = {};
  if (n > i) std::memcpy(tail, s + i, n - i);  // an empty text may have no data pointer
  if (A::any(block_errors<A>(A::load(tail), c.prev))) return back_off(s, i);
  return n;
}

}  // namespace
}  // namespace penwright::io::utf8
