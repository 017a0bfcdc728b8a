// Myers (middle snake, linear space) and patience diffs, both driven by a work list of ranges.
#include "penwright-text/line_diff.hpp"

#include <algorithm>
#include <unordered_map>

namespace penwright::text {

namespace {

using Tokens = std::span<const std::uint32_t>;

// Turns two token sequences into a list of edit operations. Ranges wait on a work list;
// strip_common moves their equal ends into the matches, and what remains is split around a middle
// snake or, for patience, at anchors. Patience ranges without anchors go to myers_ranges at the
// end. Matches are therefore collected out of order, and to_ops sorts them and turns the gaps
// between them into replace, delete or insert operations.
struct Match {
  std::size_t left;
  std::size_t right;
  std::size_t count;
};

// Both ends are half-open, and positions refer to the whole sequences, so matches from any range
// can be mixed.
struct Range {
  std::size_t left_begin, left_end, right_begin, right_end;
};

// Moves equal heads and tails of a range into `matches`.
void strip_common(Tokens a, Tokens b, Range& r, std::vector<Match>& matches) {
  std::size_t head = 0;
  while (r.left_begin + head < r.left_end && r.right_begin + head < r.right_end &&
         a[r.left_begin + head] == b[r.right_begin + head])
    ++head;
  if (head) matches.push_back({r.left_begin, r.right_begin, head});
  r.left_begin += head;
  r.right_begin += head;
  // The tail is counted after the head has been cut off, so no token is matched twice when one
  // side is a short repeat of the other.
  std::size_t tail = 0;
  while (r.left_end - tail > r.left_begin && r.right_end - tail > r.right_begin &&
         a[r.left_end - tail - 1] == b[r.right_end - tail - 1])
    ++tail;
  if (tail) matches.push_back({r.left_end - tail, r.right_end - tail, tail});
  r.left_end -= tail;
  r.right_end -= tail;
}

// The middle snake of a range whose two sides are non-empty and differ at both ends.
class MiddleSnake {
 public:
  // Sized for the whole input once, so find() can reuse both arrays for every smaller range. They
  // need no clearing, because each round reads only the seeds and entries written earlier in the
  // same call.
  explicit MiddleSnake(std::size_t max_tokens) : forward_(2 * max_tokens + 3), backward_(2 * max_tokens + 3) {}

  // The snake's start and end, as (left, right) pairs.
  std::pair<Match, Match> find(Tokens a, Tokens b, const Range& r) {
    const auto n = static_cast<std::ptrdiff_t>(r.left_end - r.left_begin);
    const auto m = static_cast<std::ptrdiff_t>(r.right_end - r.right_begin);
    // A diagonal is k = x - y. The backward search counts from the far corner, so its diagonal
    // delta - k is the same line as forward diagonal k.
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t offset = (n + m + 1) / 2 + 1;
    const auto A = [&](std::ptrdiff_t x) { return a[r.left_begin + static_cast<std::size_t>(x)]; };
    const auto B = [&](std::ptrdiff_t y) { return b[r.right_begin + static_cast<std::size_t>(y)]; };
    auto vf = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return forward_[static_cast<std::size_t>(k + offset)]; };
    auto vb = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return backward_[static_cast<std::size_t>(k + offset)]; };
    // Round 0 has only k = 0, which takes its x from diagonal 1, so this seed starts the search at
    // the corner.
    vf(1) = 0;
    vb(1) = 0;
    const auto at = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
      return Match{r.left_begin + static_cast<std::size_t>(x), r.right_begin + static_cast<std::size_t>(y), 0};
    };
    for (std::ptrdiff_t d = 0; d <= (n + m + 1) / 2; ++d) {
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        // Either comes from k + 1 with x unchanged, which uses up a right token, or from k - 1
        // with x one further, which uses up a left one. The choice that reaches further wins.
        std::ptrdiff_t x = (k == -d || (k != d && vf(k - 1) < vf(k + 1))) ? vf(k + 1) : vf(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m && A(x) == B(y)) ++x, ++y;
        vf(k) = x;
        const std::ptrdiff_t kb = delta - k;
        // With an odd delta the total number of edits is odd, so the paths meet in the forward
        // half, against the backward round d - 1. The bounds on kb keep out entries which that
        // round has not written.
        if (odd && kb >= -(d - 1) && kb <= d - 1 && x + vb(kb) >= n) return {at(x0, y0), at(x, y)};
      }
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && vb(k - 1) < vb(k + 1))) ? vb(k + 1) : vb(k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x, y0 = y;
        while (x < n && y < m && A(n - x - 1) == B(m - y - 1)) ++x, ++y;
        vb(k) = x;
        const std::ptrdiff_t kf = delta - k;
        // The backward x and y count from the end, so they are subtracted from n and m, and the
        // point reached last becomes the snake's start.
        if (!odd && kf >= -d && kf <= d && x + vf(kf) >= n) return {at(n - x, m - y), at(n - x0, m - y0)};
      }
    }
    std::abort();  // the two searches always meet
  }

 private:
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
};

