// The converters of the East Asian and EBCDIC double-byte encodings, reached by converter name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::io {
namespace cjk {
class Encoder;
}

// The result of a conversion that could be opened.
struct ConvertOutput {
  std::vector<std::uint8_t> bytes;        // UTF-8 when decoding, target bytes when encoding
  std::vector<std::size_t> error_offsets;  // input offsets that could not be converted, in order
};

// Whether a converter name is known (exact, case-sensitive). Loads no table.
bool cjk_supports(std::string_view name);

// Converts `input` between "UTF-8" and a converter name (one of `from` and `to` is "UTF-8");
// none when the conversion cannot be opened. `replacement` is written at each bad position when
// decoding.
std::optional<ConvertOutput> cjk_convert(std::string_view from, std::string_view to,
                                         std::span<const std::uint8_t> input, std::string_view replacement);

// Encodes UTF-8 text into a converter's bytes, handed over in pieces of any size. The shift state
// lasts from one piece to the next, and the characters at the end of a piece that could still
// belong to a longer code (or are incomplete) wait for the next one, so that the pieces give the
// bytes the whole text gives. Not for use from two threads at once.
class CjkEncoder {
public:
  // None when the converter name is unknown. With `replace`, each character without a code is
  // written as "?" (and still reported).
  static std::optional<CjkEncoder> open(std::string_view converter, bool replace);
  CjkEncoder(CjkEncoder&&) noexcept;
  CjkEncoder& operator=(CjkEncoder&&) noexcept;
  ~CjkEncoder();

  // Appends the bytes of the next piece to `out`, and to `unencodable` the offsets (from the start of
  // the whole text) of the characters without a code. The call with `last` writes what is held
  // back and returns to the initial shift state; the encoder is done after it.
  void encode(std::string_view piece, bool last, std::vector<std::uint8_t>& out,
              std::vector<std::size_t>& unencodable);

private:
  CjkEncoder(std::unique_ptr<cjk::Encoder> encoder, bool replace);

  std::unique_ptr<cjk::Encoder> encoder_;
  bool replace_;
  bool started_ = false;
  std::string held_;           // the end of the last piece, not encoded yet
  std::size_t held_from_ = 0;  // the offset of held_ in the whole text
};

}  // namespace penwright::io
