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
  text = text.substr(begin, end - begin);
  text = text.substr(0, text.find('.'));
  if (text.size() < 14) return std::nullopt;
  for (const char c : text)
    if (!is_digit(c)) return std::nullopt;
  return listing_time(digits(text.substr(0, 4)), digits(text.substr(4, 2)), digits(text.substr(6, 2)),
                      digits(text.substr(8, 2)), digits(text.substr(10, 2)), digits(text.substr(12, 2)));
}

std::int64_t utc_year(RemoteTime now) {
  if (now.time_since_epoch().count() < 0) return 1970;
  return static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now)).year());
}

RemoteTime utc_now() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

std::int64_t current_utc_year() { return utc_year(utc_now()); }

std::optional<std::uint32_t> month_from_name(std::string_view text) {
  static constexpr std::array<std::string_view, 12> names{"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text.size() < 3) return std::nullopt;
  std::array<char, 3> lower{};
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = text[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (std::string_view(lower.data(), 3) == names[i]) return static_cast<std::uint32_t>(i + 1);
  return std::nullopt;
}

}  // namespace penwright::remote
