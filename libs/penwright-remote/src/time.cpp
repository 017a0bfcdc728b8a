// Listing times: a proleptic Gregorian day count, bounded before it is computed.
#include "penwright-remote/time.hpp"

#include <array>

namespace penwright::remote {

namespace {

// Days from 1970-01-01 to the first of the month; the year is known to be small here.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month_index = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * month_index + 2) / 5;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t digits(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

}  // namespace

std::optional<RemoteTime> listing_time(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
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

std::optional<RemoteTime> parse_mlsd_time(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  // Only ASCII white space can surround a run of ASCII digits that is to be read.
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  // Digits up to a "." or the end, at least fourteen.
  std::size_t count = begin;
  while (count < end && text[count] != '.') {
    if (!is_digit(text[count])) return std::nullopt;
    ++count;
  }
  if (count - begin < 14) return std::nullopt;
  const char* d = text.data() + begin;
  const auto two = [d](std::size_t at) { return digits(std::string_view(d + at, 2)); };
  return listing_time(digits(std::string_view(d, 4)), two(4), two(6), two(8), two(10), two(12));
}

std::int64_t utc_year(RemoteTime now) {
  if (now.time_since_epoch().count() < 0) return 1970;
  return static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
}

RemoteTime utc_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::int64_t current_utc_year() { return utc_year(utc_now()); }

std::optional<std::uint32_t> month_from_name(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  // The three letters in lower case, as one number compared at once.
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    key = key << 8 | (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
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
  if (month == 0) return std::nullopt;
  return month;
}

}  // namespace penwright::remote
