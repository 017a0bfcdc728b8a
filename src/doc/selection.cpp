// Ordering and merging carets and selections.
#include "doc/selection.hpp"

#include <algorithm>
#include <numeric>

namespace penwright::doc {

// Sorts indices instead of the selections, so the input stays untouched and the primary can still
// be told by its input index. One sweep then either widens the last output entry or adds a new
// one.
NormalizedSelections normalize_selections(const std::vector<Selection>& selections, std::size_t primary) {
  if (selections.empty()) return {{Selection{}}, 0};
  std::vector<std::size_t> order(selections.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Selection& x = selections[a];
    const Selection& y = selections[b];
    return x.start() != y.start() ? x.start() < y.start() : x.end() < y.end();
  });
  NormalizedSelections out;
  out.selections.reserve(selections.size());
  for (std::size_t index : order) {
    const Selection& s = selections[index];
    // With starts in ascending order, only the last output entry can reach s; >= also joins ranges
    // that merely touch.
    if (!out.selections.empty() && out.selections.back().end() >= s.start()) {
      Selection& last = out.selections.back();
      std::uint64_t lo = std::min(last.start(), s.start());
      std::uint64_t hi = std::max(last.end(), s.end());
      // {6,1} followed by {4,8} gives lo 1 and hi 8, stored as {8,1} because the earlier one was
      // backward.
      last = last.head < last.anchor ? Selection{hi, lo} : Selection{lo, hi};
    } else {
      out.selections.push_back(s);
    }
    if (index == primary) out.primary = out.selections.size() - 1;
  }
  return out;
}

}  // namespace penwright::doc
