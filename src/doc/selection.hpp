// Carets and selected ranges, and their ordered, non-overlapping form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace penwright::doc {

// A caret (anchor == head) or a selected range; backward when head < anchor.
struct Selection {
  std::uint64_t anchor = 0;
  std::uint64_t head = 0;

  std::uint64_t start() const { return anchor < head ? anchor : head; }
  std::uint64_t end() const { return anchor < head ? head : anchor; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct NormalizedSelections {
  std::vector<Selection> selections;
  std::size_t primary = 0;
};

// Sorted by (start, end), with overlapping or touching selections merged into the earlier one's
// direction; the primary index follows its selection (0 when it was not an index of the input).
// An empty list gives one caret at 0.
NormalizedSelections normalize_selections(const std::vector<Selection>& selections, std::size_t primary);

}  // namespace penwright::doc
