// Rows, highlights and blocks of a comparison, and copying a block across.
#include "penwright-text/diff.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

#include "penwright-text/line_diff.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

namespace {

// Compares two texts line by line and can copy one block of differences across. Lines become keys
// shaped by the options, and equal keys on either side get the same number, so the patience pass
// works on integers. Its operations are laid out as rows pairing left and right lines, changed
// pairs may be compared again by character, and runs of unequal rows become blocks. Merging splits
// both texts afresh, so it needs the same texts the block was made from.
std::string_view terminator_name(std::string_view terminator) {
  if (terminator == "\n") return "LF";
  if (terminator == "\r") return "CR";
  if (terminator == "\r\n") return "CRLF";
  return "NONE";
}

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Ranges must arrive in ascending order, since only the last one is looked at: [2, 4) followed by
// [4, 6) becomes [2, 6). Empty ranges are dropped, so callers need not test for a side without
// changes.
void add_range(Ranges& ranges, std::uint64_t begin, std::uint64_t end) {
  if (begin == end) return;
  if (!ranges.empty() && ranges.back().second == begin) ranges.back().second = end;
  else ranges.emplace_back(begin, end);
}

struct Chars {
  std::vector<std::uint32_t> tokens;
  std::vector<std::uint64_t> offsets;  // of every character, then the text's length
};

Chars chars_of(std::string_view text) {
  Chars c;
  for (std::size_t pos = 0; pos < text.size();) {
    c.offsets.push_back(pos);
    c.tokens.push_back(static_cast<std::uint32_t>(next_char(text, pos)));
  }
  c.offsets.push_back(text.size());
  return c;
}

// Common characters at both ends are set aside first, so only the middle needs a full comparison.
// For "cat" and "cart" the head is 2 and the tail 1, which leaves nothing on the left and the "r"
// at bytes [2, 3) on the right.
void highlight(DiffSide& left, DiffSide& right) {
  const Chars a = chars_of(left.text), b = chars_of(right.text);
  std::size_t head = 0;
  while (head < a.tokens.size() && head < b.tokens.size() && a.tokens[head] == b.tokens[head]) ++head;
  std::size_t tail = 0;
  // The tail may use only what the head left over; otherwise "aa" against "aaa" would count
  // characters twice and the size of the middle would wrap below zero.
  while (tail < a.tokens.size() - head && tail < b.tokens.size() - head &&
         a.tokens[a.tokens.size() - 1 - tail] == b.tokens[b.tokens.size() - 1 - tail])
    ++tail;
  const std::span<const std::uint32_t> ma(a.tokens.data() + head, a.tokens.size() - head - tail);
  const std::span<const std::uint32_t> mb(b.tokens.data() + head, b.tokens.size() - head - tail);
  const std::size_t rest = ma.size() + mb.size();
  // An empty middle must skip the division by zero. It occurs when a pair has equal texts but
  // different terminators.
  const auto ops = rest == 0 ? std::optional<std::vector<DiffOp>>{} : myers_diff_within(ma, mb, (std::size_t{1} << 26) / rest);
  if (!ops) {
    add_range(left.highlights, a.offsets[head], a.offsets[a.tokens.size() - tail]);
    add_range(right.highlights, b.offsets[head], b.offsets[b.tokens.size() - tail]);
    return;
  }
  for (const DiffOp& op : *ops) {
    if (op.tag == DiffTag::Equal) continue;
    // Operations count from the start of the middle, so the head is added back before looking up
    // byte offsets.
    add_range(left.highlights, a.offsets[head + op.left], a.offsets[head + op.left + op.left_count]);
    add_range(right.highlights, b.offsets[head + op.right], b.offsets[head + op.right + op.right_count]);
  }
}

// Dense ids of line keys, counted from 0 in order of first sight, in an open-addressed table (a
// node per key cost more to allocate and free than the whole patience pass). Keys are lines
// numbered across both sides; a key is asked of the caller by its line, and each id keeps the
// first line that had it.
class KeyIds {
 public:
  // With at least twice as many slots as lines, probing is sure to meet a free slot, and a power
  // of two lets a mask replace the modulo. For 3 lines, 2 * 3 + 2 = 8 slots.
  explicit KeyIds(std::size_t lines) : slots_(std::bit_ceil(2 * lines + 2)) { firsts_.reserve(lines); }

