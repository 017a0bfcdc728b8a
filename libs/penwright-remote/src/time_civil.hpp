// The day count and month names behind listing times, inline: a listing reads them on every line,
// and a call each costs as much as the arithmetic.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "penwright-remote/time.hpp"

namespace penwright::remote::civil {

// Days from 1970-01-01 to the first of the month; the year is 1600 or later here, so the
// divisions need no sign fix-up, and the year is counted from March, so leap days end it.
[[gnu::always_inline]] inline std::int64_t days_from_civil(std::int64_t year, std::uint32_t month) {
  // Days from March 1 to the first of each month, January and February at the end of the year.
  static constexpr std::array<std::uint16_t, 12> from_march{306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
  const auto y = static_cast<std::uint64_t>(year) - (month <= 2 ? 1 : 0);
  // Days from 0000-03-01 to 1970-01-01.
  constexpr std::int64_t to_1970 = 719468;
  return static_cast<std::int64_t>(y * 365 + y / 4 - y / 100 + y / 400 + from_march[month - 1]) - to_1970;
}

// The seconds of no time: below every instant of the span, so no listing time is ever it.
inline constexpr std::int64_t no_seconds = INT64_MIN;

// The seconds since 1970 of a listing time, or `no_seconds`. A plain number where a listing keeps
// it per line: GCC writes an optional's flag as one byte and then copies the whole in one 16-byte
// load, which waits for that byte to reach the cache.
[[gnu::always_inline]] inline std::int64_t listing_seconds(std::int64_t year, std::uint32_t month, std::uint32_t day,
                                                           std::uint32_t hour, std::uint32_t minute,
                                                           std::uint32_t second) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return no_seconds;
  // Any year outside these gives an instant outside the span, so the day count never sees it.
  if (year < 1600 || year > 30829) return no_seconds;
  const std::int64_t days = days_from_civil(year, month) + day - 1;
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  if (seconds < earliest_listing_time.time_since_epoch().count() ||
      seconds > latest_listing_time.time_since_epoch().count())
    return no_seconds;
  return seconds;
}

inline std::optional<RemoteTime> time_of(std::int64_t seconds) {
  if (seconds == no_seconds) return std::nullopt;
  return RemoteTime{std::chrono::seconds(seconds)};
}
inline std::int64_t seconds_of(const std::optional<RemoteTime>& time) {
  return time ? time->time_since_epoch().count() : no_seconds;
}

[[gnu::always_inline]] inline std::optional<RemoteTime> listing_time(std::int64_t year, std::uint32_t month,
                                                                     std::uint32_t day, std::uint32_t hour,
                                                                     std::uint32_t minute, std::uint32_t second) {
  return time_of(listing_seconds(year, month, day, hour, minute, second));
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
