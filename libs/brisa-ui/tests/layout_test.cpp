#include "brisa-ui/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brisa::ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

using Pairs = std::vector<std::pair<std::uint64_t, float>>;
using Indices = std::vector<std::uint64_t>;

TEST(SplitRect, PanesDividerAndClampedPosition) {
  struct Case {
    Rect rect;
    bool vertical;
    SplitPosition mode;
    float value, divider, minimum;
    SplitLayout expected;
  };
  const Rect wide{0, 0, 100, 50};
  const Case cases[] = {
      // The minimum 60 is cut to half the space (48).
      {wide, false, SplitPosition::Fraction, 0.5f, 4, 60,
       {{0, 0, 48, 50}, {48, 0, 52, 50}, {52, 0, 100, 50}, 48, 96}},
      {wide, false, SplitPosition::FromEnd, 10, 4, 60, {{0, 0, 48, 50}, {48, 0, 52, 50}, {52, 0, 100, 50}, 48, 96}},
      {wide, false, SplitPosition::FromStart, 70, 4, 10, {{0, 0, 70, 50}, {70, 0, 74, 50}, {74, 0, 100, 50}, 70, 96}},
      {wide, false, SplitPosition::FromEnd, 20, 4, 10, {{0, 0, 76, 50}, {76, 0, 80, 50}, {80, 0, 100, 50}, 76, 96}},
      // Too narrow for the divider: it takes all, both panes are empty.
      {{0, 0, 3, 50}, false, SplitPosition::Fraction, 0.5f, 4, 60, {{0, 0, 0, 50}, {0, 0, 3, 50}, {3, 0, 3, 50}, 0, 0}},
      {{10, 20, 110, 220}, true, SplitPosition::FromStart, 30, 4, 60,
       {{10, 20, 110, 80}, {10, 80, 110, 84}, {10, 84, 110, 220}, 60, 196}},
      // Negative zero counts as zero.
      {wide, false, SplitPosition::Fraction, 0.25f, -0.0f, -0.0f, {{0, 0, 25, 50}, {25, 0, 25, 50}, {25, 0, 100, 50}, 25, 100}},
      {{0, 0, 0, 0}, true, SplitPosition::Fraction, 0.5f, 4, 60, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto got = split_rect(c.rect, c.vertical, c.mode, c.value, c.divider, c.minimum);
    ASSERT_TRUE(got.has_value()) << c.rect.x1 << " " << c.value;
    EXPECT_EQ(*got, c.expected) << c.rect.x1 << " " << c.value;
  }
}

TEST(SplitRect, UnusableInputsGiveNothing) {
  struct Case {
    Rect rect;
    float value, divider, minimum;
  };
  const Case cases[] = {
      {{0, 0, 100, 50}, kNaN, 4, 60},
      {{0, 0, 100, 50}, kInf, 4, 60},
      {{0, 0, 100, 50}, 0.5f, -1, 60},
      {{0, 0, 100, 50}, 0.5f, kInf, 60},
      {{0, 0, 100, 50}, 0.5f, 4, -1},
      {{0, 0, 100, 50}, 0.5f, 4, kNaN},
      {{100, 0, 0, 50}, 0.5f, 4, 60},
      {{0, 50, 100, 0}, 0.5f, 4, 60},
      {{kNaN, 0, 100, 50}, 0.5f, 4, 60},
      {{0, 0, kInf, 50}, 0.5f, 4, 60},
      {{-kMax, 0, kMax, 50}, 0.5f, 4, 60},  // finite corners, infinite width
  };
  for (const Case& c : cases)
    EXPECT_FALSE(split_rect(c.rect, false, SplitPosition::Fraction, c.value, c.divider, c.minimum).has_value())
        << c.rect.x0 << " " << c.rect.x1 << " " << c.value << " " << c.divider << " " << c.minimum;
}

TEST(LayoutTableColumns, ShowsShrinksOrHides) {
  struct Case {
    std::vector<float> widths;
    std::uint64_t focus;
    float available, minimum, overflow;
    RowFit expected;
  };
  const Case cases[] = {
      {{}, 0, 100, 48, 28, {}},
      {{100, 200}, 0, 300, 48, 28, {{{0, 100}, {1, 200}}, {}, 0}},
      {{300, 200, 100}, 0, 450, 48, 28, {{{0, 175}, {1, 175}, {2, 100}}, {}, 0}},
      {{500}, 0, 300, 48, 28, {{{0, 300}}, {}, 0}},
      // Focus column first, then the others in order while their floors fit the budget 122.
      {{100, 100, 100, 100}, 2, 150, 48, 28, {{{0, 61}, {2, 61}}, {1, 3}, 28}},
      // A focus index beyond the columns is the last; a later narrow column still fits.
      {{100, 100, 10}, 9, 100, 48, 20, {{{0, 70}, {2, 10}}, {1}, 20}},
      // An overflow wider than the room takes it all; the focus column is still listed.
      {{100, 100}, 1, 50, 48, 80, {{{1, 0}}, {0}, 50}},
      // NaN and negative count as 0, huge as 1,000,000.
      {{kNaN, -5, 3e6f}, 0, 2e6f, 48, 28, {{{0, 0}, {1, 0}, {2, 1e6f}}, {}, 0}},
      {{-kInf, 100}, 0, kNaN, 48, 28, {{{0, 0}}, {1}, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layout_table_columns(c.widths, c.focus, c.available, c.minimum, c.overflow), c.expected)
        << c.widths.size() << " columns, available " << c.available;
}

TEST(LayoutTableColumns, ClampColumnWidth) {
  const std::pair<float, float> cases[] = {{kNaN, 0},   {kInf, 0},    {-kInf, 0},  {-1, 0},
                                           {-0.0f, 0},  {12.5f, 12.5f}, {1e6f, 1e6f}, {1e6f + 64, 1e6f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(clamp_column_width(in), out) << in;
}

TEST(LayoutTableColumns, ShrinkNeverGoesBelowOwnOrMinimumNorWidens) {
  const std::vector<float> widths{30, 400, 200};
  // Column 0 keeps 30 (below the minimum); index 7 is beyond the list and counts as 0.
  EXPECT_EQ(shrink_column_widths(widths, Indices{2, 0, 1, 7}, 330, 48), (Pairs{{2, 150}, {0, 30}, {1, 150}, {7, 0}}));
  // Enough room: every column keeps its width.
  EXPECT_EQ(shrink_column_widths(widths, Indices{0, 2}, 1000, 48), (Pairs{{0, 30}, {2, 200}}));
  // Not even the floors fit: handed out in order from the remainder.
  EXPECT_EQ(shrink_column_widths(widths, Indices{1, 2, 0}, 70, 48), (Pairs{{1, 48}, {2, 22}, {0, 0}}));
}

TEST(FitColumnWidths, LeadingRunBeforeOverflow) {
  struct Case {
    std::vector<float> widths;
    float available, gap, overflow;
    std::optional<RowFit> expected;
  };
  const Case cases[] = {
      {{}, 0, 10, 50, RowFit{}},
      {{100, 100, 100}, 320, 10, 50, RowFit{{{0, 100}, {1, 100}, {2, 100}}, {}, 0}},
      {{100, 100, 100}, 319, 10, 50, RowFit{{{0, 100}, {1, 100}}, {2}, 50}},
      {{100, 100, 100}, 319, 10, 320, std::nullopt},
      {{300, 10, 10}, 310, 0, 20, RowFit{{}, {0, 1, 2}, 20}},
      // The walk stops at the first item that does not fit: the narrow one after it stays hidden.
      {{50, 200, 5}, 200, 0, 40, RowFit{{{0, 50}}, {1, 2}, 40}},
      {{}, -0.0f, 10, 50, RowFit{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_column_widths(c.widths, c.available, c.gap, c.overflow), c.expected)
        << c.widths.size() << " items, available " << c.available;
}

TEST(FitColumnWidths, OutOfLimitsGiveNothing) {
  const std::vector<float> ok{10, 10};
  struct Case {
    std::vector<float> widths;
    float available, gap, overflow;
  };
  const Case cases[] = {
      {std::vector<float>(4097, 1.0f), 10, 0, 5},
      {{10, 0}, 100, 0, 5},
      {{10, -0.0f}, 100, 0, 5},
      {{10, -3}, 100, 0, 5},
      {{10, kNaN}, 100, 0, 5},
      {{10, kInf}, 100, 0, 5},
      {{10, 1e6f + 64}, 100, 0, 5},
      {ok, -1, 0, 5},
      {ok, kNaN, 0, 5},
      {ok, 1e6f + 64, 0, 5},
      {ok, 100, -1, 5},
      {ok, 100, kInf, 5},
      {ok, 100, 0, 0},
      {ok, 100, 0, -0.0f},
      {ok, 100, 0, kNaN},
      {ok, 100, 0, 1e6f + 64},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(fit_column_widths(c.widths, c.available, c.gap, c.overflow).has_value())
        << c.widths.size() << " items, available " << c.available << " gap " << c.gap << " overflow " << c.overflow;
  EXPECT_TRUE(fit_column_widths(std::vector<float>(4096, 1.0f), 1e6f, 1e6f, 1e6f).has_value());
}

}  // namespace
}  // namespace brisa::ui