  // The ids of lines [first, end), in order. A line's slot is fetched while the lines before it
  // are looked up: the table is far larger than the caches.
  template <typename Key>
  std::vector<std::uint32_t> ids(std::size_t first, std::size_t end, const Key& key) {
    constexpr std::size_t ahead = 16;
    // A ring of hashes: line and line + 16 share a cell, so each hash is read just before the one
    // 16 lines further on overwrites it.
    std::array<std::size_t, ahead> hashes{};
    const auto hash_of = [&](std::size_t line) {
      const std::size_t hash = std::hash<std::string_view>{}(key(line));
      __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
      return hash;
    };
    for (std::size_t line = first; line < std::min(end, first + ahead); ++line) hashes[line % ahead] = hash_of(line);
    std::vector<std::uint32_t> out;
    out.reserve(end - first);
    for (std::size_t line = first; line < end; ++line) {
      const std::size_t hash = hashes[line % ahead];
      if (line + ahead < end) hashes[line % ahead] = hash_of(line + ahead);
      out.push_back(id(line, hash, key));
    }
    return out;
  }

 private:
  template <typename Key>
  std::uint32_t id(std::size_t line, std::size_t hash, const Key& key) {
    const std::string_view text = key(line);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      // A free slot ends the probe: the key is new and takes the next id. Keys a, b, a get the ids
      // 0, 1, 0.
      if (slot.id_after == 0) {
        firsts_.push_back(static_cast<std::uint32_t>(line));
        slot = {tag, static_cast<std::uint32_t>(firsts_.size())};
        return slot.id_after - 1;
      }
      // The tag only saves comparisons; the text decides, so different keys with colliding hashes
      // still get different ids.
      if (slot.tag == tag && key(firsts_[slot.id_after - 1]) == text) return slot.id_after - 1;
    }
  }

  struct Slot {
    std::uint32_t tag = 0;       // the hash's high half
    std::uint32_t id_after = 0;  // the id plus one; 0 for a free slot
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> firsts_;
};

DiffSide side_of(const std::vector<Line>& lines, std::size_t i) {
  return {std::string(lines[i].content), {}, i + 1};
}

}  // namespace

std::string diff_line_key(const Line& line, const CompareOptions& options) {
  std::string key;
  if (options.ignore_whitespace) {
    for (std::size_t pos = 0; pos < line.content.size();) {
      const std::size_t at = pos;
      if (!is_white_space(next_char(line.content, pos))) key.append(line.content.substr(at, pos - at));
    }
  } else {
    key = line.content;
  }
  if (options.ignore_case) key = lowercase(key);
  if (!options.ignore_line_endings) {
    // The NUL keeps content and terminator apart: without it "aCR" ended by LF and "a" ended by
    // CRLF would both give "aCRLF".
    key += '\0';
    key += terminator_name(line.terminator);
  }
  return key;
}

