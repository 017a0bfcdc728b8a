// Times in FTP listings: dates to UTC time points, MLSD time stamps, month names and the current
// year. Pure functions; only current_utc_year reads the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "penwright-remote/backend.hpp"

namespace penwright::remote {

// The first and last instants a listing time may name: 1601-01-01 00:00:00 and
// 30828-09-14 02:48:05 UTC, the span of a signed 64-bit count of 100 ns ticks from 1601.
inline constexpr RemoteTime earliest_listing_time{std::chrono::seconds(-11644473600)};
inline constexpr RemoteTime latest_listing_time{std::chrono::seconds(910692730085)};

// The instant of a date and time of day, or none when a part is out of range (month 1-12, day 1-31,
// hour 0-23, minute 0-59, second 0-60) or the instant lies outside the span above. A day past its
// month's end counts on into the next month; a second of 60 is the next minute's first.
std::optional<RemoteTime> listing_time(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                                       std::uint32_t minute, std::uint32_t second);

// YYYYMMDDHHMMSS with an optional fraction after a ".", white space around it allowed; digits past
// the fourteenth are ignored.
std::optional<RemoteTime> parse_mlsd_time(std::string_view text);

// The calendar year of `now`; a time before 1970 counts as 1970.
std::int64_t utc_year(RemoteTime now);
// The calendar year of the system clock's UTC date.
std::int64_t current_utc_year();
// The system clock in whole seconds.
RemoteTime utc_now();

// 1-12 from the first three letters of `text` in any ASCII case ("jan", "January"); none otherwise.
std::optional<std::uint32_t> month_from_name(std::string_view text);

}  // namespace penwright::remote
