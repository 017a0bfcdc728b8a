// Template expansion and date patterns, against Python's datetime, str.upper and os.path.splitext.
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "penwright-automation/templates.hpp"
#include "python_oracle.hpp"

namespace penwright::automation {
namespace {

using brisa::json::testing::hex;
using brisa::json::testing::run_python;

// Saturday 7 March 2026, 09:05:03.
constexpr TemplateTime saturday{2026, 3, 7, 6, 9, 5, 3};
// The same day as the local time but another hour, so a placeholder that reads the wrong clock
// gives a visibly different result: 21:45 in place of 09:05.
constexpr TemplateTime evening_utc{2026, 3, 7, 6, 21, 45, 0};

// A fixed context in place of the real clocks. A null path stands for a document without a file.
TemplateContext context(const std::filesystem::path* path, std::string_view selection = "") {
  return {selection, path, saturday, evening_utc};
}

TEST(TemplateDate, PatternsAndQuoting) {
  // A run of one letter is a single field, and a run longer than the longest form acts like that
  // form: "MMMMM" gives March. Quotes hold literal text, in which a doubled quote gives one quote,
  // and an unclosed quote runs to the end. So "'it''s' s" yields it's, a space and the second, 3.
  const struct {
    std::string_view pattern, expected;
  } cases[] = {
      {"dd/MM/yyyy", "07/03/2026"}, {"ddd, d MMM yy", "Sat, 7 Mar 26"}, {"dddd", "Saturday"},
      {"h:mm tt", "9:05 AM"},       {"'at' H'h'", "at 9h"},             {"''", ""},
      {"'''", "'"},                 {"''''", "'"},                      {"'d'd", "d7"},
      {"yyy", "2026"},              {"yyyyyy", "2026"},                 {"MMMMM", "March"},
      {"t", "A"},                   {"'open", "open"},                  {"x é 5 ", "x é 5 "},
      {"hhhh:ss", "09:03"},         {"'it''s' s", "it's 3"},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(format_template_date(pattern, saturday), expected) << pattern;
  // The twelve-hour clock has no hour 0: midnight is 12 AM and 13 is 1 PM.
  EXPECT_EQ(format_template_date("h tt", {2026, 1, 1, 4, 0, 0, 0}), "12 AM");
  EXPECT_EQ(format_template_date("h tt", {2026, 1, 1, 4, 13, 0, 0}), "1 PM");
  // Years are padded to four digits, even for three letters.
  EXPECT_EQ(format_template_date("yyy", {5, 1, 1, 0, 0, 0, 0}), "0005");
}

TEST(TemplateDate, EveryHourMatchesPythonDatetime) {
  std::vector<std::string> starts;
  std::vector<std::int64_t> seconds;
  // Covers the leap year 2000 with the years around it, and a recent one.
  for (int year : {1999, 2000, 2001, 2026}) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mday = 1;
    // Uses timegm and not mktime, so the bounds do not shift with the machine's time zone.
    const std::int64_t from = timegm(&tm);
    tm.tm_year += 1;
    const std::int64_t to = timegm(&tm);
    // Every hour once, its minute and second moving from hour to hour.
    for (std::int64_t h = 0; from + h * 3600 < to; ++h) seconds.push_back(from + h * 3600 + (h * 61) % 3600);
  }
  for (auto s : seconds) starts.push_back(std::to_string(s));
  // The names and AM/PM from strftime depend on the locale; the child process inherits this
  // setting and so answers in English.
  setenv("LC_ALL", "C", 1);
  // Padded fields come from strftime; the unpadded ones are joined by hand from the numbers, with
  // hour 0 turned into 12 for the h field. The order has to match the pattern in the loop below.
  const auto python = run_python(R"(
import sys, datetime
for line in open(sys.argv[1]):
    t = datetime.datetime.fromtimestamp(int(bytes.fromhex(line.strip())), datetime.timezone.utc)
    lead = "|".join(str(v) for v in (t.day, t.month, t.year % 100, t.hour, (t.hour % 12) or 12, t.minute, t.second))
    print(t.strftime("%a|%A|%b|%B|%d|%m|%y|%Y|%H|%I|%M|%S|%p|") + lead + "|" + t.strftime("%p")[0])
)",
                                 starts);
  // The loop indexes both lists together, so a shorter answer has to end the test here.
  ASSERT_EQ(python.size(), seconds.size());
  for (std::size_t i = 0; i < seconds.size(); ++i)
    ASSERT_EQ(format_template_date("ddd|dddd|MMM|MMMM|dd|MM|yy|yyyy|HH|hh|mm|ss|tt|d|M|y|H|h|m|s|t",
                                   utc_template_time(seconds[i])),
              python[i])
        << seconds[i];
}

TEST(TemplateClock, LocalAndUtcFromWholeSeconds) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = old ? old : "";
  // The time zone belongs to the whole process: tzset makes the change take effect, and the old
  // value is put back further down for the tests that follow.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2026-07-01 10:00:00 UTC is 12:00 in Berlin (summer time).
  EXPECT_EQ(local_template_time(1782900000), (TemplateTime{2026, 7, 1, 3, 12, 0, 0}));
  EXPECT_EQ(utc_template_time(1782900000), (TemplateTime{2026, 7, 1, 3, 10, 0, 0}));
  // Times before the epoch are raised to 0, which is Thursday 1 January 1970 and 01:00 in Berlin.
  EXPECT_EQ(local_template_time(-5), (TemplateTime{1970, 1, 1, 4, 1, 0, 0}));
  EXPECT_EQ(utc_template_time(-5), (TemplateTime{1970, 1, 1, 4, 0, 0, 0}));
  // A variable that was not set is removed again, since an empty TZ is not the same as none.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  // Reads the real clocks, so only a lower bound for the year can be checked.
  const auto now = make_template_context(nullptr, "sel");
  EXPECT_EQ(now.selection, "sel");
  EXPECT_GE(now.system.year, 2026);
}

