// Unicode white space, hex digits and UTF-8 stepping for the hex view's parsers.
#include "hex/hex_text.hpp"

namespace penwright::hex {

// Classifies and cuts up text for the hex view's parsers, working on code points for white space
// and on single chars for hex digits. split_white_space steps through the text with utf8_char_at,
// so a multi-byte separator is skipped whole.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

Utf8Char utf8_char_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text becomes U+FFFD with length 1, so stepping still
  // moves forward and stays inside the text.
  if (pos + length > text.size()) return {0xFFFD, 1};
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  // Each following byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(pos + i) & 0x3F);
  return {c, length};
}

std::vector<std::string_view> split_white_space(std::string_view text, std::u32string_view also) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  // Runs once more at pos == size so that the last piece is stored; nothing is decoded there,
  // since no byte exists at that position.
  for (std::size_t pos = 0; pos <= text.size();) {
    const bool at_end = pos == text.size();
    const Utf8Char ch = at_end ? Utf8Char{} : utf8_char_at(text, pos);
    if (at_end || is_white_space(ch.c) || also.find(ch.c) != std::u32string_view::npos) {
      if (pos > piece_start) pieces.push_back(text.substr(piece_start, pos - piece_start));
      if (at_end) break;
      piece_start = pos + ch.length;
    }
    pos += ch.length;
  }
  return pieces;
}

std::optional<unsigned> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<ByteBuffer> parse_hex_digits(std::string_view digits) {
  // An empty text passes and gives an empty buffer, not none.
  if (digits.size() % 2 != 0) return std::nullopt;
  ByteBuffer bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto high = hex_digit_value(digits[i]);
    const auto low = hex_digit_value(digits[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

}  // namespace penwright::hex
