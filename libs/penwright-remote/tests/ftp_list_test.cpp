// The listing grammars and listing times: the forms servers send, the edge cases of each rule, and
// bytes no server sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include <penwright-remote/ftp_list.hpp>
#include <penwright-remote/time.hpp>

namespace penwright::remote {
namespace {


// Checks how listing lines in Unix, DOS and MLSD form become entries, and how their dates become
// UTC times. Tables pair a raw line with the entry it must give, or with nothing when the line is
// to be dropped; later tests run whole listings, shift the fields across many offsets and feed in
// random bytes. Times are built here with calendar arithmetic of their own, so the parser is not
// compared with itself. The moment taken as now is a fixed constant, which keeps the results the
// same on any day.
RemoteTime at(int y, unsigned m, unsigned d, unsigned h = 0, unsigned min = 0, unsigned s = 0) {
  using namespace std::chrono;
  return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

// Ten in the morning on New Year's Day, handed to the parsers as the current time. So close to a
// change of year, a date without a year can plausibly belong to either side.
const RemoteTime new_year_2025 = at(2025, 1, 1, 10);

TEST(ListingTime, RangesAndOverflow) {
  // A day up to 31 is accepted in any month and rolls over: 2023 has 28 days in February, so 30
  // February becomes 2 March. Second 60 rolls over in the same way, as leap seconds need.
  EXPECT_EQ(listing_time(2023, 2, 30, 0, 0, 0), at(2023, 3, 2));
  EXPECT_EQ(listing_time(2024, 4, 31, 0, 0, 0), at(2024, 5, 1));
  EXPECT_EQ(listing_time(2024, 1, 1, 23, 59, 60), at(2024, 1, 2));
  EXPECT_EQ(listing_time(1601, 1, 1, 0, 0, 0), earliest_listing_time);
  // Both limits are inclusive; one second beyond either gives no time.
  EXPECT_EQ(listing_time(30828, 9, 14, 2, 48, 5), latest_listing_time);
  EXPECT_EQ(listing_time(30828, 9, 14, 2, 48, 6), std::nullopt);
  EXPECT_EQ(listing_time(1600, 12, 31, 23, 59, 59), std::nullopt);
  // Each row breaks one field while the others stay valid, so a missing range check shows up by
  // itself.
  for (const auto [month, day, hour, minute, second] :
       {std::array<std::uint32_t, 5>{0, 1, 0, 0, 0}, {13, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 32, 0, 0, 0},
        {1, 1, 24, 0, 0}, {1, 1, 0, 60, 0}, {1, 1, 0, 0, 61}})
    EXPECT_EQ(listing_time(2024, month, day, hour, minute, second), std::nullopt) << month << " " << day;
  // Extreme years must be turned away before any calendar arithmetic, because a signed overflow
  // would be undefined behaviour rather than a wrong date.
  for (const std::int64_t year : {INT64_MIN, INT64_MIN + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{99999},
                                  INT64_MAX - 1, INT64_MAX})
    EXPECT_EQ(listing_time(year, 12, 31, 23, 59, 60), std::nullopt) << year;
}

TEST(ListingTime, MlsdTimesAndMonths) {
  EXPECT_EQ(parse_mlsd_time("20240101120000"), at(2024, 1, 1, 12));
  // White space around the time is trimmed and a fraction is dropped without rounding. Digits
  // beyond the first fourteen are ignored too, but thirteen digits or a trailing letter make the
  // time invalid.
  EXPECT_EQ(parse_mlsd_time(" 20240101120000.5\t"), at(2024, 1, 1, 12));
  EXPECT_EQ(parse_mlsd_time("20240101120000123"), at(2024, 1, 1, 12));
  EXPECT_EQ(parse_mlsd_time("20240101235960"), at(2024, 1, 2));
  for (const char* bad : {"2024010112000", "2024010112000x", "", ".20240101120000", "2024-01-01 12:00"})
    EXPECT_EQ(parse_mlsd_time(bad), std::nullopt) << bad;
  // The first three letters decide, in any case, so full month names work here as well.
  EXPECT_EQ(month_from_name("January"), 1u);
  EXPECT_EQ(month_from_name("DEC"), 12u);
  EXPECT_EQ(month_from_name("de"), std::nullopt);
  EXPECT_EQ(month_from_name("xyz"), std::nullopt);
  // Years before 1970 are reported as 1970.
  EXPECT_EQ(utc_year(at(1969, 12, 31)), 1970);
  EXPECT_EQ(utc_year(new_year_2025), 2025);
}

// A raw line and what it must become; no entry means that the line is dropped. The DOS and MLSD
// tables use it too.
struct UnixCase {
  const char* line;
  std::optional<RemoteEntry> entry;
};

// Fills the entry in the order of its fields. Permissions and link target are absent unless given,
// as suits DOS lines.
RemoteEntry entry(std::string name, EntryKind kind, std::optional<std::uint64_t> size, std::optional<RemoteTime> modified,
                  std::optional<std::string> permissions = std::nullopt,
                  std::optional<std::string> link_target = std::nullopt) {
  return {std::move(name), kind, size, modified, std::move(permissions), std::move(link_target)};
}

TEST(UnixListing, Lines) {
  // The parser looks for a size followed by a month, which is why a missing group column does no
  // harm. "March" is not taken as a month here. A bad clock time drops the line, while an
  // impossible date with a year keeps the entry without a time. Folders lose their size, symlinks
  // keep it, and " -> " splits the name only for symlinks. Names that are "." or ".." or contain a
  // slash are dropped, so an entry cannot point outside its folder; a link's target may contain
  // slashes.
  const UnixCase cases[] = {
      {"-rw-r--r-- 1 ann staff 120 Mar 4 09:15 notes.txt",
       entry("notes.txt", EntryKind::File, 120, at(2024, 3, 4, 9, 15), "rw-r--r--")},
      {"drwxr-xr-x 2 ann staff 4096 Jan 5 2023 My Documents",
       entry("My Documents", EntryKind::Folder, std::nullopt, at(2023, 1, 5), "rwxr-xr-x")},
      {"lrwxrwxrwx 1 root root 7 Feb 2 2021 lib -> usr/lib",
       entry("lib", EntryKind::Symlink, 7, at(2021, 2, 2), "rwxrwxrwx", "usr/lib")},
      {"-rw-r--r-- 1 a a 3 Feb 2 2021 x -> y", entry("x -> y", EntryKind::File, 3, at(2021, 2, 2), "rw-r--r--")},
      {"-rw-r--r-- 1 120 Mar 4 2020 a b", entry("a b", EntryKind::File, 120, at(2020, 3, 4), "rw-r--r--")},
      {"-rw-r--r-- 1 120 Mar 4 2020", std::nullopt},
      {"prw-r--r--+ 1 a a 0 Jan 5 2023  trailing \r\r\n",
       entry("trailing ", EntryKind::Other, 0, at(2023, 1, 5), "rw-r--r--+")},
      {"srwx------ 1 a a 0 jan 5 2023 sock", entry("sock", EntryKind::Other, 0, at(2023, 1, 5), "rwx------")},
      {"- 1 a a 0 Jan 5 2023 bare", entry("bare", EntryKind::File, 0, at(2023, 1, 5), "")},
      {"-rw-r--r-- 1 a a 5 Jan 5 24:00 x", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 0 09:15 x", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 5 09:15:30 x", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 5 :15 x", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 0 2024 x", entry("x", EntryKind::File, 5, std::nullopt, "rw-r--r--")},
      {"-rw-r--r-- 1 a a 5 Feb 30 2023 x", entry("x", EntryKind::File, 5, at(2023, 3, 2), "rw-r--r--")},
      {"-rw-r--r-- 1 a a 5 Feb 3 1600 x", entry("x", EntryKind::File, 5, std::nullopt, "rw-r--r--")},
      {"-rw-r--r-- 1 a a 5 Feb 3 99999 x", entry("x", EntryKind::File, 5, std::nullopt, "rw-r--r--")},
      {"-rw-r--r-- 1 a a 5 Feb 3 -9223372036854775808 x", entry("x", EntryKind::File, 5, std::nullopt, "rw-r--r--")},
      // The month must follow a size: "Jan" as owner is passed over for the real date.
      {"-rw-r--r-- 1 a Jan 5 2023 5 Mar 4 2020 n", entry("n", EntryKind::File, 5, at(2020, 3, 4), "rw-r--r--")},
      {"-rw-r--r-- 1 a a -5 Mar 4 2020 n", std::nullopt},
      {"-rw-r--r-- 1 a a 5 March 4 2020 n", std::nullopt},
      {"drwxr-xr-x 2 a a 4096 Jan 5 2023 .", std::nullopt},
      {"drwxr-xr-x 2 a a 4096 Jan 5 2023 ..", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 5 2023 ../../.bashrc", std::nullopt},
      {"-rw-r--r-- 1 a a 5 Jan 5 2023 a/b", std::nullopt},
      {"lrwxrwxrwx 1 a a 5 Jan 5 2023 up/x -> /etc", std::nullopt},
      {"lrwxrwxrwx 1 a a 5 Jan 5 2023 x -> /etc/passwd",
       entry("x", EntryKind::Symlink, 5, at(2023, 1, 5), "rwxrwxrwx", "/etc/passwd")},
      {"total 12", std::nullopt},
      {"", std::nullopt},
      {" -rw-r--r-- 1 a a 5 Jan 5 2023 x", std::nullopt},
      {"\xc3\xa9rw-r--r-- 1 a a 5 Jan 5 2023 x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unix_listing_line(c.line, new_year_2025), c.entry) << c.line;
  using namespace std::string_literals;
  // The string literal suffix keeps the zero byte, at which a plain C string would end. A name
  // with such a byte is refused.
  EXPECT_EQ(parse_unix_listing_line("-rw-r--r-- 1 a a 5 Jan 5 2023 a\0b"s, new_year_2025), std::nullopt);
}

TEST(UnixListing, DatesWithoutYearLieAtMostADayAhead) {
  // The current year is tried first and the year before is used if the result lies more than a day
  // ahead. Now is 1 January 10:00, so 2 January 10:00 is still 2025 and 10:01 falls back to 2024.
  // The day of grace allows for servers that list local time.
  const std::pair<const char*, RemoteTime> cases[] = {
      {"Dec 31 23:00", at(2024, 12, 31, 23)},
      {"Jan 2 09:00", at(2025, 1, 2, 9)},
      {"Jan 2 10:00", at(2025, 1, 2, 10)},
      {"Jan 2 10:01", at(2024, 1, 2, 10, 1)},
  };
  for (const auto& [date, expected] : cases) {
    const auto e = parse_unix_listing_line(std::string("-rw-r--r-- 1 a a 1 ") + date + " f", new_year_2025);
    ASSERT_TRUE(e) << date;
    EXPECT_EQ(e->modified, expected) << date;
  }
}

TEST(DosListing, Lines) {
  // Two-digit years below 70 belong to the 2000s: 69 is 2069 and 70 is 1970. 12:30AM is 0:30, and
  // a time without a suffix uses the 24-hour clock. The suffix may be all capitals or all small
  // letters, not mixed. A date of three numbers that is out of range, such as month 13, costs only
  // the time; a badly formed date, time or size costs the line. A backslash is an ordinary
  // character in a name.
  const UnixCase cases[] = {
      {"01-15-24 03:04PM <DIR> Reports", entry("Reports", EntryKind::Folder, std::nullopt, at(2024, 1, 15, 15, 4))},
      {"10-01-69 12:30AM 1,234 old.txt", entry("old.txt", EntryKind::File, 1234, at(2069, 10, 1, 0, 30))},
      {"10-01-70 12:30PM 5 x", entry("x", EntryKind::File, 5, at(1970, 10, 1, 12, 30))},
      {"10-01-99 11:30am 5 x", entry("x", EntryKind::File, 5, at(1999, 10, 1, 11, 30))},
      {"10-01-2021 23:59 5 x", entry("x", EntryKind::File, 5, at(2021, 10, 1, 23, 59))},
      {"10/01-2021 23:59 5 x\r\n", entry("x", EntryKind::File, 5, at(2021, 10, 1, 23, 59))},
      {"10-01-20 03:04PM 0 empty file.txt", entry("empty file.txt", EntryKind::File, 0, at(2020, 10, 1, 15, 4))},
      {"  10-01-20\t03:04PM\xe3\x80\x80<dir>\xc2\xa0 spaced", entry("spaced", EntryKind::Folder, std::nullopt, at(2020, 10, 1, 15, 4))},
      {"10-01-20 03:04Pm 5 x", std::nullopt},
      {"10/01/-5 03:04 5 x", std::nullopt},  // the "-" cuts too: four pieces
      {"2024-01-15 03:04 5 x", entry("x", EntryKind::File, 5, std::nullopt)},
      {"13-01-20 03:04 5 x", entry("x", EntryKind::File, 5, std::nullopt)},
      {"10-01-20 03:04PM 12a x", std::nullopt},
      {"10-01-20 0304PM 5 x", std::nullopt},
      {"10-01 03:04PM 5 x", std::nullopt},
      {"10-01-20-1 03:04PM 5 x", std::nullopt},
      {"10-01-20 03:04PM 5", std::nullopt},
      {"10-01-20 03:04PM <DIR> ..", std::nullopt},
      {"10-01-20 03:04PM 5 dir\\..\\..\\x", entry("dir\\..\\..\\x", EntryKind::File, 5, at(2020, 10, 1, 15, 4))},
      {"10-01-20 03:04PM 5 a/b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dos_listing_line(c.line), c.entry) << c.line;
}

TEST(MlsdListing, Lines) {
  // The name starts after the first space and keeps its own blanks. Fact names ignore case, the
  // first of two equal facts wins, and unix.mode is preferred to perm wherever it stands. A value
  // that cannot be read leaves its field empty, but a fact without an equals sign drops the line.
  // Without a type the entry is a file. Entries of type cdir and pdir are the folder itself and
  // its parent, so they are left out.
  const UnixCase cases[] = {
      {"Type=dir;Modify=20240101120000.5;UNIX.mode=0755; pub",
       entry("pub", EntryKind::Folder, std::nullopt, at(2024, 1, 1, 12), "0755")},
      {"perm=adfr;unix.mode=0644; f", entry("f", EntryKind::File, std::nullopt, std::nullopt, "0644")},
      {"perm=adfr;perm=r; f", entry("f", EntryKind::File, std::nullopt, std::nullopt, "adfr")},
      {"size=12; a", entry("a", EntryKind::File, 12, std::nullopt)},
      {"sizd=4096;type=dir; with  spaces ", entry("with  spaces ", EntryKind::Folder, 4096, std::nullopt)},
      {"size=-1;modify=2024; a", entry("a", EntryKind::File, std::nullopt, std::nullopt)},
      {"type=OS.unix=slink:/etc; l", entry("l", EntryKind::Symlink, std::nullopt, std::nullopt)},
      {"type=OS.unix=symlink; l", entry("l", EntryKind::Symlink, std::nullopt, std::nullopt)},
      {"type=OS.unix=chr-1/3; null", entry("null", EntryKind::Other, std::nullopt, std::nullopt)},
      {"type=dir; .", entry(".", EntryKind::Folder, std::nullopt, std::nullopt)},
      {";;type=file;; x", entry("x", EntryKind::File, std::nullopt, std::nullopt)},
      {" only-name", entry("only-name", EntryKind::File, std::nullopt, std::nullopt)},
      {"type=cdir; /pub", std::nullopt},
      {"type=pdir; ..", std::nullopt},
      {"type=file;size; x", std::nullopt},
      {"type=file;", std::nullopt},
      {"type=file; ", std::nullopt},
      {"", std::nullopt},
      {"type=file; ../../.bashrc", std::nullopt},
      {"type=file; a/b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mlsd_line(c.line), c.entry) << c.line;
}

TEST(Listing, ProfilesAndLineEnds) {
  const char* unix_line = "-rw-r--r-- 1 a a 5 Jan 5 2023 u";
  const char* dos_line = "01-15-24 03:04PM 7 d";
  // Auto accepts lines in either grammar, judging one line at a time, while a fixed profile
  // rejects the other's lines. Lines in neither form, such as totals, vanish without an error.
  EXPECT_EQ(parse_listing_line(ListingProfile::Auto, "total 8", new_year_2025), std::nullopt);
  EXPECT_EQ(parse_listing_line(ListingProfile::Auto, dos_line, new_year_2025)->name, "d");
  EXPECT_EQ(parse_listing_line(ListingProfile::Auto, unix_line, new_year_2025)->name, "u");
  EXPECT_EQ(parse_listing_line(ListingProfile::Windows, unix_line, new_year_2025), std::nullopt);
  EXPECT_EQ(parse_listing_line(ListingProfile::Unix, dos_line, new_year_2025), std::nullopt);

  // Mixes both grammars with a total and blank lines, and leaves the last line without an end,
  // which must not lose it. The second text has the same lines with plain line feeds and must give
  // equal entries.
  const std::string crlf = std::string("total 8\r\n") + unix_line + "\r\n\r\n \t\r\n" + dos_line;
  const std::string lf = std::string("total 8\n") + unix_line + "\n\n \t\n" + dos_line + "\n";
  const auto entries = parse_listing(crlf, ListingProfile::Auto, new_year_2025);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "u");
  EXPECT_EQ(entries[1].name, "d");
  EXPECT_EQ(parse_listing(lf, ListingProfile::Auto, new_year_2025), entries);
  // One carriage return goes with its line feed; a last line keeps its own.
  EXPECT_EQ(parse_mlsd_listing("type=file; a\r\r\ntype=file; b\r").at(0).name, "a\r");
  EXPECT_EQ(parse_mlsd_listing("type=file; a\r\r\ntype=file; b\r").at(1).name, "b\r");
  EXPECT_EQ(parse_mlsd_listing("type=file; a\n\ntype=cdir; .\n").size(), 1u);
}

// Blanks and fact marks are found a block of bytes at a time: every field and fact boundary is
// placed before, across and after a block's end.
TEST(Listing, FieldsAndFactsAtAnyOffset) {
  // The growing owner name pushes the later fields along byte by byte, and the remainders vary the
  // runs of blanks separately, so many alignments of start and length are met.
  for (std::size_t pad = 0; pad < 140; ++pad) {
    const std::string owner(pad + 1, 'o');
    const std::string unix_line = "-rw-r--r-- 1\t" + owner + std::string(pad % 7 + 1, ' ') + "staff 120 Mar \t4 2020  a b ";
    EXPECT_EQ(parse_unix_listing_line(unix_line, new_year_2025),
              entry("a b ", EntryKind::File, 120, at(2020, 3, 4), "rw-r--r--"))
        << unix_line;
    // Covers an equals sign inside a value, an empty fact between two semicolons, and leading
    // zeros in a size, which still reads as 7.
    const std::string facts = "x.pad=" + std::string(pad, 'a') + "=b;;Type=DIR;sizd=" + std::string(pad % 5, '0') +
                              "7;modify=20240101120000;perm=el;";
    EXPECT_EQ(parse_mlsd_line(facts + " d"), entry("d", EntryKind::Folder, 7, at(2024, 1, 1, 12), "el")) << facts;
    // A long fact without an equals sign must still be noticed as malformed wherever its end
    // falls; the valid type fact after it does not rescue the line.
    EXPECT_EQ(parse_mlsd_line("x.pad" + std::string(pad, 'a') + ";type=file; f"), std::nullopt) << pad;
    // A slash in a name, in any block of it, drops the line; one just before or after the name does not.
    const std::string slashed = std::string(pad, 'n') + "/" + std::string(pad % 70, 'm');
    // Used as a name right beside a slash that belongs to a link target or a fact. A search that
    // reads a whole block must not count such a neighbour as part of the name.
    const std::string plain(pad % 70 + 1, 'n');
    EXPECT_EQ(parse_unix_listing_line("-rw-r--r-- 1 a a 5 Jan 5 2023 " + slashed, new_year_2025), std::nullopt) << pad;
    EXPECT_EQ(parse_mlsd_line("type=file; " + slashed), std::nullopt) << pad;
    EXPECT_EQ(parse_unix_listing_line("lrwxrwxrwx 1 " + owner + " a 5 Jan 5 2023 " + plain + " -> /x", new_year_2025),
              entry(plain, EntryKind::Symlink, 5, at(2023, 1, 5), "rwxrwxrwx", "/x"))
        << pad;
    EXPECT_EQ(parse_mlsd_line("x=" + owner + "/; " + plain), entry(plain, EntryKind::File, std::nullopt, std::nullopt))
        << pad;
  }
}

TEST(Listing, RandomBytesNeverCrash) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(63);
  // Three bytes in four come from characters that listings use, which gets more of the texts past
  // the first checks than pure noise would; the fourth is arbitrary and may be a zero byte or
  // broken UTF-8.
  const std::string alphabet = "-dlbcps 0123456789:+,/<>DIRrwxJanFebPMAM;=.\t\r\n\xc2\xa0\xe3\x80\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t length = random() % 120;
    for (std::size_t i = 0; i < length; ++i)
      text += random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    // Besides not crashing, each parser must keep its promise that no entry's name contains a
    // slash, whatever the input.
    for (const auto profile : {ListingProfile::Auto, ListingProfile::Unix, ListingProfile::Windows})
      for (const auto& e : parse_listing(text, profile, new_year_2025)) EXPECT_EQ(e.name.find('/'), std::string::npos);
    for (const auto& e : parse_mlsd_listing(text)) EXPECT_EQ(e.name.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace penwright::remote
