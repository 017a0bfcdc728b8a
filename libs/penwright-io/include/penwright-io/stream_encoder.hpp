// Encoding a text handed over piece by piece, so that a save never holds the whole encoded file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "penwright-io/cjk.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/registry.hpp"

namespace penwright::io {

// Gives the bytes encode_text gives for the whole text. The encoders of the Standard and Cjk rows
// keep their shift state from one piece to the next.
class StreamEncoder {
public:
  // Refuses a row that cannot be used now. `with_bom` is honoured for the Unicode kinds only; with
  // `replace` each unencodable character gets the substitute.
  static std::expected<StreamEncoder, EncodingUnavailable> open(const EncodingDef& row, bool with_bom, bool replace);

  // Encodes the next piece, which ends on a char boundary, appending to `out`; the offsets of the
  // characters without a code, counted from the start of the whole text, go to `unencodable`. The
  // call with `last` closes any shift state (its piece may be empty).
  std::expected<void, EncodingUnavailable> encode(std::string_view piece, bool last, std::vector<std::uint8_t>& out,
                                                  std::vector<std::size_t>& unencodable);

private:
  StreamEncoder(const EncodingDef& row, bool with_bom, bool replace);

  const EncodingDef* row_;
  bool bom_pending_;
  bool replace_;
  std::unique_ptr<Encoder> standard_;
  std::optional<CjkEncoder> cjk_;
  std::size_t offset_ = 0;
};

}  // namespace penwright::io
