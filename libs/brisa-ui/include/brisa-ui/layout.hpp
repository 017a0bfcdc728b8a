// Pure geometry for panes and table rows: splitting a rectangle into two panes and a divider, and
// choosing which columns of a row are shown, and how wide, when their natural widths do not fit.
#pragma once

#include "brisa-ui/rect.hpp"
#include "brisa-ui/row_fit.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace brisa::ui {

// How split_rect reads its position value: a share of the space, a distance from the start, or from the end.
enum class SplitPosition : std::uint8_t { Fraction = 0, FromStart = 1, FromEnd = 2 };

struct SplitLayout {
  Rect first;    // left or top pane
  Rect divider;
  Rect second;   // right or bottom pane
  float position = 0;  // extent of the first pane along the split axis
  float space = 0;     // extent along the split axis minus the divider
  friend bool operator==(const SplitLayout&, const SplitLayout&) = default;
};

// `vertical` false: left and right panes; true: top and bottom. Each pane gets at least
// `minimum_pane`, or half the space when that is less. Nothing for a non-finite or inverted
// rectangle, a non-finite value, or a negative or non-finite divider or minimum.
std::optional<SplitLayout> split_rect(Rect rect, bool vertical, SplitPosition mode, float value, float divider,
                                      float minimum_pane);

// A non-finite width becomes 0; any other is limited to [0, 1,000,000].
float clamp_column_width(float width);

// The chosen columns' widths (index, width) in the order of `chosen`, narrowed under one common
// ceiling so that they fit `available`; a column is never narrowed below its own width or the
// minimum, whichever is smaller, and never widened. An index beyond `widths` counts as width 0.
std::vector<std::pair<std::uint64_t, float>> shrink_column_widths(std::span<const float> widths,
                                                                  std::span<const std::uint64_t> chosen,
                                                                  float available, float minimum_width);

// Which columns are shown and how wide; the focus column (the last when the index is beyond them) is
// always shown, and an overflow item of `overflow_width` takes the place of the hidden ones.
RowFit layout_table_columns(std::span<const float> widths, std::uint64_t focus, float available,
                            float minimum_width, float overflow_width);

}  // namespace brisa::ui
