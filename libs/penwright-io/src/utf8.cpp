// UTF-8 validation with an ASCII fast path, and the Encoding Standard's error splitting.
#include "utf8.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "text_buffer.hpp"

namespace penwright::io::utf8 {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr bool continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte after lead c (0xC2 to 0xF4).
constexpr void second_range(std::uint8_t c, std::uint8_t& lo, std::uint8_t& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
}

constexpr std::size_t sequence_length(std::uint8_t c) { return c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The length of the valid multi-byte sequence at s, or 0.
inline std::size_t valid_sequence(const std::uint8_t* s, std::size_t n) {
  const std::uint8_t c = s[0];
  if (c < 0xC2 || c > 0xF4) return 0;
  const std::size_t need = sequence_length(c);
  if (n < need) return 0;
  std::uint8_t lo, hi;
  second_range(c, lo, hi);
  if (s[1] < lo || s[1] > hi) return 0;
  for (std::size_t k = 2; k < need; ++k) {
    if (!continuation(s[k])) return 0;
  }
  return need;
}

// The sequence-by-sequence check, with an ASCII fast path.
std::size_t scalar_valid_prefix(const std::uint8_t* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    while (i + 16 <= n) {
      std::uint64_t a, b;
      std::memcpy(&a, s + i, 8);
      std::memcpy(&b, s + i + 8, 8);
      if (((a | b) & kHighBits) == 0) {
        i += 16;
        continue;
      }
      // Step over the ASCII bytes before the first high one; elsewhere the scalar loop does it.
      if constexpr (std::endian::native == std::endian::little) {
        if ((a & kHighBits) != 0) {
          i += static_cast<std::size_t>(std::countr_zero(a & kHighBits)) / 8;
        } else {
          i += 8 + static_cast<std::size_t>(std::countr_zero(b & kHighBits)) / 8;
        }
      }
      break;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = valid_sequence(s + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return i;
}

#if defined(__x86_64__)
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

__attribute__((target("ssse3"))) inline __m128i block_errors(__m128i in, __m128i prev_in) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(in, prev_in, 15);
  const __m128i byte_1_high = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
                    kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                    kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
      _mm_and_si128(_mm_srli_epi16(prev1, 4), nibble));
  const __m128i byte_1_low = _mm_shuffle_epi8(
      _mm_setr_epi8(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                    kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
                    kCarry | kTooLarge | kTooLarge1000),
      _mm_and_si128(prev1, nibble));
  const __m128i byte_2_high = _mm_shuffle_epi8(
      _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
                    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                    kTooShort),
      _mm_and_si128(_mm_srli_epi16(in, 4), nibble));
  const __m128i special = _mm_and_si128(_mm_and_si128(byte_1_high, byte_1_low), byte_2_high);
  const __m128i prev2 = _mm_alignr_epi8(in, prev_in, 14);
  const __m128i prev3 = _mm_alignr_epi8(in, prev_in, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(kTwoConts));
  return _mm_xor_si128(must_continue, special);
}

// A position up to which s[0, n) is known valid and from which the scalar check can go on: n when
// all is valid, else a character start at most six bytes before the bytes that showed the error.
__attribute__((target("ssse3"))) std::size_t vector_valid_upto(const std::uint8_t* s, std::size_t n) {
  // Bytes that, at the end of a block, start a sequence the block does not finish.
  const __m128i incomplete_limit =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                    static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  auto back_off = [s](std::size_t block) {
    std::size_t p = block < 3 ? 0 : block - 3;
    while (p > 0 && continuation(s[p])) --p;
    return p;
  };
  __m128i prev = _mm_setzero_si128();
  __m128i prev_incomplete = _mm_setzero_si128();
  auto failed = [](__m128i errors) { return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) != 0xFFFF; };
  std::size_t i = 0;
  // Errors are gathered over 64 bytes before a branch; a failed group is re-checked from its start.
  for (; i + 64 <= n; i += 64) {
    __m128i errors = _mm_setzero_si128();
    for (std::size_t k = 0; k < 64; k += 16) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k));
      errors = _mm_or_si128(errors, _mm_movemask_epi8(in) == 0 ? prev_incomplete : block_errors(in, prev));
      prev_incomplete = _mm_subs_epu8(in, incomplete_limit);
      prev = in;
    }
    if (failed(errors)) return back_off(i);
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (failed(_mm_movemask_epi8(in) == 0 ? prev_incomplete : block_errors(in, prev))) return back_off(i);
    prev_incomplete = _mm_subs_epu8(in, incomplete_limit);
    prev = in;
  }
  // The tail padded with zeros; a sequence cut off by the end meets a zero and shows as too short.
  alignas(16) std::uint8_t tail[16] = {};
  if (n > i) std::memcpy(tail, s + i, n - i);  // an empty text may have no data pointer
  if (failed(block_errors(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)), prev))) return back_off(i);
  return n;
}
#endif

}  // namespace

std::size_t valid_prefix(const std::uint8_t* s, std::size_t n) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    const std::size_t known = vector_valid_upto(s, n);
    if (known == n) return n;
    return known + scalar_valid_prefix(s + known, n - known);
  }
#endif
  return scalar_valid_prefix(s, n);
}

std::size_t bad_length(const std::uint8_t* s, std::size_t n) {
  const std::uint8_t c = s[0];
  if (c < 0xC2 || c > 0xF4) return 1;
  const std::size_t need = sequence_length(c);
  std::uint8_t lo, hi;
  second_range(c, lo, hi);
  std::size_t k = 1;
  if (k < n && s[1] >= lo && s[1] <= hi) {
    ++k;
    while (k < need && k < n && continuation(s[k])) ++k;
  }
  return k;
}

void decode(const std::uint8_t* s, std::size_t n, std::string& out, std::optional<std::size_t>& first_bad) {
  std::size_t i = valid_prefix(s, n);
  reserve_text(out, out.size() + n + (i == n ? 0 : 16));
  if (i == n) {
    out.append(reinterpret_cast<const char*>(s), n);
    return;
  }
  std::size_t done = 0;
  while (i < n) {
    out.append(reinterpret_cast<const char*>(s + done), i - done);
    if (!first_bad) first_bad = i;
    out.append("\xEF\xBF\xBD");
    i += bad_length(s + i, n - i);
    done = i;
    i += valid_prefix(s + i, n - i);
  }
  out.append(reinterpret_cast<const char*>(s + done), n - done);
}

Char next(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  const std::size_t n = text.size() - pos;
  const std::uint8_t c = s[0];
  if (c < 0x80) return {c, 1};
  const std::size_t len = valid_sequence(s, n);
  if (len == 0) return {kReplacement, static_cast<std::uint8_t>(bad_length(s, n))};
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  return {cp, static_cast<std::uint8_t>(len)};
}

}  // namespace penwright::io::utf8
