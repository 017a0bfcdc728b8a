// Date and time text in several time zones, against GNU date.
#include "commands/date_time.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/tests/oracle.hpp"

namespace penwright::commands {
namespace {

// Sets TZ for the test and puts the old value back.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string at once, because setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  ~ZoneScope() {
    // An empty old_ means TZ was not set at all; it is removed again, since an empty TZ is not the
    // same as none. The tzset call makes the C library take up the restored zone.
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

TEST(DateTimeText, AgreesWithDateInSeveralZones) {
  const char* zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Chatham",
                         "Europe/Berlin"};
  // The last value does not fit in a signed 32-bit integer.
  const std::int64_t times[] = {0, 86399, 951782400, 1710054000, 1741334702, 1698541200, 4102444800};
  // One shell runs every date (a shell for each cost more than the checks), one line each.
  std::string script = "set -e\n";
  // Zone outside, time inside: the reading loop below uses the same nesting, so the 6 * 7 = 42
  // lines pair up by order alone.
  for (const char* zone : zones)
    for (std::int64_t t : times) script += fmt::format("TZ='{}' date -d @{} '+%Y-%m-%d %H:%M:%S'\n", zone, t);
  testing::Output date = testing::run_shell(script);
  ASSERT_TRUE(date.ok);
  std::istringstream lines(date.text);
  for (const char* zone : zones) {
    ZoneScope scope(zone);
    for (std::int64_t t : times) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << zone << " " << t;
      EXPECT_EQ(date_time_text(t), line) << zone << " " << t;
    }
  }
}

TEST(DateTimeText, BeforeNineteenSeventyCountsAsItsStart) {
  ZoneScope scope("America/New_York");
  // Negative times are treated as 0, which New York, five hours behind UTC, shows as 19:00 on the
  // evening before.
  EXPECT_EQ(date_time_text(-86400 * 400), "1969-12-31 19:00:00");
  EXPECT_EQ(date_time_text(-1), date_time_text(0));
}

TEST(DateTimeText, CurrentTimeHasTheFormat) {
  std::string before = date_time_text(static_cast<std::int64_t>(std::time(nullptr)));
  // Taken between two other readings, so a second that turns over in the meantime cannot fail the
  // test.
  std::string now = current_date_time_text();
  std::string after = date_time_text(static_cast<std::int64_t>(std::time(nullptr)));
  const std::string shape = "dddd-dd-dd dd:dd:dd";
  ASSERT_EQ(now.size(), shape.size()) << now;
  for (std::size_t i = 0; i < shape.size(); ++i)
    EXPECT_TRUE(shape[i] == 'd' ? now[i] >= '0' && now[i] <= '9' : now[i] == shape[i]) << now;
  EXPECT_TRUE(now == before || now == after) << now;
}

}  // namespace
}  // namespace penwright::commands
