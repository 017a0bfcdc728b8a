// The UTF-16 and UTF-32 codecs.
#include "unicode.hpp"

#include "text_buffer.hpp"
#include "utf8.hpp"

namespace penwright::io::unicode {
namespace {

// Converts between UTF-8 and the UTF-16 and UTF-32 byte forms in either byte order. UTF-16 input
// goes through a decoder that can be fed in chunks and holds a half-read unit or pair between
// calls, while UTF-32 input is decoded whole. Bad UTF-32 units become U+FFFD here, but the UTF-16
// decoder only returns Malformed and writes no replacement.
constexpr bool is_lead(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_trail(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

class Utf16Decoder final : public Decoder {
public:
  explicit Utf16Decoder(bool big_endian) : big_endian_(big_endian) {}

  std::optional<std::size_t> max_utf8_length(std::size_t input_length) const override {
    // Two bytes give at most three; what an earlier call left pending adds at most one more unit.
    return (input_length + 1) / 2 * 3 + 6;
  }

  DecodeStep decode(std::span<const std::uint8_t> input, std::span<char> output, bool last) override {
    using S = DecodeStep::Status;
    std::size_t r = 0;
    std::size_t w = 0;
    for (;;) {
      if (!pending_ && r == input.size()) {
        // What is still held at the end is one error, 1 byte for an odd byte, 2 for a lead, 3 for
        // both. Clearing it keeps the next call from reporting it again.
        if (last && (lead_byte_ || lead_surrogate_)) {
          auto len = static_cast<std::uint8_t>((lead_byte_ ? 1 : 0) + (lead_surrogate_ ? 2 : 0));
          lead_byte_.reset();
          lead_surrogate_ = 0;
          return {S::Malformed, r, w, len, 0};
        }
        return {S::InputEmpty, r, w};
      }
      // Room for the longest UTF-8 form is required before a byte is taken, so no consumed unit
      // lacks space.
      if (output.size() - w < 4) return {S::OutputFull, r, w};
      char32_t u;
      if (pending_) {
        u = *pending_;
        pending_.reset();
      } else {
        if (!lead_byte_) {
          lead_byte_ = input[r++];
          continue;
        }
        const std::uint8_t b = input[r++];
        u = big_endian_ ? (char32_t{*lead_byte_} << 8) | b : (char32_t{b} << 8) | *lead_byte_;
        lead_byte_.reset();
      }
      if (lead_surrogate_) {
        if (is_trail(u)) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          const char32_t cp = 0x10000 + ((lead_surrogate_ - 0xD800) << 10) + (u - 0xDC00);
          lead_surrogate_ = 0;
          w += utf8::write(output.data() + w, cp);
          continue;
        }
        // The lead alone is the error; the unit after it is decoded afresh.
        lead_surrogate_ = 0;
        // This unit's two bytes are already counted in r, so it must be kept for the next call or
        // it would be lost.
        pending_ = u;
        return {S::Malformed, r, w, 2, 2};
      }
      if (is_lead(u)) {
        lead_surrogate_ = u;
        continue;
      }
      if (is_trail(u)) return {S::Malformed, r, w, 2, 0};
      w += utf8::write(output.data() + w, u);
    }
  }

private:
  bool big_endian_;
  std::optional<std::uint8_t> lead_byte_;
  // Zero means no lead is held.
  char32_t lead_surrogate_ = 0;
  // Tested before the input, so it is decoded even when the next call brings no bytes.
  std::optional<char32_t> pending_;
};

// Writes the low byte first unless big_endian: 0x20AC as two big-endian bytes uses shifts 8 and 0,
// giving 20 AC.
void put_unit(std::vector<std::uint8_t>& out, std::uint32_t unit, int bytes, bool big_endian) {
  for (int k = 0; k < bytes; ++k) {
    const int shift = big_endian ? 8 * (bytes - 1 - k) : 8 * k;
    out.push_back(static_cast<std::uint8_t>(unit >> shift));
  }
}

}  // namespace

std::unique_ptr<Decoder> make_utf16_decoder(bool big_endian) { return std::make_unique<Utf16Decoder>(big_endian); }

void decode_utf32(const std::uint8_t* s, std::size_t n, bool big_endian, std::string& out,
                  std::optional<std::size_t>& first_bad) {
  // Each 4-byte unit needs at most four UTF-8 bytes, so only the U+FFFD for a cut tail can exceed
  // this.
  reserve_text(out, out.size() + n);
  const std::size_t whole = n / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const std::uint32_t u = big_endian
                                ? (std::uint32_t{s[i]} << 24) | (std::uint32_t{s[i + 1]} << 16) |
                                      (std::uint32_t{s[i + 2]} << 8) | s[i + 3]
                                : (std::uint32_t{s[i + 3]} << 24) | (std::uint32_t{s[i + 2]} << 16) |
                                      (std::uint32_t{s[i + 1]} << 8) | s[i];
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
      if (!first_bad) first_bad = i;
      utf8::append(out, utf8::kReplacement);
    } else {
      utf8::append(out, u);
    }
  }
  if (whole != n) {
    if (!first_bad) first_bad = whole;
    utf8::append(out, utf8::kReplacement);
  }
}

void encode_utf16(std::string_view text, bool big_endian, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = utf8::next(text, i);
    i += c.length;
    if (c.cp >= 0x10000) {
      // For 0x1F600, v is 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
      // DE00.
      const char32_t v = c.cp - 0x10000;
      put_unit(out, 0xD800 + (v >> 10), 2, big_endian);
      put_unit(out, 0xDC00 + (v & 0x3FF), 2, big_endian);
    } else {
      put_unit(out, c.cp, 2, big_endian);
    }
  }
}

void encode_utf32(std::string_view text, bool big_endian, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = utf8::next(text, i);
    i += c.length;
    put_unit(out, c.cp, 4, big_endian);
  }
}

}  // namespace penwright::io::unicode
