// The six key orders. Folding, the Dictionary reduction and the hash run per comparison, so each
// has an ASCII path that allocates nothing.
#include "ascii.hpp"
#include "key_compare.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "penwright-text/unicode.hpp"

namespace penwright::text {

namespace {

// Compares two key texts under the order that a SortKey names. KeyComparer::compare gets an
// ascending result from compare_ascending, which picks the byte, folded, dictionary, number,
// month, version or hash comparison, and then reverses it for descending keys. The ASCII loops
// give up at the first other byte and start over on lowercased or reduced copies, so both routes
// have to produce the same order. The month table and the seed are set in the constructor and only
// read afterwards.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The unsigned parameters put bytes from 0x80 up after ASCII even where plain char is signed.
std::weak_ordering order_of(unsigned char a, unsigned char b) { return a <=> b; }

// next_kept spells out the ASCII part of this set again, so a change to one has to be made in the
// other.
bool kept_in_dictionary(char32_t c) { return c == ' ' || c == '\t' || is_alphabetic(c) || is_numeric(c); }

std::string dictionary_reduction(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    if (kept_in_dictionary(next_char(text, pos))) out.append(text.substr(at, pos - at));
  }
  return out;
}

// Both marks are negative, so they cannot be mistaken for a byte that next_kept returns.
constexpr int end_of_text = -1, not_ascii = -2;

// The next kept byte of an ASCII text from `pos`, folded when asked.
int next_kept(std::string_view s, std::size_t& pos, bool fold) {
  while (pos < s.size()) {
    const char c = s[pos];
    if (!is_ascii(c)) return not_ascii;
    ++pos;
    if (c == ' ' || c == '\t' || is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      return static_cast<unsigned char>(fold ? ascii_lower(c) : c);
  }
  return end_of_text;
}

// Walks both texts in step, skipping dropped characters: "a-b" and "ab" both yield a, b and then
// the end, so they are equivalent.
std::weak_ordering compare_dictionary(std::string_view a, std::string_view b, bool fold) {
  std::size_t i = 0, j = 0;
  for (;;) {
    const int x = next_kept(a, i, fold), y = next_kept(b, j, fold);
    // This test comes before the end test because a remaining non-ASCII character may itself be
    // dropped by the reduction, so an ended side does not settle the order yet.
    if (x == not_ascii || y == not_ascii) break;
    // An ended side counts as 0 and the other as 1, so "ab" sorts before "abc".
    if (x == end_of_text || y == end_of_text) return (x == end_of_text ? 0 : 1) <=> (y == end_of_text ? 0 : 1);
    if (x != y) return x <=> y;
  }
  if (fold) return compare_bytes(dictionary_reduction(lowercase(a)), dictionary_reduction(lowercase(b)));
  return compare_bytes(dictionary_reduction(a), dictionary_reduction(b));
}

// memcpy allows any alignment, and the swap on big-endian machines keeps hashes equal across
// platforms.
std::uint64_t read_le(const unsigned char* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

// Gathers bytes into words of eight, mixing each word with one round and closing with three.
// finish() changes the state, so one object yields one hash.
class SipHash13 {
 public:
  void add(unsigned char byte) {
    buffer_[filled_++] = byte;
    ++length_;
    if (filled_ == 8) {
      compress(read_le(buffer_.data()));
      filled_ = 0;
    }
  }
  std::uint64_t finish() {
    // The top byte holds the low eight bits of the length, which leaves room for the seven bytes
    // at most that add() can leave in the buffer. A three-byte text makes 8 + 3 + 1 = 12 bytes, so
    // four are left over and the top byte is 12.
    std::uint64_t b = length_ << 56;
    for (std::size_t i = 0; i < filled_; ++i) b |= static_cast<std::uint64_t>(buffer_[i]) << (8 * i);
    compress(b);
    v2_ ^= 0xff;
    round();
    round();
    round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void round() {
    v0_ += v1_; v1_ = std::rotl(v1_, 13); v1_ ^= v0_; v0_ = std::rotl(v0_, 32);
    v2_ += v3_; v3_ = std::rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = std::rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = std::rotl(v1_, 17); v1_ ^= v2_; v2_ = std::rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }
  std::uint64_t v0_ = 0x736f6d6570736575ULL, v1_ = 0x646f72616e646f6dULL, v2_ = 0x6c7967656e657261ULL,
                v3_ = 0x7465646279746573ULL;
  std::array<unsigned char, 8> buffer_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

std::uint64_t hash_bytes(std::uint64_t seed, std::string_view text, bool fold_ascii) {
  SipHash13 h;
  for (int i = 0; i < 8; ++i) h.add(static_cast<unsigned char>(seed >> (8 * i)));
  // Folding here touches A to Z only, so KeyComparer::hash asks for it just when the whole key is
  // ASCII.
  for (const char c : text) h.add(static_cast<unsigned char>(fold_ascii ? ascii_lower(c) : c));
  h.add(0xFF);
  return h.finish();
}

// The leading run of alphabetic characters and periods, trailing periods removed.
std::string_view month_word(std::string_view lowered) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < lowered.size();) {
    const char32_t c = next_char(lowered, pos);
    if (c != '.' && !is_alphabetic(c)) break;
    // next_char has already moved pos past c, so end follows only after c is accepted and the
    // character that stops the run stays out.
    end = pos;
  }
  std::string_view word = lowered.substr(0, end);
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  // The word is a view into the argument, so the caller has to keep the lowered string alive while
  // using it.
  return word;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += char_length(static_cast<unsigned char>(s[pos]))) ++n;
  return n;
}

std::size_t leading_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

}  // namespace

std::weak_ordering compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes.
  if (n > 0) {
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return a.size() <=> b.size();
}

namespace {

// A–Z folded to a–z in eight ASCII bytes at once; sums of seven-bit values cannot carry across bytes.
std::uint64_t fold_ascii_eight(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // Needs every byte below 0x80. Adding 0x3F sets the high bit from 'A' (0x41) up, and adding 0x25
  // sets it from 0x5B up, just past 'Z'. Where only the first is set, 0x80 >> 2 gives the 0x20
  // that turns 0x41 into 0x61.
  const std::uint64_t at_least_a = word + ones * (0x80 - 'A');
  const std::uint64_t above_z = word + ones * (0x80 - 'Z' - 1);
  return word | ((at_least_a & ~above_z & highs) >> 2);
}

}  // namespace

std::weak_ordering compare_folded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight bytes at a time while both sides are ASCII; a block with another byte goes byte by byte.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + i, 8);
      // Leaving i at the start of this block lets the byte loop below find any difference that
      // comes before the non-ASCII byte.
      if ((x | y) & highs) break;
      const std::uint64_t fx = fold_ascii_eight(x), fy = fold_ascii_eight(y);
      if (fx == fy) continue;
      // In a little-endian load the first text byte is lowest, so the lowest differing bit lies in
      // the first differing byte. Bit 19 rounds down to shift 16, the third byte.
      const int shift = std::countr_zero(fx ^ fy) & ~7;
      return order_of(static_cast<unsigned char>(fx >> shift), static_cast<unsigned char>(fy >> shift));
    }
  }
  for (; i < n; ++i) {
    if (!is_ascii(a[i]) || !is_ascii(b[i])) return compare_bytes(lowercase(a), lowercase(b));
    const char x = ascii_lower(a[i]), y = ascii_lower(b[i]);
    if (x != y) return order_of(static_cast<unsigned char>(x), static_cast<unsigned char>(y));
  }
  // A longer rest lowercases to a non-empty text, so the shorter key stays smaller.
  return a.size() <=> b.size();
}