DiffResult diff_texts(std::string_view left, std::string_view right, const CompareOptions& options) {
  const std::vector<Line> a = split_lines(left), b = split_lines(right);
  std::vector<std::uint32_t> ta, tb;
  {
    // Keys are the contents themselves when no option changes them, else computed for every line
    // of both sides in order; they and their table go before the rows are made.
    const bool plain = !options.ignore_whitespace && !options.ignore_case && options.ignore_line_endings;
    std::vector<std::string> computed;
    if (!plain) {
      computed.reserve(a.size() + b.size());
      for (const Line& line : a) computed.push_back(diff_line_key(line, options));
      for (const Line& line : b) computed.push_back(diff_line_key(line, options));
    }
    const auto key = [&](std::size_t k) -> std::string_view {
      if (!plain) return computed[k];
      return k < a.size() ? a[k].content : b[k - a.size()].content;
    };
    // One table numbers both sides, which is what makes equal numbers in ta and tb mean equal
    // keys.
    KeyIds ids(a.size() + b.size());
    ta = ids.ids(0, a.size(), key);
    tb = ids.ids(a.size(), a.size() + b.size(), key);
  }
  DiffResult result;
  const std::vector<DiffOp> ops = patience_diff(ta, tb);
  std::size_t row_count = 0;
  for (const DiffOp& op : ops) row_count += std::max(op.left_count, op.right_count);
  result.rows.reserve(row_count);
  for (const DiffOp& op : ops) {
    // A differing operation with 3 left lines and 1 right line takes max(3, 1) = 3 rows: one
    // Changed, then two Deleted.
    const std::size_t rows = std::max(op.left_count, op.right_count);
    for (std::size_t k = 0; k < rows; ++k) {
      DiffRow row;
      if (k < op.left_count) row.left = side_of(a, op.left + k);
      if (k < op.right_count) row.right = side_of(b, op.right + k);
      // Same follows the operation, not the texts: under the ignoring options the two sides of a
      // Same row can still differ.
      row.kind = op.tag == DiffTag::Equal ? RowKind::Same
                 : row.left && row.right  ? RowKind::Changed
                 : row.left               ? RowKind::Deleted
                                          : RowKind::Inserted;
      if (row.kind == RowKind::Changed && options.highlight_changes) highlight(*row.left, *row.right);
      result.rows.push_back(std::move(row));
    }
  }
  std::uint64_t l = 0, r = 0;
  for (std::size_t i = 0; i < result.rows.size();) {
    if (result.rows[i].kind == RowKind::Same) {
      ++l, ++r, ++i;
      continue;
    }
    // Ranges are half-open and count from 0. Four Same rows followed by one Changed and two
    // Deleted give rows [4, 7), left lines [4, 7) and right lines [4, 5).
    DiffBlock block{i, i, l, l, r, r};
    for (; i < result.rows.size() && result.rows[i].kind != RowKind::Same; ++i) {
      block.left_end += result.rows[i].left ? 1 : 0;
      block.right_end += result.rows[i].right ? 1 : 0;
    }
    block.end_row = i;
    l = block.left_end;
    r = block.right_end;
    result.blocks.push_back(block);
  }
  return result;
}

// Builds the destination text with its lines of the block replaced by the source's. Copied lines
// take the destination's majority terminator, and line ranges are clamped to the line counts.
std::string merge_diff_block(std::string_view left, std::string_view right, const DiffBlock& block, DiffSource source) {
  const bool from_left = source == DiffSource::Left;
  const std::string_view source_text = from_left ? left : right, destination_text = from_left ? right : left;
  const std::vector<Line> src = split_lines(source_text), dst = split_lines(destination_text);
  const std::uint64_t s1 = from_left ? block.left_first : block.right_first, s2 = from_left ? block.left_end : block.right_end;
  const std::uint64_t d1 = from_left ? block.right_first : block.left_first, d2 = from_left ? block.right_end : block.left_end;
  const std::uint64_t n = dst.size(), m = src.size();
  const std::string_view t = majority_line_terminator(destination_text);
  std::string out;
  const std::uint64_t p = std::min({d1, d2, n});
  for (std::uint64_t i = 0; i < p; ++i) {
    out += dst[i].content;
    // A last line without a terminator gets one when source lines follow, or the first of them
    // would be joined to it.
    out += (dst[i].terminator.empty() && s1 < s2) ? t : dst[i].terminator;
  }
  const std::uint64_t c1 = std::min(s1, m), c2 = std::min(s2, m);
  for (std::uint64_t i = c1; i < c2; ++i) {
    out += src[i].content;
    // The last copied line stays unterminated only when it was so in the source and nothing of the
    // destination follows it.
    if (!(i + 1 == c2 && src[i].terminator.empty() && d2 >= n)) out += t;
  }
  const std::uint64_t dend = std::min(d2, n);
  // When the end of an unterminated text is removed, the line now last gives up its terminator
  // too: removing "b" from "a\nb" leaves "a", not "a\n".
  if (d1 < dend && c1 == c2 && p > 0 && d2 >= n && dst.back().terminator.empty() && out.ends_with(t))
    out.resize(out.size() - t.size());
  for (std::uint64_t i = dend; i < n; ++i) {
    out += dst[i].content;
    out += dst[i].terminator;
  }
  return out;
}

}  // namespace penwright::text
