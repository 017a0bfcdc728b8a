// Standard Base64, encoded and strictly decoded.
#include "base64.hpp"

#include <algorithm>
#include <cstdint>

namespace penwright::remote {

namespace {

// Turns bytes into Base64 digits and back, six bits at a time. The encoder looks digits up in this
// table and digit_value is its inverse, so the two must agree on the order.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes, bool pad) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The last group may hold one or two bytes; missing ones count as zero and n + 1 digits are
    // written. The single byte "M" gives "TQ" and, with padding, "TQ==".
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) {
      if (k <= n) out += alphabet[(group >> (18 - 6 * k)) & 0x3F];
      else if (pad) out += '=';
    }
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view digits = text.substr(0, text.size() - padding);
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : digits) {
    const int value = digit_value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    // At most six bits are left over from earlier digits, so one digit completes at most one byte.
    // For "TQ==", 19 and 16 make 1232 with 12 bits; shifting by 4 gives 77, "M", and leaves four
    // zero bits.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // A final group of one digit, or leftover bits that are not zero, encode nothing valid.
  if (digits.size() % 4 == 1 || (bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace penwright::remote
