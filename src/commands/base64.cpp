// Base64 encoding with line wrapping, and lenient decoding.
#include "commands/base64.hpp"

#include "editor/char_class.hpp"

namespace penwright::commands {
namespace {

// Encoding first builds the whole result as one unbroken string and then cuts it into lines.
// Decoding runs the other way: each character becomes a six-bit value through sextet, goes into a
// small bit buffer, and a byte leaves the buffer whenever eight bits are held. The two directions
// share no state.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t line_length = 76;

// Gives -1 for "=" and white space as well, so the decoder has to test for both before it calls
// this.
int sextet(char32_t c) {
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A');
  if (c >= U'a' && c <= U'z') return static_cast<int>(c - U'a') + 26;
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0') + 52;
  if (c == U'+' || c == U'-') return 62;
  if (c == U'/' || c == U'_') return 63;
  return -1;
}

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string flat;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  flat.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    // Takes the top six bits first: the bytes 4D 61 6E split into 19, 22, 5, 46 and give "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) flat.push_back(alphabet[(v >> shift) & 0x3F]);
  }
  // One byte left over gives two characters and "==", two bytes give three and "=".
  if (std::size_t left = bytes.size() - i; left > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (left == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    flat.push_back(alphabet[(v >> 18) & 0x3F]);
    flat.push_back(alphabet[(v >> 12) & 0x3F]);
    flat.push_back(left == 2 ? alphabet[(v >> 6) & 0x3F] : '=');
    flat.push_back('=');
  }
  std::string out;
  out.reserve(flat.size() + flat.size() / line_length);
  for (std::size_t at = 0; at < flat.size(); at += line_length) {
    // Written before each line but the first, so the last line ends without one.
    if (at > 0) out.push_back('\n');
    out.append(flat, at, line_length);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_base64_text(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int held = 0;
  for (char32_t c : editor::to_u32(text)) {
    if (c == U'=') break;
    if (editor::is_white_space(c)) continue;
    int v = sextet(c);
    if (v < 0) return std::nullopt;
    // At most 6 bits wait here before 6 more arrive, so 16 bits hold all that is needed and used
    // bits fall off the top.
    bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0xFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      // For "TQ" the values 19 and 16 make 0x4D0 with 12 bits held; shifting by the remaining 4
      // gives 0x4D.
      out.push_back(static_cast<std::uint8_t>((bits >> held) & 0xFF));
    }
  }
  return out;
}

}  // namespace penwright::commands
