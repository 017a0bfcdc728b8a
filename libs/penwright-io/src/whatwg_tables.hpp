// The WHATWG indexes in the forms the codecs use, each built on first use and shared by all threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace penwright::io::whatwg {

inline constexpr std::uint16_t kNoPointer = 0xFFFF;

// An index read into code points (0: none) and, where a codec encodes with it, its reverse for the
// Basic Multilingual Plane (kNoPointer: none).
struct Index {
  std::vector<char32_t> code_points;
  std::vector<std::uint32_t> utf8;  // each code point's UTF-8, first byte lowest; 0: none
  std::vector<std::uint16_t> reverse;
};

// Reverse maps take the first pointer of a code point unless said otherwise.
const Index& jis0208();            // reverse for EUC-JP and ISO-2022-JP
const std::vector<std::uint16_t>& jis0208_shift_jis_reverse();  // pointers 8272 to 8835 left out
const Index& jis0212();            // decoding only
const Index& big5();               // reverse: the index Big5 pointer rule
const Index& gb18030();
const Index& euc_kr();
const Index& iso_2022_jp_katakana();  // decoding only: halfwidth pointer to fullwidth code point
const Index& iso_8859_7();            // pointer = byte - 0x80

// The Big5 pointer of a code point above U+FFFF, when it has one.
std::optional<std::uint16_t> big5_astral_pointer(char32_t cp);

// The index gb18030 ranges, both ways; none outside the ranges.
std::optional<char32_t> gb18030_range_code_point(std::uint32_t pointer);
std::uint32_t gb18030_range_pointer(char32_t cp);  // cp is not in index gb18030 and not U+E5E5

}  // namespace penwright::io::whatwg
