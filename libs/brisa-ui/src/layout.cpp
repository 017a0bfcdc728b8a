// Splitting a rectangle into panes and fitting a table row's columns.
#include "brisa-ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace brisa::ui {
namespace {

constexpr float kMaxColumnWidth = 1'000'000.0f;
// 32 halvings narrow a range of 1,000,000 to about 0.0002.
constexpr int kBisectionSteps = 32;

bool finite(float v) { return std::isfinite(v); }

// A column's width under the ceiling: never above its own width, never below the smaller of its own
// width and the minimum.
float width_at(float width, float ceiling, float minimum) {
  return std::min(width, std::max(ceiling, std::min(width, minimum)));
}

// An index past the end counts as a column of no width.
float width_of(std::span<const float> widths, std::uint64_t index) {
  return index < widths.size() ? widths[index] : 0.0f;
}

// The sum never falls as the ceiling rises, which the bisection in shrink_column_widths depends
// on. It adds in double to limit rounding over many columns.
double sum_at(std::span<const float> chosen_widths, float ceiling, float minimum) {
  double sum = 0;
  for (const float w : chosen_widths) sum += width_at(w, ceiling, minimum);
  return sum;
}

}  // namespace

std::optional<SplitLayout> split_rect(Rect r, bool vertical, SplitPosition mode, float value, float divider,
                                      float minimum_pane) {
  if (!finite(r.x0) || !finite(r.y0) || !finite(r.x1) || !finite(r.y1) || r.x1 < r.x0 || r.y1 < r.y0) return std::nullopt;
  const float width = r.x1 - r.x0, height = r.y1 - r.y0;
  // Two finite corners can still be too far apart for a float, so the differences are checked as
  // well.
  if (!finite(width) || !finite(height) || !finite(value)) return std::nullopt;
  // A negative zero compares equal to zero and passes.
  if (!finite(divider) || divider < 0 || !finite(minimum_pane) || minimum_pane < 0) return std::nullopt;

  // Vertical means the panes lie one above the other, so the height is divided.
  const float extent = vertical ? height : width;
  // A divider wider than the rectangle takes all of it, which keeps the space from going negative.
  divider = std::min(divider, extent);
  const float space = extent - divider;
  // Kept in double, where the product of any two finite floats cannot overflow; the clamp then
  // brings it back into range.
  double wanted = 0;
  switch (mode) {
    case SplitPosition::Fraction: wanted = static_cast<double>(value) * space; break;
    case SplitPosition::FromStart: wanted = value; break;
    case SplitPosition::FromEnd: wanted = static_cast<double>(space) - value; break;
  }
  // The margin is at most half the space, so the limits of the clamp cannot cross. With a space of
  // 100 and a minimum of 80, both panes get 50.
  const float margin = std::min(minimum_pane, space * 0.5f);
  const float position = static_cast<float>(std::clamp(wanted, static_cast<double>(margin),
                                                       static_cast<double>(space) - margin));

  const float start = vertical ? r.y0 : r.x0, end = vertical ? r.y1 : r.x1;
  // Adding to a large start can round past the far edge, so both cuts are held to the end.
  const float first_end = std::min(start + position, end);
  const float divider_end = std::min(first_end + divider, end);
  // All three start as the whole rectangle, so only the edges along the split need to change.
  SplitLayout out{r, r, r, position, space};
  if (vertical) {
    out.first.y1 = first_end;
    out.divider.y0 = first_end;
    out.divider.y1 = divider_end;
    out.second.y0 = divider_end;
  } else {
    out.first.x1 = first_end;
    out.divider.x0 = first_end;
    out.divider.x1 = divider_end;
    out.second.x0 = divider_end;
  }
  return out;
}

// NaN and infinities become 0, so one bad width cannot spoil the sums.
float clamp_column_width(float width) { return finite(width) ? std::clamp(width, 0.0f, kMaxColumnWidth) : 0.0f; }