std::uint64_t sort_hash(std::uint64_t seed, std::string_view text) { return hash_bytes(seed, text, false); }

// Reads blanks, a sign, digits with commas among them, and a fraction, then ignores the rest:
// "-1,234.5kg" gives -1234.5. A key without digits gives 0.
double number_value(std::string_view key) {
  std::size_t i = leading_blanks(key);
  bool negative = false;
  if (i < key.size() && (key[i] == '+' || key[i] == '-')) negative = key[i++] == '-';
  std::array<char, 64> small;
  std::string large;
  std::size_t used = 0;
  const auto put = [&](char c) {
    // The first 64 characters stay on the stack. The 65th copies them into large, which from then
    // on holds the whole number, while used counts the characters in either case.
    if (used < small.size()) small[used] = c;
    else {
      if (large.empty()) large.assign(small.data(), small.size());
      large += c;
    }
    ++used;
  };
  bool digit_seen = false;
  for (; i < key.size(); ++i) {
    if (is_digit(key[i])) {
      digit_seen = true;
      put(key[i]);
    } else if (!(key[i] == ',' && digit_seen)) {
      break;
    }
  }
  if (i < key.size() && key[i] == '.') {
    put('.');
    for (++i; i < key.size() && is_digit(key[i]); ++i) put(key[i]);
  }
  const char* begin = large.empty() ? small.data() : large.data();
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, begin + used, value, std::chars_format::fixed);
  if (ec != std::errc{} || ptr != begin + used) return 0;
  return negative ? -value : value;
}

