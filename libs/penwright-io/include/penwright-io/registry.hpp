// The fixed table of 163 text encodings: lookup by name and whether a row can be used now.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penwright::io {

// How a row is converted. The order is part of the contract: the first five are the Unicode kinds.
enum class EncodingKind : std::uint8_t {
  Utf8,
  Utf16Le,
  Utf16Be,
  Utf32Le,
  Utf32Be,
  SingleByte,   // a 256-entry table of its own
  Standard,     // one of the multi-byte codecs below
  Cjk,          // a converter of the cjk module, by name
  Unavailable,  // never usable; carries the reason
};

// The multi-byte codecs behind the Standard rows.
enum class StandardCodec : std::uint8_t { Gb18030, ShiftJis, EucJp, Big5, Gbk, EucKr, Iso2022Jp };

// Entry b is the code point of byte b; 0xFFFF marks a byte without a character.
using SingleByteTable = std::array<std::uint16_t, 256>;

// One row of the registry; rows are immutable and live for the whole run.
struct EncodingDef {
  EncodingKind kind;
  std::string_view name;         // stored in documents and settings; unique ignoring ASCII case
  std::string_view description;  // shown beside the name
  std::string_view group;        // rows of one group are consecutive
  const SingleByteTable* table = nullptr;  // SingleByte only; its address identifies the table
  StandardCodec codec{};                   // Standard only
  std::string_view text = {};              // Cjk: converter name; Unavailable: reason
};

// A conversion refused because its row cannot be used.
struct EncodingUnavailable {
  std::string message;  // the reason of check_encoding
  std::string name;     // the row's name
};

// "{name} is not available: {message}".
std::string display_text(const EncodingUnavailable& error);

// All 163 rows in table order; row 0 is "UTF-8", the default.
std::span<const EncodingDef> encodings();
const EncodingDef& default_encoding();

// The row whose name equals `name` after mapping ASCII A-Z to a-z (no trimming, no other folding).
// "CP1252" is accepted as the one alias, of "WIN-1252": it was the stored default fallback name.
const EncodingDef* find_encoding(std::string_view name);

// None when the row can be used now, else the reason. Safe from any thread; the answers for Cjk
// converter names are computed once per process and kept.
std::optional<std::string> check_encoding(const EncodingDef& row);
bool encoding_usable(const EncodingDef& row);

}  // namespace penwright::io