void myers_ranges(Tokens a, Tokens b, std::vector<Range> work, std::vector<Match>& matches) {
  MiddleSnake snake(a.size() + b.size());
  while (!work.empty()) {
    Range r = work.back();
    work.pop_back();
    strip_common(a, b, r, matches);
    // Tokens left on one side get no match here and show up as a gap in to_ops.
    if (r.left_begin == r.left_end || r.right_begin == r.right_end) continue;
    const auto [start, end] = snake.find(a, b, r);
    // A snake may be empty and serve only as the split point. It runs along a diagonal, so its
    // left length holds for the right side too.
    if (end.left > start.left) matches.push_back({start.left, start.right, end.left - start.left});
    work.push_back({r.left_begin, start.left, r.right_begin, start.right});
    work.push_back({end.left, r.left_end, end.right, r.right_end});
  }
}

// Anchors of a range: tokens found once on each side, as (left, right) positions in left order,
// reduced to their longest run increasing on the right.
std::vector<std::pair<std::size_t, std::size_t>> anchors(Tokens a, Tokens b, const Range& r) {
  struct Seen {
    std::size_t left_count = 0, right_count = 0, right = 0;
  };
  // Dense ids (interned lines) are counted in a table; sparse ones in a hash map.
  std::uint32_t largest = 0;
  for (std::size_t i = r.left_begin; i < r.left_end; ++i) largest = std::max(largest, a[i]);
  const std::size_t span = (r.left_end - r.left_begin) + (r.right_end - r.right_begin);
  // The table stays within about four entries per token: a range with 10 tokens on both sides
  // together uses it for ids up to 40.
  const bool dense = largest <= 4 * span;
  std::vector<Seen> table(dense ? std::size_t{largest} + 1 : 0);
  std::unordered_map<std::uint32_t, Seen> map;
  const auto find = [&](std::uint32_t token, bool add) -> Seen* {
    // largest comes from the left side alone, so a greater right token cannot be shared and must
    // not index the table.
    if (dense) return token <= largest ? &table[token] : nullptr;
    if (add) return &map[token];
    const auto it = map.find(token);
    return it == map.end() ? nullptr : &it->second;
  };
  for (std::size_t i = r.left_begin; i < r.left_end; ++i) ++find(a[i], true)->left_count;
  for (std::size_t j = r.right_begin; j < r.right_end; ++j) {
    Seen* s = find(b[j], false);
    if (!s || s->left_count == 0) continue;
    ++s->right_count;
    s->right = j;
  }
  std::vector<std::pair<std::size_t, std::size_t>> unique;
  for (std::size_t i = r.left_begin; i < r.left_end; ++i) {
    // The first counting loop entered every left token, so this lookup cannot give null.
    const Seen& s = *find(a[i], false);
    if (s.left_count == 1 && s.right_count == 1) unique.emplace_back(i, s.right);
  }
  // Patience sorting: tails[k] is the index (in `unique`) ending the best run of length k + 1.
  std::vector<std::size_t> tails, before(unique.size());
  for (std::size_t i = 0; i < unique.size(); ++i) {
    // The right positions of the tails keep increasing, which the binary search depends on. For
    // right positions 3, 1, 2 the 1 replaces the 3 and the 2 extends it, giving the run 1, 2.
    const auto pos = std::lower_bound(tails.begin(), tails.end(), unique[i].second,
                                      [&](std::size_t t, std::size_t right) { return unique[t].second < right; });
    // SIZE_MAX marks the first element of a run and ends the walk back through before.
    before[i] = pos == tails.begin() ? SIZE_MAX : *(pos - 1);
    if (pos == tails.end()) tails.push_back(i);
    else *pos = i;
  }
  std::vector<std::pair<std::size_t, std::size_t>> run;
  for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) run.push_back(unique[i]);
  std::reverse(run.begin(), run.end());
  return run;
}

