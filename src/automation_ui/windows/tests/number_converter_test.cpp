// Reading and writing the Number Converter's values, against its own cases and against Python.
#include <gtest/gtest.h>
#include <platform/testing/support.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "automation_ui/windows/number_converter.hpp"

namespace penwright::automation_ui {
namespace {

// Only the sign bit is set. The shift is done unsigned because 2^127 does not fit a signed 128-bit
// value; the cast then gives -2^127.
constexpr Int128 min_value = static_cast<Int128>(UInt128{1} << 127);
constexpr Int128 max_value = static_cast<Int128>((UInt128{1} << 127) - 1);

// Puts success and failure into one string, so a single column of the case table can hold either:
// 255 gives "255 FF 377 11111111", a refusal gives "error: " and its text.
std::string rows_text(const std::expected<Int128, std::string>& parsed) {
  if (!parsed) return "error: " + parsed.error();
  std::string out;
  for (const NumberRow& row : number_rows(*parsed)) out += (out.empty() ? "" : " ") + row.text;
  return out;
}

// A prefix overrides the chosen base, so "0o777" reads as octal in base 2. In base 16, though,
// "0b1010" is all hex digits and reads as B1010, which is 11 * 65536 + 4112 = 725008.
TEST(ParseNumber, CasesOfEachRule) {
  const std::string min_hex = "-8" + std::string(31, '0');
  const struct {
    std::string input;
    std::uint32_t base;
    std::string rows;
  } cases[] = {
      {"ff", 16, "255 FF 377 11111111"},
      {"0b1010", 10, "10 A 12 1010"},
      {"0b1010", 16, "725008 B1010 2610020 10110001000000010000"},
      {"0o777", 2, "511 1FF 777 111111111"},
      {"0O777", 16, "511 1FF 777 111111111"},
      {"0x", 10, "error: Not a base-16 number"},
      {"-", 10, "error: Not a base-10 number"},
      {"1_000 000", 10, "1000000 F4240 3641100 11110100001001000000"},
      {"\t1\xE2\x80\x83" "2\n", 10, "12 C 14 1100"},  // an em space inside
      {"___", 10, "error: Enter a number"},
      {"", 10, "error: Enter a number"},
      {"-255", 10, "-255 -FF -377 -11111111"},
      {"+0x+10", 8, "16 10 20 10000"},
      {"--1", 10, "error: Not a base-10 number"},
      {"12a", 10, "error: Not a base-10 number"},
      {"9", 8, "error: Not a base-8 number"},
      {"0", 2, "0 0 0 0"},
      {"-0", 10, "0 0 0 0"},
      {"-0x8" + std::string(31, '0'), 10, "-170141183460469231731687303715884105728 " + min_hex + " -2" +
                                                  std::string(42, '0') + " -1" + std::string(127, '0')},
      {"170141183460469231731687303715884105728", 10, "error: The number is too large"},  // 2^127
      {"0x1" + std::string(32, '0'), 10, "error: Not a base-16 number"},                  // 2^128
      {"0x" + std::string(32, 'f'), 10, "error: The number is too large"},                // 2^128 - 1
      {"12", 7, "12 C 14 1100"},  // a base the combo does not offer reads as decimal
      {"\xFF", 10, "error: Not a base-10 number"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_text(parse_number(c.input, c.base)), c.rows) << c.input << " " << c.base;
  // The magnitude 2^127 is accepted here because of the minus sign; the same magnitude without it
  // is one above max_value and is refused in the table.
  EXPECT_EQ(parse_number("-0x8" + std::string(31, '0'), 10), min_value);
  EXPECT_EQ(parse_number("0x7" + std::string(31, 'f'), 10), max_value);
  EXPECT_EQ(number_base_name(7), "Decimal");
}

// Random values over the whole range, in the four bases, equal Python's format() and read back.
TEST(ParseNumber, RowsEqualPythonsFormatOverTheWholeRange) {
  platform::testing::TempDir dir;
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(20261216);
  std::vector<Int128> values{min_value, max_value, 0, -1, 1};
  while (values.size() < 10000) {
    const int bits = static_cast<int>(random() % 128) + 1;  // every magnitude size, not only huge ones
    UInt128 v = (static_cast<UInt128>(random()) << 64) | random();
    // A width of 3 keeps the bits under 8 - 1 = 7. Width 128 skips the mask, since shifting a
    // 128-bit value by 128 is undefined.
    if (bits < 128) v &= (UInt128{1} << bits) - 1;
    values.push_back(static_cast<Int128>(v));
  }
  {
    // The inner block ends the stream's life, so the values are flushed and closed before Python
    // opens the file.
    std::ofstream out(dir / "values.txt");
    // The high half is written signed and the low half unsigned, which the script joins as hi *
    // 2**64 + lo: -1 becomes "-1 18446744073709551615" and adds up to -1 again.
    for (const Int128 v : values)
      out << static_cast<std::int64_t>(v >> 64) << ' ' << static_cast<std::uint64_t>(v) << '\n';
  }
  // The letters in 'dXob' must stand in the order of number_row_bases, because the words are
  // matched to the bases by position below.
  const std::string script =
      "import sys\n"
      "out = open(sys.argv[2], 'w')\n"
      "for line in open(sys.argv[1]):\n"
      "    hi, lo = map(int, line.split()); v = hi * 2**64 + lo\n"
      "    out.write(' '.join(format(v, f) for f in 'dXob') + '\\n')\n";
  platform::testing::write_text(dir / "rows.py", script);
  // The quotes keep a temporary path with spaces as one shell argument.
  const std::string command = "python3 '" + (dir / "rows.py").string() + "' '" + (dir / "values.txt").string() +
                              "' '" + (dir / "python.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream python(dir / "python.txt");
  std::string line;
  // Values and output lines are walked in step, so a missing line has to stop the test instead of
  // shifting the later comparisons.
  for (const Int128 v : values) {
    ASSERT_TRUE(std::getline(python, line));
    std::istringstream words(line);
    std::string word;
    for (const std::uint32_t base : number_row_bases) {
      words >> word;
      ASSERT_EQ(format_number(v, base), word);
      // Python's words carry no prefix and no leading zero, so the base passed in decides how they
      // are read.
      ASSERT_EQ(parse_number(word, base), v) << word;
    }
  }
}

}  // namespace
}  // namespace penwright::automation_ui