// Splits both texts into runs of digits and of other bytes and compares them pair by pair. "1.9"
// sorts before "1.10" because 9 has fewer digits than 10, and "1.01" equals "1.1" once leading
// zeros are gone.
std::weak_ordering compare_versions(std::string_view x, std::string_view y) {
  while (!x.empty()) {
    if (y.empty()) return std::weak_ordering::greater;
    const bool xd = is_digit(x[0]), yd = is_digit(y[0]);
    if (xd != yd) return xd ? std::weak_ordering::less : std::weak_ordering::greater;
    std::size_t nx = 0, ny = 0;
    while (nx < x.size() && is_digit(x[nx]) == xd) ++nx;
    while (ny < y.size() && is_digit(y[ny]) == yd) ++ny;
    std::string_view rx = x.substr(0, nx), ry = y.substr(0, ny);
    x.remove_prefix(nx);
    y.remove_prefix(ny);
    if (!xd) {
      if (const auto c = compare_bytes(rx, ry); c != 0) return c;
      continue;
    }
    while (!rx.empty() && rx[0] == '0') rx.remove_prefix(1);
    while (!ry.empty() && ry[0] == '0') ry.remove_prefix(1);
    // Without leading zeros the longer run is the larger number, so no conversion is needed and no
    // length can overflow.
    if (rx.size() != ry.size()) return rx.size() <=> ry.size();
    if (const auto c = compare_bytes(rx, ry); c != 0) return c;
  }
  return y.empty() ? std::weak_ordering::equivalent : std::weak_ordering::less;
}

KeyComparer::KeyComparer(const SortOptions& options, std::uint64_t seed) : seed_(seed) {
  for (const auto& list : options.month_names) {
    // Counting restarts for each list, so names at the same place in different lists share a
    // number. It begins at 1, which leaves 0 for keys that match no month.
    unsigned number = 0;
    for (const auto& name : list) {
      MonthName month{lowercase(name), {}, ++number};
      std::size_t end = 0;
      // Counts characters, not bytes, and stops early for a name shorter than three characters.
      for (int k = 0; k < 3 && end < month.full.size(); ++k) end += char_length(static_cast<unsigned char>(month.full[end]));
      month.three = month.full.substr(0, end);
      months_.push_back(std::move(month));
    }
  }
}

unsigned KeyComparer::month_number(std::string_view key) const {
  const std::string lowered = lowercase(key.substr(leading_blanks(key)));
  const std::string_view word = month_word(lowered);
  // The prefix match needs three characters, so "sept" finds "september" while "s" does not match
  // by prefix. The first entry that matches wins.
  const bool long_enough = char_count(word) >= 3;
  for (const MonthName& month : months_) {
    if (word == month.full || (long_enough && month.full.starts_with(word)) || word == month.three) return month.number;
  }
  return 0;
}

std::uint64_t KeyComparer::hash(std::string_view key, bool fold) const {
  if (!fold) return hash_bytes(seed_, key, false);
  for (const char c : key)
    if (!is_ascii(c)) return hash_bytes(seed_, lowercase(key), false);
  return hash_bytes(seed_, key, true);
}

std::weak_ordering KeyComparer::compare_ascending(std::string_view a, std::string_view b, const SortKey& key) const {
  switch (key.order) {
    case SortOrder::Lexicographic:
      return key.ignore_case ? compare_folded(a, b) : compare_bytes(a, b);
    case SortOrder::Dictionary:
      return compare_dictionary(a, b, key.ignore_case);
    case SortOrder::Numeric: {
      const double x = number_value(a), y = number_value(b);
      // Testing with < both ways makes -0 and 0 equivalent.
      return x < y ? std::weak_ordering::less : y < x ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    case SortOrder::Month:
      return month_number(a) <=> month_number(b);
    case SortOrder::Version:
      return key.ignore_case ? compare_versions(lowercase(a), lowercase(b)) : compare_versions(a, b);
    case SortOrder::Random: {
      const std::uint64_t x = hash(a, key.ignore_case), y = hash(b, key.ignore_case);
      if (x != y) return x <=> y;
      // Different keys can share a hash, so the texts decide the tie and only equal keys come out
      // equivalent.
      return key.ignore_case ? compare_folded(a, b) : compare_bytes(a, b);
    }
  }
  return std::weak_ordering::equivalent;
}

std::weak_ordering KeyComparer::compare(std::string_view a, std::string_view b, const SortKey& key) const {
  const std::weak_ordering c = compare_ascending(a, b, key);
  return key.descending ? 0 <=> c : c;
}

std::weak_ordering compare_sort_keys(std::string_view a, std::string_view b, const SortKey& key,
                                     const SortOptions& options, std::uint64_t seed) {
  // Builds the month table on every call, so a caller with many comparisons is better served by
  // keeping one KeyComparer.
  return KeyComparer(options, seed).compare(a, b, key);
}

}  // namespace penwright::text
