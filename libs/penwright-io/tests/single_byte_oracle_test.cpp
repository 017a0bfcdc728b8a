// Every single-byte page against glibc iconv or Python's codecs, byte by byte over all 256 bytes.
//
// Each row names its source; the bytes that the row derives differently (the swapped LF/NL of the
// -SW pages, the euro-less and old Windows pages, CP875's substitution bytes) are compared with
// that derivation instead.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "penwright-io/encoding.hpp"

namespace penwright::io {
namespace {

struct Source {
  std::string tool = {};  // "iconv" or "python"
  std::string name = {};
  bool swap = false;               // 0x15 and 0x25 exchanged
  std::set<int> cleared = {};      // no character, whatever the source says
  std::set<int> from_python = {};  // taken from Python's codec `python_name` instead
  std::string python_name = {};
};

Source source_of(std::string_view row) {
  const std::string n(row);
  auto starts = [&](std::string_view p) { return n.rfind(p, 0) == 0; };
  static const std::map<std::string, std::string> windows = {
      {"CP5346", "CP1250"}, {"CP5347", "CP1251"}, {"CP5349", "CP1253"}, {"CP5350", "CP1254"},
      {"CP5351", "CP1255"}, {"CP5352", "CP1256"}, {"CP5353", "CP1257"}, {"CP5354", "CP1258"}};
  static const std::map<std::string, std::string> named = {
      {"ASCII", "ASCII"}, {"CP10000", "MACINTOSH"}, {"CP10029", "MAC-CENTRALEUROPE"},
      {"CP10007", "MAC-CYRILLIC"}, {"CP878", "KOI8-R"}, {"CP737", "CP737"}, {"CP1125", "CP1125"},
      {"CP874", "CP874"}, {"WIN-1252", "CP1252"}, {"CP37", "IBM037"}};
  static const std::map<std::string, std::string> python = {
      {"CP720", "cp720"}, {"CP10006", "mac_greek"}, {"CP10081", "mac_turkish"}};
  if (n.ends_with("-SW")) {
    Source s = source_of(n.substr(0, n.size() - 3));
    s.swap = true;
    return s;
  }
  if (n == "WIN-1252-old") {
    Source s = source_of("WIN-1252");
    s.cleared = {0x80, 0x8E, 0x9E};
    return s;
  }
  if (auto it = python.find(n); it != python.end()) return {.tool = "python", .name = it->second};
  if (auto it = named.find(n); it != named.end()) return {.tool = "iconv", .name = it->second};
  if (starts("WIN-")) {
    Source s{.tool = "iconv", .name = "CP" + n.substr(4)};
    s.cleared = {n == "WIN-1251" ? 0x88 : 0x80};
    return s;
  }
  if (auto it = windows.find(n); it != windows.end()) return {.tool = "iconv", .name = it->second};
  if (starts("ISO-8859-")) return {.tool = "iconv", .name = n};
  if (n == "CP875") {
    return {.tool = "iconv", .name = "IBM875", .from_python = {0x3F, 0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD},
            .python_name = "cp875"};
  }
  return {.tool = "iconv", .name = "IBM" + n.substr(2)};
}

std::string utf8_of(std::uint16_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Empty when equal, else the lines around the first difference of the two outputs.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 8 ? 0 : at - 8;
  return "at output byte " + std::to_string(at) + ": got \"" + got.substr(from, 24) + "\", want \"" +
         want.substr(from, 24) + "\"";
}

// Python's table for each codec the rows use: 256 numbers, -1 for a byte without a character.
std::map<std::string, std::vector<int>> python_tables(const testing::TempDir& dir) {
  const std::string script = dir.write("tables.py", R"(import sys
for codec in sys.argv[1:]:
    row = []
    for b in range(256):
        try:
            row.append(str(ord(bytes([b]).decode(codec))))
        except UnicodeDecodeError:
            row.append("-1")
    print(codec, " ".join(row))
)");
  const auto result = testing::run("python3 " + script + " cp720 mac_greek mac_turkish cp875");
  std::map<std::string, std::vector<int>> tables;
  if (result.status != 0) return tables;
  std::istringstream in(result.out);
  std::string codec;
  while (in >> codec) {
    auto& t = tables[codec];
    t.resize(256);
    for (auto& v : t) in >> v;
  }
  return tables;
}

// One iconv run to make: its command, and what it must print.
struct IconvRun {
  std::string row, charset, command, want;
  bool check_status = false;  // the run without -c must also succeed
};

TEST(SingleByteTables, MatchIconvAndPythonOverAll256Bytes) {
  testing::TempDir dir;
  const auto python = python_tables(dir);
  ASSERT_EQ(python.size(), 4u) << "python3 is needed as the oracle";
  int rows = 0;
  std::vector<IconvRun> runs;
  for (const auto& r : encodings()) {
    if (r.kind != EncodingKind::SingleByte) continue;
    ++rows;
    const auto& table = *r.table;
    const Source src = source_of(r.name);
    auto source_byte = [&](int b) { return src.swap && (b == 0x15 || b == 0x25) ? (b ^ 0x30) : b; };
    std::vector<int> defined, undefined;
    for (int b = 0; b < 256; ++b) {
      if (src.cleared.contains(b)) {
        EXPECT_EQ(table[b], 0xFFFF) << r.name << " byte " << b;
      } else if (src.from_python.contains(b)) {
        EXPECT_EQ(table[b], python.at(src.python_name)[b]) << r.name << " byte " << b;
      } else {
        (table[b] == 0xFFFF ? undefined : defined).push_back(b);
      }
    }
    if (src.tool == "python") {
      const auto& want = python.at(src.name);
      for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(table[b] == 0xFFFF ? -1 : table[b], want[source_byte(b)]) << r.name << " byte " << b;
      }
      continue;
    }
    // Each byte is followed by the page's LF, so that a composing converter (CP1255, CP1258)
    // cannot join neighbours and each byte's output stands on a line of its own.
    int lf = 0;
    while (lf < 256 && table[lf] != 0x0A) ++lf;
    ASSERT_LT(lf, 256) << r.name;
    const auto sep = static_cast<char>(source_byte(lf));
    std::string input, want;
    for (int b : defined) {
      input += static_cast<char>(source_byte(b));
      input += sep;
      want += utf8_of(table[b]) + "\n";
    }
    const std::string n = std::to_string(runs.size());
    const std::string file = dir.write("defined" + n, input).string();
    runs.push_back({std::string(r.name), src.name, "iconv -f " + src.name + " -t UTF-8 " + file + " 2>&1", want, true});

    // Bytes without a character are dropped by iconv -c, leaving only the separators.
    std::string bad;
    for (int b : undefined) {
      bad += static_cast<char>(source_byte(b));
      bad += sep;
    }
    const std::string bad_file = dir.write("undefined" + n, bad).string();
    runs.push_back({std::string(r.name), src.name + " -c", "iconv -c -f " + src.name + " -t UTF-8 " + bad_file + " 2>/dev/null",
                    std::string(undefined.size(), '\n')});
  }
  EXPECT_EQ(rows, 119);

  // One shell makes every run (starting one per run was most of the time): run i prints to out<i>
  // and leaves its exit status in status<i>.
  std::string script;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string out = (dir / ("out" + std::to_string(i))).string();
    script += runs[i].command + " > " + out + "; echo $? > " + out + ".status\n";
  }
  const auto all = testing::run("sh " + dir.write("runs.sh", script).string());
  ASSERT_EQ(all.status, 0) << all.out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const IconvRun& run = runs[i];
    const auto out = dir / ("out" + std::to_string(i));
    const std::string got = platform::testing::read_text(out);
    if (run.check_status) {
      EXPECT_EQ(platform::testing::read_text(out.string() + ".status"), "0\n") << run.row << ": " << got;
    }
    EXPECT_EQ(first_difference(got, run.want), "") << run.row << " from iconv " << run.charset;
  }
}

}  // namespace
}  // namespace penwright::io