TEST(TemplateExpand, CaretMarkersAndPlaceholders) {
  const std::filesystem::path file = "/work/site/index.min.js";
  // The first single ^ gives the caret and later ones vanish, while ^^ stands for a literal ^. The
  // caret counts bytes: after "é" it is 2. Text between a pair of user markers is purely a date
  // pattern, so "[TIME]" there becomes "[TI3E]", its M being the month. Unknown, wrongly cased or
  // unpaired placeholders stay as typed.
  const struct {
    std::string_view body, text;
    std::optional<std::size_t> caret;
  } cases[] = {
      {"", "", std::nullopt},
      {"(^)", "()", 1},
      {"a^^b", "a^b", std::nullopt},
      {"x^y^z", "xyz", 1},
      {"end^", "end", 3},
      {"é^", "é", 2},
      {"[DATE_DMY] [DATE_MDY] [DATE_TEXT] [TIME]", "07/03/2026 03/07/2026 7 March 2026 09:05:03", std::nullopt},
      {"[DATE_USER]yyyy-MM-dd[DATE_USER_END]", "2026-03-07", std::nullopt},
      {"[TIME_USER]HH:mm[TIME_USER_END]|[TIME_USER_SYS]HH:mm[TIME_USER_SYS_END]", "09:05|21:45", std::nullopt},
      {"[DATE_USER_SYS]d ^[TIME][DATE_USER_SYS_END]", "7 ^[TI3E]", std::nullopt},
      {"[DATE_USER]dd", "[DATE_USER]dd", std::nullopt},
      {"[TIME_USER_END] [DATE_USER_SYS]x[DATE_USER_END]", "[TIME_USER_END] [DATE_USER_SYS]x[DATE_USER_END]", std::nullopt},
      {"[date_dmy] [File_Name] [NOPE] ]", "[date_dmy] [File_Name] [NOPE] ]", std::nullopt},
      {"[FULL_FILE_NAME]|[FILE_PATH]|[FILE_NAME]|[FILE_EXTENSION_NP]|[FILE_EXTENSION]",
       "/work/site/index.min.js|/work/site|index.min|js|.js", std::nullopt},
      {"[[$replace$]]", "[Straße ^[TIME]]", std::nullopt},
      {"[$REPLACE$]^", "STRASSE ^[TIME]", 15},
  };
  // The selection itself contains a caret and a placeholder. Both must come out untouched, because
  // inserted text is not expanded again. Upper-casing turns ß into SS, so the last case puts the
  // caret after 7 + 1 + 7 = 15 bytes.
  for (const auto& [body, text, caret] : cases)
    EXPECT_EQ(expand_template(body, context(&file, "Straße ^[TIME]")), (ExpandedTemplate{std::string(text), caret}))
        << body;
}

