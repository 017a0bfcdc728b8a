// Listing times: a proleptic Gregorian day count, bounded before it is computed.
#include "penwright-remote/time.hpp"

#include "time_civil.hpp"

namespace penwright::remote {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t digits(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

}  // namespace

std::optional<RemoteTime> listing_time(std::int64_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                                       std::uint32_t minute, std::uint32_t second) {
  return civil::listing_time(year, month, day, hour, minute, second);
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
  return civil::listing_time(digits(std::string_view(d, 4)), two(4), two(6), two(8), two(10), two(12));
}

std::int64_t utc_year(RemoteTime now) {
  if (now.time_since_epoch().count() < 0) return 1970;
  return static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
}

RemoteTime utc_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::int64_t current_utc_year() { return utc_year(utc_now()); }

std::optional<std::uint32_t> month_from_name(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  const std::uint32_t month = civil::month_number(text.data());
  if (month == 0) return std::nullopt;
  return month;
}

}  // namespace penwright::remote
