// Local date and time through the C library's time-zone database.
#include "commands/date_time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace penwright::commands {

std::string date_time_text(std::int64_t unix_seconds) {
  // localtime_r need not look at TZ again by itself.
  tzset();
  std::time_t t = static_cast<std::time_t>(unix_seconds < 0 ? 0 : unix_seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) gmtime_r(&t, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

std::string current_date_time_text() { return date_time_text(static_cast<std::int64_t>(std::time(nullptr))); }

}  // namespace penwright::commands
