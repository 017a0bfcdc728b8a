// FTP listing speed: 100,000 lines of a Unix LIST reply and of an MLSD reply.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <fmt/format.h>

#include <penwright-remote/ftp_list.hpp>

namespace {

using namespace penwright::remote;

// Lengths run from 8 to 40, since random() % 33 gives 0 to 32. Each character is drawn from a set
// without blanks, so a name stays one word in the listing line.
std::string random_name(std::mt19937& random) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string name(8 + random() % 33, 'x');
  for (char& c : name) c = letters[random() % letters.size()];
  return name;
}

// vsftpd's form: the year for old entries, the time of day for this year's.
std::string unix_listing() {
  // The fixed seed makes every run of one build parse the same text, so times can be compared.
  std::mt19937 random(1);
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    // Every tenth entry is a folder. Entry 0 becomes a "d" line dated Nov with 09:15, entry 1 a
    // "-" line dated Mar 2019.
    const bool folder = i % 10 == 0;
    text += fmt::format("{}rw-r--r--    1 1000     1000     {:>8} {} {:>2} {}  {}\r\n", folder ? 'd' : '-',
                        random() % 10000000, i % 2 ? "Mar" : "Nov", 1 + random() % 28,
                        i % 3 ? "2019" : "09:15", random_name(random));
  }
  return text;
}

// pure-ftpd's facts.
std::string mlsd_listing() {
  std::mt19937 random(2);
  std::string text;
  // The same one in ten are folders here; i in hexadecimal keeps each "unique" fact different.
  for (int i = 0; i < 100000; ++i)
    text += fmt::format("type={};size={};modify=2019{:02}{:02}101530;UNIX.mode=0644;UNIX.uid=1000;UNIX.gid=1000;"
                        "unique=803g{:x}; {}\r\n",
                        i % 10 ? "file" : "dir", random() % 10000000, 1 + random() % 12, 1 + random() % 28, i,
                        random_name(random));
  return text;
}

// The text is built once before the loop, so only parsing is timed, and DoNotOptimize keeps the
// unused result from being optimized away.
void BM_FtpListingUnix100k(benchmark::State& state) {
  const std::string text = unix_listing();
  for (auto _ : state) benchmark::DoNotOptimize(parse_listing(text, ListingProfile::Auto));
}
BENCHMARK(BM_FtpListingUnix100k)->Unit(benchmark::kMillisecond);

void BM_FtpListingMlsd100k(benchmark::State& state) {
  const std::string text = mlsd_listing();
  for (auto _ : state) benchmark::DoNotOptimize(parse_mlsd_listing(text));
}
BENCHMARK(BM_FtpListingMlsd100k)->Unit(benchmark::kMillisecond);

}  // namespace
