// The 50,000-line text of the print benchmarks: words, tabs and wide characters.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace penwright::bench {

inline std::string print_bench_text() {
  static constexpr std::array<std::string_view, 14> words = {
      "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda",
      "Gr\xC3\xBC\xC3\x9F" "e", "caf\xC3\xA9", "na\xC3\xAFve"};
  std::string text;
  for (std::size_t i = 0; i < 50'000; ++i) {
    if (i % 50 == 0) text += '\t';
    for (std::size_t k = 0; k < 10 + i % 13; ++k) {
      if (k > 0) text += ' ';
      text += words[(31 * i + 7 * k) % 14];
    }
    if (i % 100 == 0) text += " \xE4\xB8\xAD\xE6\x96\x87\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88";
    text += '\n';
  }
  return text;
}

}  // namespace penwright::bench