// Cuts the widest columns to a common ceiling and leaves narrower ones alone. Widths of 50, 100
// and 200 in 250 with a minimum of 20 give a ceiling of 100, and so 50, 100 and 100.
std::vector<std::pair<std::uint64_t, float>> shrink_column_widths(std::span<const float> widths,
                                                                  std::span<const std::uint64_t> chosen,
                                                                  float available, float minimum_width) {
  std::vector<float> chosen_widths(chosen.size());
  std::ranges::transform(chosen, chosen_widths.begin(), [&](std::uint64_t i) { return width_of(widths, i); });
  float highest = minimum_width;
  double natural = 0;
  for (const float w : chosen_widths) {
    highest = std::max(highest, w);
    natural += w;
  }
  float ceiling = highest;
  if (natural > available) {
    float low = minimum_width, high = highest;
    for (int step = 0; step < kBisectionSteps; ++step) {
      const float mid = low + (high - low) * 0.5f;
      (sum_at(chosen_widths, mid, minimum_width) <= available ? low : high) = mid;
    }
    // The low end is the side that fits, provided the columns fit at the minimum width.
    ceiling = low;
  }
  std::vector<std::pair<std::uint64_t, float>> out;
  out.reserve(chosen.size());
  float remainder = available;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    // The remainder catches rounding, and also columns too wide even at the minimum: the last ones
    // then shrink, down to zero if need be.
    const float w = std::min(width_at(chosen_widths[k], ceiling, minimum_width), remainder);
    out.emplace_back(chosen[k], w);
    remainder = std::max(remainder - w, 0.0f);
  }
  return out;
}

// Tries the gentlest fit first: natural widths, then shrinking all columns, then hiding some
// behind an overflow area. A lone column takes the available width, even below the minimum.
RowFit layout_table_columns(std::span<const float> raw_widths, std::uint64_t focus, float available,
                            float minimum_width, float overflow_width) {
  available = clamp_column_width(available);
  minimum_width = clamp_column_width(minimum_width);
  overflow_width = clamp_column_width(overflow_width);
  std::vector<float> widths(raw_widths.size());
  std::ranges::transform(raw_widths, widths.begin(), clamp_column_width);
  RowFit fit;
  if (widths.empty()) return fit;

  double natural = 0, floor = 0;
  for (const float w : widths) {
    natural += w;
    // A column narrower than the minimum counts with its own width, as shrinking never widens it.
    floor += std::min(w, minimum_width);
  }
  if (natural <= available) {
    for (std::size_t i = 0; i < widths.size(); ++i) fit.visible.emplace_back(i, widths[i]);
    return fit;
  }
  if (widths.size() == 1) {
    fit.visible.emplace_back(0, available);
    return fit;
  }
  if (floor <= available) {
    std::vector<std::uint64_t> all(widths.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    fit.visible = shrink_column_widths(widths, all, available, minimum_width);
    return fit;
  }

  const float overflow = std::min(overflow_width, available);
  const float budget = available - overflow;
  // A focus past the end means the last column.
  const std::uint64_t shown_focus = std::min<std::uint64_t>(focus, widths.size() - 1);
  // The focused column's room is set aside before the others are tried, so it is never hidden.
  double running = std::min(widths[shown_focus], minimum_width);
  std::vector<std::uint64_t> shown;
  // With four columns of 100, a minimum of 50, 170 available, an overflow of 20 and focus on
  // column 2, the budget is 150. Columns 0 and 1 bring the total to 150, column 2 is already
  // counted, and column 3 is hidden. A narrow column can still be shown after a wider one was
  // hidden.
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i == shown_focus) {
      shown.push_back(i);
      continue;
    }
    const float floor_width = std::min(widths[i], minimum_width);
    if (running + floor_width <= budget) {
      running += floor_width;
      shown.push_back(i);
    } else {
      fit.hidden.push_back(i);
    }
  }
  // Shares out the whole budget, so the shown columns may grow from the minimum back towards their
  // own widths.
  fit.visible = shrink_column_widths(widths, shown, budget, minimum_width);
  fit.overflow_width = overflow;
  return fit;
}

}  // namespace brisa::ui
