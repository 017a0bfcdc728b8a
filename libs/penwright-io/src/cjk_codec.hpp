// The converters' codecs and the table look-ups they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "penwright-io/cjk_tables.hpp"

namespace penwright::io::cjk {

struct CjkCodec {
  enum class Kind : std::uint8_t { EucCn, EucKr, EucTw, IbmDbcs, Iso2022Kr, Iso2022Cn, Iso2022Jp2, Iso2022Jp3 };
  Kind kind;
  const ConversionTable& (*ibm_table)() = nullptr;  // IbmDbcs: the code page's table
  bool extended = false;                            // Iso2022Cn: the -EXT form
};

// Exact, case-sensitive converter names; loads no table.
std::optional<CjkCodec> codec_for_name(std::string_view name);

using Out = std::vector<std::uint8_t>;

// Decodes the two bytes at `pos` (each ANDed with `mask`, both then 0x21 to 0x7E) through the
// table's forward map and appends the text; writes nothing and says false otherwise.
bool lookup_pair(const ConversionTable& table, std::span<const std::uint8_t> in, std::size_t pos,
                 std::uint8_t mask, Out& out);

struct TaggedTable {
  std::uint8_t tag;
  const ConversionTable* table;
};

struct Match {
  std::uint16_t code;
  std::size_t length;  // text bytes matched
  std::uint8_t tag;
};

// The longest run of characters at `pos` that a reverse map knows: longest first, and for each
// length the tables in list order.
std::optional<Match> longest_match(std::string_view text, std::size_t pos, const ConversionTable& table);
std::optional<Match> longest_match_any(std::string_view text, std::size_t pos, std::span<const TaggedTable> tables);

// Decoding appends `replacement` and the offset at every bad position; encoding reports the
// offsets of the characters it cannot encode.
void decode(const CjkCodec& codec, std::span<const std::uint8_t> in, std::string_view replacement, Out& out,
            std::vector<std::size_t>& errors);
void encode(const CjkCodec& codec, std::string_view text, Out& out, std::vector<std::size_t>& errors);

}  // namespace penwright::io::cjk
