// UTF-8 validation with an ASCII fast path, and the Encoding Standard's error splitting.
#include "utf8.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__SSSE3__)
#include "utf8_vector.hpp"
// Validates, decodes and reads UTF-8. valid_prefix finds how far the bytes are valid, with vector
// code where the build allows it and a scalar loop to settle the exact end. decode alternates it
// with bad_length, copying good runs and writing one U+FFFD per error, and next reads a single
// character by the same rules.
#define PENWRIGHT_UTF8_VECTORS 1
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
  // These limits exclude overlong forms after E0 and F0, surrogates after ED and values above
  // U+10FFFF after F4.
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
}

// Meaningful only for leads C2 to F4, which callers check first.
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
        // Loaded little-endian, the lowest set high bit marks the first non-ASCII byte: in byte 3
        // it is bit 31, and 31 / 8 = 3.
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

#if defined(PENWRIGHT_UTF8_VECTORS)
std::size_t valid_upto_ssse3(const std::uint8_t* s, std::size_t n) { return vector_valid_upto<Sse>(s, n); }
#endif

}  // namespace

std::size_t valid_prefix(const std::uint8_t* s, std::size_t n) {
#if defined(PENWRIGHT_UTF8_VECTORS)
  // The processor is asked once, on the first call.
  static const auto vector_check = __builtin_cpu_supports("avx2") ? valid_upto_avx2 : valid_upto_ssse3;
  const std::size_t known = vector_check(s, n);
  if (known == n) return n;
  // known must be a character boundary no later than the first error, since the scalar check
  // restarts there.
  return known + scalar_valid_prefix(s + known, n - known);
#else
  return scalar_valid_prefix(s, n);
#endif
}

// Needs n of at least 1 and an invalid sequence at s. Counts the lead and the bytes that could
// still continue it: E2 82 41 gives 2, leaving 41 to be read as a letter, while E0 80 gives 1.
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
  // Bytes before done are already handled. For 41 FF 42, i starts at 1; 41 and U+FFFD are written,
  // done becomes 2, i becomes 3, and the final append adds 42.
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

// pos must be below text.size(), since s[0] is read unchecked. The length is at least 1, so a
// caller adding it always advances.
Char next(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  const std::size_t n = text.size() - pos;
  const std::uint8_t c = s[0];
  if (c < 0x80) return {c, 1};
  const std::size_t len = valid_sequence(s, n);
  if (len == 0) return {kReplacement, static_cast<std::uint8_t>(bad_length(s, n))};
  // The mask drops the lead's length bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  return {cp, static_cast<std::uint8_t>(len)};
}

}  // namespace penwright::io::utf8