std::vector<DiffOp> to_ops(std::vector<Match> matches, std::size_t n, std::size_t m) {
  // Matches never cross, so sorting by left position puts the right positions in order as well.
  std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) { return x.left < y.left; });
  std::vector<DiffOp> ops;
  std::size_t i = 0, j = 0;
  const auto gap = [&](std::size_t left, std::size_t right) {
    const std::size_t dl = left - i, dr = right - j;
    if (dl && dr) ops.push_back({DiffTag::Replace, i, dl, j, dr});
    else if (dl) ops.push_back({DiffTag::Delete, i, dl, j, 0});
    else if (dr) ops.push_back({DiffTag::Insert, i, 0, j, dr});
  };
  for (const Match& match : matches) {
    if (match.count == 0) continue;
    gap(match.left, match.right);
    // Neighbouring matches from separate splits are joined here, so two Equal operations never
    // follow each other.
    if (!ops.empty() && ops.back().tag == DiffTag::Equal && match.left == i && match.right == j) {
      ops.back().left_count += match.count;
      ops.back().right_count += match.count;
    } else {
      ops.push_back({DiffTag::Equal, match.left, match.count, match.right, match.count});
    }
    i = match.left + match.count;
    j = match.right + match.count;
  }
  // Covers whatever comes after the last match, or both whole inputs when there is none.
  gap(n, m);
  return ops;
}

}  // namespace

std::vector<DiffOp> myers_diff(Tokens left, Tokens right) {
  std::vector<Match> matches;
  myers_ranges(left, right, {{0, left.size(), 0, right.size()}}, matches);
  return to_ops(std::move(matches), left.size(), right.size());
}

std::vector<DiffOp> patience_diff(Tokens left, Tokens right) {
  std::vector<Match> matches;
  std::vector<Range> work{{0, left.size(), 0, right.size()}}, plain;
  while (!work.empty()) {
    Range r = work.back();
    work.pop_back();
    strip_common(left, right, r, matches);
    if (r.left_begin == r.left_end || r.right_begin == r.right_end) continue;
    const auto run = anchors(left, right, r);
    if (run.empty()) {
      plain.push_back(r);
      continue;
    }
    // The stretches before, between and after the anchors become new ranges. A token repeated in
    // the larger range may be unique in a smaller one, so they are searched for anchors again.
    std::size_t li = r.left_begin, ri = r.right_begin;
    for (const auto& [la, ra] : run) {
      work.push_back({li, la, ri, ra});
      matches.push_back({la, ra, 1});
      li = la + 1;
      ri = ra + 1;
    }
    work.push_back({li, r.left_end, ri, r.right_end});
  }
  myers_ranges(left, right, std::move(plain), matches);
  return to_ops(std::move(matches), left.size(), right.size());
}

}  // namespace penwright::text

namespace penwright::text {

namespace {

// Whether the forward greedy search reaches the end within `max_edits` edits.
bool distance_within(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::size_t max_edits) {
  const auto n = static_cast<std::ptrdiff_t>(a.size()), m = static_cast<std::ptrdiff_t>(b.size());
  // Deleting all of one side and inserting all of the other always suffices, so a larger limit
  // would only waste memory.
  const auto limit = static_cast<std::ptrdiff_t>(std::min<std::size_t>(max_edits, a.size() + b.size()));
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * limit + 3));
  const auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return v[static_cast<std::size_t>(k + limit + 1)]; };
  at(1) = 0;
  for (std::ptrdiff_t d = 0; d <= limit; ++d) {
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
      at(k) = x;
      // Only insertions and deletions count as edits, so a replaced token costs two: 1, 2 against
      // 1, 3 is reached at d = 2.
      if (x >= n && y >= m) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::vector<DiffOp>> myers_diff_within(std::span<const std::uint32_t> left,
                                                     std::span<const std::uint32_t> right, std::size_t max_edits) {
  // The check stops after max_edits rounds, so very different inputs never reach the full diff.
  if (!distance_within(left, right, max_edits)) return std::nullopt;
  return myers_diff(left, right);
}

}  // namespace penwright::text
