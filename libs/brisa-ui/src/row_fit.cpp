// Fitting a row of fixed-width items before an overflow item.
#include "brisa-ui/row_fit.hpp"

#include <cmath>

namespace brisa::ui {
namespace {

// Splits a row into visible and hidden item indices, keeping room for an overflow item when the
// whole row does not fit. Lengths are checked first, and a bad one, or too little room for even
// the overflow item, gives no result.
bool length_ok(float v, bool zero_allowed) {
  return std::isfinite(v) && (zero_allowed ? v >= 0 : v > 0) && v <= kMaxRowLength;
}

}  // namespace

std::size_t count_fitting(std::span<const float> widths, double budget, float gap) {
  double running = 0;
  std::size_t count = 0;
  for (const float w : widths) {
    // Each item pays for the gap after it, since the overflow item follows. Widths 50, 50, 50 with
    // gap 10, available 150 and overflow 20 leave a budget of 130: 60 and 120 fit, 180 does not,
    // so two show.
    const double candidate = running + w + gap;
    if (candidate > budget) break;
    running = candidate;
    ++count;
  }
  return count;
}

std::optional<RowFit> fit_column_widths(std::span<const float> widths, float available, float gap,
                                        float overflow_width) {
  if (widths.size() > kMaxRowItems || !length_ok(available, true) || !length_ok(gap, true) ||
      !length_ok(overflow_width, false))
    return std::nullopt;
  double total = 0;
  for (const float w : widths) {
    if (!length_ok(w, false)) return std::nullopt;
    total += w;
  }
  // No gap follows the last item here; the guard keeps size() - 1 from wrapping on an empty row.
  if (!widths.empty()) total += static_cast<double>(gap) * static_cast<double>(widths.size() - 1);

  RowFit fit;
  if (available >= total) {
    for (std::size_t i = 0; i < widths.size(); ++i) fit.visible.emplace_back(i, widths[i]);
    return fit;
  }
  if (available < overflow_width) return std::nullopt;
  const double budget = static_cast<double>(available) - overflow_width;
  const std::size_t shown = count_fitting(widths, budget, gap);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i < shown)
      fit.visible.emplace_back(i, widths[i]);
    else
      fit.hidden.push_back(i);
  }
  fit.overflow_width = overflow_width;
  return fit;
}

}  // namespace brisa::ui
