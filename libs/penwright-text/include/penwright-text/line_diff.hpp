// Line-diff algorithms over token ids: minimal Myers in linear space, and patience with Myers
// between its anchors. Neither recurses with the input's size (they keep a work list), so both
// may run on the UI thread's stack; neither has a time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace penwright::text {

enum class DiffTag : std::uint8_t { Equal, Delete, Insert, Replace };

// One operation, in text order. Counts are of tokens; a Delete has right_count 0 and an Insert
// left_count 0, their other index telling where they stand. A run of deletions and insertions with
// no equal token between is one Replace when it has both.
struct DiffOp {
  DiffTag tag = DiffTag::Equal;
  std::size_t left = 0;
  std::size_t left_count = 0;
  std::size_t right = 0;
  std::size_t right_count = 0;

  friend bool operator==(const DiffOp&, const DiffOp&) = default;
};

// A minimal diff (fewest deleted plus inserted tokens), in O((n + m) D) time and linear space.
std::vector<DiffOp> myers_diff(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right);

// Common head and tail stripped, anchored on tokens that occur once on each side (their longest
// increasing run), recursing between anchors; Myers where a range has no anchors.
std::vector<DiffOp> patience_diff(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right);

}  // namespace penwright::text

namespace penwright::text {

// `myers_diff` when the edit distance is at most `max_edits`, else nothing; the check costs
// O((n + m) · max_edits) whatever the answer.
std::optional<std::vector<DiffOp>> myers_diff_within(std::span<const std::uint32_t> left,
                                                     std::span<const std::uint32_t> right, std::size_t max_edits);

}  // namespace penwright::text
