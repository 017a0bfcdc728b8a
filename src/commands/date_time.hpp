// The date and time text that the insert-date command types at the carets.
#pragma once

#include <cstdint>
#include <string>

namespace penwright::commands {

// "YYYY-MM-DD hh:mm:ss" in the local time zone (the TZ variable, else the system's zone, read
// afresh on each call); a time before 1970 counts as the start of 1970 (UTC).
std::string date_time_text(std::int64_t unix_seconds);
std::string current_date_time_text();

}  // namespace penwright::commands
