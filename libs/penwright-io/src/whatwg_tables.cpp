// Reads the generated WHATWG indexes into lookup arrays on first use.
#include "whatwg_tables.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "utf8.hpp"
#include "whatwg_indexes.hpp"

namespace penwright::io::whatwg {
namespace {

// The code points as packed UTF-8, so that decoders write a character with one store.
std::vector<std::uint32_t> packed_utf8(const std::vector<char32_t>& code_points) {
  std::vector<std::uint32_t> out(code_points.size(), 0);
  for (std::size_t p = 0; p < code_points.size(); ++p) {
    // Pointers without a character keep 0, the value that marks "none" in the packed array as
    // well.
    if (code_points[p] == 0) continue;
    char buffer[4] = {};
    utf8::write(buffer, code_points[p]);
    // The buffer starts zeroed, so a short sequence leaves its upper bytes 0. U+00E9 gives C3 A9
    // 00 00, which a little-endian machine holds as 0x0000A9C3.
    std::memcpy(&out[p], buffer, 4);
  }
  return out;
}

std::vector<char32_t> read_index(std::string_view text, std::size_t pointers) {
  std::vector<char32_t> out;
  out.reserve(pointers);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = utf8::next(text, i);
    out.push_back(c.cp);
    i += c.length;
  }
  // A pointer is nothing but a position in this list, so a wrong count would mean shifted or
  // absent characters; the program stops on first use instead.
  if (out.size() != pointers) std::abort();
  return out;
}

// First pointer wins; `skip` leaves pointers out.
template <typename Skip>
std::vector<std::uint16_t> first_pointers(const std::vector<char32_t>& index, Skip skip) {
  // One slot per BMP code point. Pointers have to stay below 0xFFFF, because that value means
  // "none" here.
  std::vector<std::uint16_t> reverse(0x10000, kNoPointer);
  for (std::size_t p = 0; p < index.size(); ++p) {
    const char32_t cp = index[p];
    // The range test must come before the subscript below, since the reverse array ends at U+FFFF.
    if (cp == 0 || cp > 0xFFFF || skip(p)) continue;
    if (reverse[cp] == kNoPointer) reverse[cp] = static_cast<std::uint16_t>(p);
  }
  return reverse;
}

Index decoding_only(std::string_view text, std::size_t pointers) {
  Index index{read_index(text, pointers), {}, {}};
  index.utf8 = packed_utf8(index.code_points);
  return index;
}

Index with_reverse(std::string_view text, std::size_t pointers) {
  Index index = decoding_only(text, pointers);
  index.reverse = first_pointers(index.code_points, [](std::size_t) { return false; });
  return index;
}

// Big5 encodes from pointer (0xA1 - 0x81) * 157 on; six box and ideograph characters take their last pointer.
constexpr std::size_t kBig5EncodeStart = (0xA1 - 0x81) * 157;
// All six lie in the BMP, so big5() can use them directly as subscripts of the reverse array.
constexpr bool big5_takes_last(char32_t cp) {
  return cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
}

struct Big5Astral {
  std::unordered_map<char32_t, std::uint16_t> pointers;
};

const Big5Astral& big5_astral() {
  static const Big5Astral table = [] {
    Big5Astral t;
    const auto& index = big5().code_points;
    // Starts at pointer 32 * 157 = 5024, the same lower limit as the BMP reverse. emplace keeps an
    // existing entry, so the first pointer wins here too.
    for (std::size_t p = kBig5EncodeStart; p < index.size(); ++p) {
      if (index[p] > 0xFFFF) t.pointers.emplace(index[p], static_cast<std::uint16_t>(p));
    }
    return t;
  }();
  return table;
}

}  // namespace

const Index& jis0208() {
  static const Index index = with_reverse(jis0208_index, k_jis0208_pointers);
  return index;
}

const std::vector<std::uint16_t>& jis0208_shift_jis_reverse() {
  // Calls jis0208(), which builds that index first if needed. A code point found both inside and
  // outside the left-out range gets its first pointer outside it.
  static const std::vector<std::uint16_t> reverse =
      first_pointers(jis0208().code_points, [](std::size_t p) { return p >= 8272 && p <= 8835; });
  return reverse;
}

const Index& jis0212() {
  static const Index index = decoding_only(jis0212_index, k_jis0212_pointers);
  return index;
}

const Index& big5() {
  static const Index index = [] {
    Index i = decoding_only(big5_index, k_big5_pointers);
    i.reverse = first_pointers(i.code_points, [](std::size_t p) { return p < kBig5EncodeStart; });
    // Runs upwards and overwrites, so for the six characters the last pointer replaces the first
    // one stored above.
    for (std::size_t p = kBig5EncodeStart; p < i.code_points.size(); ++p) {
      if (big5_takes_last(i.code_points[p])) i.reverse[i.code_points[p]] = static_cast<std::uint16_t>(p);
    }
    return i;
  }();
  return index;
}

const Index& gb18030() {
  static const Index index = with_reverse(gb18030_index, k_gb18030_pointers);
  return index;
}

const Index& euc_kr() {
  static const Index index = with_reverse(euc_kr_index, k_euc_kr_pointers);
  return index;
}

const Index& iso_2022_jp_katakana() {
  static const Index index = decoding_only(iso_2022_jp_katakana_index, k_iso_2022_jp_katakana_pointers);
  return index;
}

const Index& iso_8859_7() {
  static const Index index = with_reverse(iso_8859_7_index, k_iso_8859_7_pointers);
  return index;
}

std::optional<std::uint16_t> big5_astral_pointer(char32_t cp) {
  const auto& pointers = big5_astral().pointers;
  if (auto it = pointers.find(cp); it != pointers.end()) return it->second;
  return std::nullopt;
}

std::optional<char32_t> gb18030_range_code_point(std::uint32_t pointer) {
  // The upper limit is the last Unicode code point: 0x10000 + 1237575 - 189000 = 0x10FFFF.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
  // This single exception must be answered before the range search, which would compute another
  // value.
  if (pointer == 7457) return 0xE7C7;
  if (pointer >= 189000) return 0x10000 + pointer - 189000;
  const auto* end = gb18030_ranges + k_gb18030_range_count;
  // Finds the first range that starts after the pointer, so the one before it holds the pointer.
  // The ranges must be sorted and the first must start at or below any pointer searched, or the
  // step back would leave the table.
  const auto* it = std::upper_bound(gb18030_ranges, end, pointer,
                                    [](std::uint32_t p, const Gb18030Range& r) { return p < r.pointer; });
  --it;
  return it->code_point + pointer - it->pointer;
}

std::uint32_t gb18030_range_pointer(char32_t cp) {
  if (cp == 0xE7C7) return 7457;
  // Linear above the BMP: U+1F600 gives 189000 + 0xF600 = 251976.
  if (cp >= 0x10000) return 189000 + cp - 0x10000;
  const auto* end = gb18030_ranges + k_gb18030_range_count;
  // The same search by code point, so the ranges must ascend in that column as well.
  const auto* it = std::upper_bound(gb18030_ranges, end, cp,
                                    [](char32_t c, const Gb18030Range& r) { return c < r.code_point; });
  --it;
  return it->pointer + cp - it->code_point;
}

}  // namespace penwright::io::whatwg