TEST(TemplateExpand, FilePlaceholdersByPath) {
  const std::string all = "[FULL_FILE_NAME]|[FILE_PATH]|[FILE_NAME]|[FILE_EXTENSION_NP]|[FILE_EXTENSION]";
  // Without a file the five file placeholders become empty, and the others still work.
  EXPECT_EQ(expand_template(all + "|[TIME]", context(nullptr)).text, "|||||09:05:03");
  const struct {
    std::string path, expected;
  } cases[] = {
      {"/etc/..", "/etc/..|/etc|..||"},
      {"/home/u/.profile", "/home/u/.profile|/home/u|.profile||"},
      {"/home/u/notes.", "/home/u/notes.|/home/u|notes||."},
      {"/Makefile", "/Makefile|/|Makefile||"},
      {"/a/b\xff.t\xc3", "/a/b\xef\xbf\xbd.t\xef\xbf\xbd|/a|b\xef\xbf\xbd|t\xef\xbf\xbd|.t\xef\xbf\xbd"},
  };
  // A leading dot or the name ".." starts no extension, and a final dot is an extension of its own
  // with nothing after it. Bytes that are not valid UTF-8 come out as U+FFFD, so the expanded text
  // stays valid.
  for (const auto& [path, expected] : cases) {
    const std::filesystem::path p = path;
    EXPECT_EQ(expand_template(all, context(&p)).text, expected) << path;
  }
}

TEST(TemplateExpand, NamesAndUpperCaseMatchPython) {
  // Leading, doubled and trailing dots are the places where rules for extensions tend to disagree.
  const std::vector<std::string> names = {"a.txt", "index.min.js", ".profile", ".a.b", "notes.", "Makefile",
                                          "x.", "é.ü", ".", "a..b", "a b.c d"};
  const auto split = run_python(R"(
import sys, os.path
for line in open(sys.argv[1]):
    root, ext = os.path.splitext(bytes.fromhex(line.strip()).decode())
    print(root + "|" + ext)
)",
                                names);
  ASSERT_EQ(split.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::filesystem::path p = "/d/" + names[i];
    EXPECT_EQ(expand_template("[FILE_NAME]|[FILE_EXTENSION]", context(&p)).text, split[i]) << names[i];
  }
  // Characters whose upper case is longer than one character, such as ß and the ligatures, so
  // mapping one code point to one other would fail here.
  const std::vector<std::string> texts = {"Straße", "ǆemal", "ΐ", "ŉ", "ﬁx", "İi", "abc ÀÉ ω", "ǰ", "ß\xe1\xba\x9e",
                                          "ﬃ ﬀ", "ς σ", ""};
  const auto upper = run_python(R"(
import sys
for line in open(sys.argv[1]):
    print(bytes.fromhex(line.strip()).decode().upper().encode().hex())
)",
                                texts);
  ASSERT_EQ(upper.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Compared as hex, so neither the console encoding nor normalisation can hide a difference,
    // and a failure shows the exact bytes.
    EXPECT_EQ(hex(expand_template("[$REPLACE$]", context(nullptr, texts[i])).text), upper[i]) << texts[i];
  }
}

TEST(TemplateSlots, SlotsGrowAndShortcuts) {
  auto slots = default_template_slots();
  ASSERT_EQ(slots.size(), 50u);
  // Writing past the end grows the list just far enough: slot 60 makes it 61 long, and the slots
  // in between stay empty. A second write to the same slot replaces the first.
  set_template_slot(slots, 60, Template{"t", {}, "b"});
  ASSERT_EQ(slots.size(), 61u);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_FALSE(slots[i]) << i;
  EXPECT_EQ(slots[60]->name, "t");
  set_template_slot(slots, 60, Template{"u", {}, ""});
  EXPECT_EQ(slots[60]->name, "u");
  // Slots 0 to 9 get Alt and their digit, 10 to 19 Alt+Shift and the slot's last digit. From 20 on
  // there is no default.
  EXPECT_EQ(default_template_shortcut(0), "Alt+0");
  EXPECT_EQ(default_template_shortcut(9), "Alt+9");
  EXPECT_EQ(default_template_shortcut(10), "Alt+Shift+0");
  EXPECT_EQ(default_template_shortcut(19), "Alt+Shift+9");
  EXPECT_EQ(default_template_shortcut(20), std::nullopt);
}

}  // namespace
}  // namespace penwright::automation
