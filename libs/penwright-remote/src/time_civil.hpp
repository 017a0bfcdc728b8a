// The day count and month names behind listing times, inline: a listing reads them on every line,
// and a call each costs as much as the arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "penwright-remote/time.hpp"

namespace penwright::remote::civil {

// Days from 1970-01-01 to the first of the month; the year is known to be small here.
inline std::int64_t days_from_civil(std::int64_t year, std::uint32_t month) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month_index = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * month_index + 2) / 5;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

[[gnu::always_inline]] inline std::optional<RemoteTime> listing_time(std::int64_t year, std::uint32_t month,
                                                                     std::uint32_t day, std::uint32_t hour,
                                                                     std::uint32_t minute, std::uint32_t second) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Any year outside these gives an instant outside the span, so the day count never sees it.
  if (year < 1600 || year > 30829) return std::nullopt;
  const std::int64_t days = days_from_civil(year, month) + day - 1;
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  const RemoteTime time{std::chrono::seconds(seconds)};
  if (time < earliest_listing_time || time > latest_listing_time) return std::nullopt;
  return time;
}

// 1-12 from the first three letters of `text` (at least three) in any ASCII case; 0 otherwise.
[[gnu::always_inline]] inline std::uint32_t month_number(const char* text) {
  // The three letters in lower case, as one number compared at once. Setting bit 5 of each byte
  // makes a lower-case letter only of a letter (of either case), so no other byte can pass for one.
  const auto byte = [text](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
  const std::uint32_t key = (byte(0) << 16 | byte(1) << 8 | byte(2)) | 0x202020;
  constexpr auto pack = [](const char* name) {
    return static_cast<std::uint32_t>(name[0]) << 16 | static_cast<std::uint32_t>(name[1]) << 8 |
           static_cast<std::uint32_t>(name[2]);
  };
  static constexpr std::array<std::uint32_t, 12> names{pack("jan"), pack("feb"), pack("mar"), pack("apr"),
                                                       pack("may"), pack("jun"), pack("jul"), pack("aug"),
                                                       pack("sep"), pack("oct"), pack("nov"), pack("dec")};
  // Every name compared, no early exit: the month of a line is not predictable.
  std::uint32_t month = 0;
  for (std::size_t i = 0; i < names.size(); ++i) month |= (key == names[i] ? static_cast<std::uint32_t>(i + 1) : 0u);
  return month;
}

}  // namespace penwright::remote::civil
