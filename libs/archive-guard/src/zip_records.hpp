// ZIP record fields and stored entry names, shared by the reader, the count check and the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archive_guard {

inline constexpr std::string_view end_signature{"PK\x05\x06", 4};
inline constexpr std::string_view zip64_end_signature{"PK\x06\x06", 4};
inline constexpr std::string_view zip64_locator_signature{"PK\x06\x07", 4};
inline constexpr std::string_view central_signature{"PK\x01\x02", 4};

// The little-endian number of `width` bytes at `at`; the caller has checked that they exist.
inline std::uint64_t little(std::string_view data, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[at + i]);
  return value;
}

// The stored bytes as UTF-8 when they are valid, else as code page 437.
std::string decode_name(std::string_view raw);

}  // namespace archive_guard
