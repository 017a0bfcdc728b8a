// penwright-columns: the column operations on a file, result on standard output (for checks against
// other tools). Rows and columns count from 0, the last row and the end column as the library takes them.
//   cells FILE FIRST LAST START END TAB       the block's cells, each followed by LF
//   delete FILE FIRST LAST START END TAB
//   numbers FILE FIRST LAST COLUMN START INCREMENT [hex] [zero]
//   sum FILE [FIRST LAST START END]           the sum printed with ten decimals
//   fixed FILE DELIMITER keep|drop quotes|plain   widths measured, then converted
//   delimited FILE WIDTHS DELIMITER
//   widths FILE DELIMITER                      the measured widths (quotes honoured), joined by ","
// Exit 1 with the library's error text, 2 on a usage error.
//   each LIST   runs every line of LIST, "OUT<TAB>command<TAB>argument...", as a run of its own would,
//               with its output in OUT, its error output in OUT.err and its exit code in OUT.code
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "penwright-text/column.hpp"
#include "run_each.hpp"

namespace {

using namespace penwright::text;

struct Usage {};

template <class T>
T number(const std::string& s) {
  T v{};
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || ptr != s.data() + s.size()) throw Usage{};
  return v;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Usage{};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int show(const std::expected<std::string, ColumnError>& result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().text().c_str());
    return 1;
  }
  std::fwrite(result->data(), 1, result->size(), stdout);
  return 0;
}

int run(const std::vector<std::string>& a) {
  if (a.size() < 2) throw Usage{};
  const std::string text = read_file(a[1]);
  const auto block_at = [&](std::size_t i) {
    return ColumnBlock{number<std::uint64_t>(a.at(i)), number<std::uint64_t>(a.at(i + 1)),
                       number<std::uint64_t>(a.at(i + 2)), number<std::uint64_t>(a.at(i + 3))};
  };
  if (a[0] == "cells" && a.size() == 7) {
    const auto cells = cut_columns(text, block_at(2), number<std::uint64_t>(a[6]));
    if (!cells) return show(std::unexpected(cells.error()));
    for (const std::string& cell : *cells) std::printf("%s\n", cell.c_str());
    return 0;
  }
  if (a[0] == "delete" && a.size() == 7) return show(delete_columns(text, block_at(2), number<std::uint64_t>(a[6])));
  if (a[0] == "numbers" && a.size() >= 7) {
    NumberOptions options{number<std::int64_t>(a[5]), number<std::int64_t>(a[6])};
    for (std::size_t i = 7; i < a.size(); ++i) {
      if (a[i] == "hex") options.hex = true;
      else if (a[i] == "zero") options.leading_zero = true;
      else throw Usage{};
    }
    return show(insert_number_column(text, number<std::uint64_t>(a[2]), number<std::uint64_t>(a[3]),
                                     number<std::uint64_t>(a[4]), false, 0, options, 4));
  }
  if (a[0] == "sum" && (a.size() == 2 || a.size() == 6)) {
    const auto sum = sum_numbers(text, a.size() == 6 ? std::optional(block_at(2)) : std::nullopt, 4);
    if (!sum) return show(std::unexpected(sum.error()));
    std::printf("%s\n", fmt::format("{:.10f}", sum->sum).c_str());
    return 0;
  }
  if (a[0] == "fixed" && a.size() == 5) {
    const auto delimiter = delimiter_char(a[2]);
    if (!delimiter) throw Usage{};
    const bool quotes = a[4] == "quotes";
    return show(to_fixed_width(text, *delimiter, measure_field_widths(text, *delimiter, quotes, 4), quotes,
                               a[3] == "keep", 4));
  }
  if (a[0] == "delimited" && a.size() == 4) {
    const auto widths = parse_field_widths(a[2]);
    const auto delimiter = delimiter_char(a[3]);
    if (!widths) return show(std::unexpected(widths.error()));
    if (!delimiter) throw Usage{};
    return show(to_delimited(text, *widths, *delimiter, 4));
  }
  if (a[0] == "widths" && a.size() == 3) {
    const auto delimiter = delimiter_char(a[2]);
    if (!delimiter) throw Usage{};
    std::printf("%s\n", fmt::format("{}", fmt::join(measure_field_widths(text, *delimiter, true, 4), ",")).c_str());
    return 0;
  }
  throw Usage{};
}

int run_command(const std::vector<std::string>& words) {
  try {
    return run(words);
  } catch (const Usage&) {
    std::fprintf(stderr, "usage: see the head of column_main.cpp\n");
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 2 && words[0] == "each") return penwright::text::testing::run_each(words[1], run_command) ? 0 : 2;
  return run_command(words);
}
