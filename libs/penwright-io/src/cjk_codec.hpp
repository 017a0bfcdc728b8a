// The converters' codecs and the table look-ups they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The ISO 2022 shift and escape bytes.
constexpr std::uint8_t SO = 0x0E, SI = 0x0F, ESC = 0x1B;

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

// Decoding appends `replacement` and the offset at every bad position.
void decode(const CjkCodec& codec, std::span<const std::uint8_t> in, std::string_view replacement, Out& out,
            std::vector<std::size_t>& errors);

// One converter's encoder, with the shift state it keeps from one character to the next.
class Encoder {
public:
  virtual ~Encoder() = default;
  // Writes what comes before the first character (a header).
  virtual void start(Out&) {}
  // Encodes the character or characters at `pos` and gives how many text bytes they took; gives 0,
  // writing nothing and keeping the state, when the character at `pos` has no code. A match may
  // look at up to `most()` characters from `pos`.
  virtual std::size_t step(std::string_view text, std::size_t pos, Out& out) = 0;
  // Returns to the initial shift state at the end of the text.
  virtual void finish(Out&) {}
  std::size_t most() const { return most_; }

protected:
  std::size_t most_ = 1;
};

std::unique_ptr<Encoder> make_encoder(const CjkCodec& codec);

}  // namespace penwright::io::cjk
