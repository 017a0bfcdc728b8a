// Which items of a row of known widths fit the width the row has, the rest reached through one
// overflow item placed after those shown. Items are shown at their own width or hidden, never shrunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace brisa::ui {

struct RowFit {
  std::vector<std::pair<std::uint64_t, float>> visible;  // (index, width), in index order
  std::vector<std::uint64_t> hidden;                     // in index order
  float overflow_width = 0;                              // 0 when nothing is hidden
  friend bool operator==(const RowFit&, const RowFit&) = default;
};

inline constexpr std::size_t kMaxRowItems = 4096;
inline constexpr float kMaxRowLength = 1'000'000.0f;

// The number of leading items whose widths, each followed by one gap, stay within `budget`.
std::size_t count_fitting(std::span<const float> widths, double budget, float gap);

// Nothing for more than kMaxRowItems items, a width outside (0, kMaxRowLength], an available width or
// gap outside [0, kMaxRowLength], an overflow width outside (0, kMaxRowLength], any of them not
// finite, or when the items do not all fit and not even the overflow item does.
std::optional<RowFit> fit_column_widths(std::span<const float> widths, float available, float gap,
                                        float overflow_width);

}  // namespace brisa::ui
