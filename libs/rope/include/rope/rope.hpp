// A text container for large documents: a B-tree of UTF-8 chunks whose nodes count bytes, chars and line breaks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace rope {

// Line breaks are LF, CR LF and a lone CR. CR LF is one break wherever it lies; U+0085, U+2028 and
// U+2029 are ordinary chars. Positions are char (code point) indices unless a name says bytes.
//
// Copies are cheap and share structure: a copy can be handed to another thread as a snapshot while
// the original is edited. A Rope object itself is not synchronised; give each thread its own copy.
//
// Index arguments past the end violate the caller's contract and abort the program; the try_
// conversions report them as values instead.

struct Summary {
  std::uint64_t bytes = 0;
  std::uint64_t chars = 0;
  std::uint64_t breaks = 0;
};

// An index that was past the end: the index given and the limit it had to stay within.
struct OutOfRange {
  std::size_t index = 0;
  std::size_t limit = 0;
};

// Chars of valid UTF-8 as the rope counts them: every byte that is not a continuation byte.
std::size_t count_chars(std::string_view utf8);

namespace detail {
struct Node;
struct Leaf;
struct Slab;
}

class Rope;

// How a builder's full blocks are backed. Huge pages cost one fault per block where freed ones come
// back at once; fresh ones may cost far more than small pages' many faults, as under a hypervisor
// that backs returned memory again only when it is touched.
enum class BlockPages : std::uint8_t { Huge, Small };

// Builds a rope from valid UTF-8 handed over in pieces of any size (a piece may end inside a char
// or between CR and LF). Leaves come from blocks of up to 2 MiB rather than one allocation each;
// `size_hint` (the expected byte count) sizes the blocks so that a small text does not hold a big one.
class RopeBuilder {
public:
  explicit RopeBuilder(std::size_t size_hint = 0, BlockPages pages = BlockPages::Huge);
  RopeBuilder(const RopeBuilder&) = delete;
  RopeBuilder& operator=(const RopeBuilder&) = delete;
  ~RopeBuilder();

  void append(std::string_view utf8);
  std::size_t len_bytes() const;
  // The rope of everything appended; the builder is empty afterwards.
  Rope finish();

  // A finished subtree with its counts.
  struct Built {
    detail::Node* node;
    Summary sum;
  };

private:
  friend class Rope;
  detail::Leaf* fresh_leaf();
  void close_leaf(char next);
  Summary current_summary() const;
  Built finish_tree();

  std::vector<Built> leaves_;
  detail::Leaf* cur_ = nullptr;
  detail::Slab* slab_ = nullptr;
  std::size_t hint_leaves_ = 0;
  BlockPages pages_ = BlockPages::Huge;
  std::size_t done_bytes_ = 0;
  // The current leaf's char starts, LFs and CRs, counted as its bytes are copied in.
  std::size_t cur_leads_ = 0, cur_lf_ = 0, cur_cr_ = 0;
};

class Rope {
public:
  Rope();
  // The bytes must be valid UTF-8; the caller checks.
  explicit Rope(std::string_view utf8);
  Rope(const Rope& other);
  Rope(Rope&& other) noexcept;
  Rope& operator=(const Rope& other);
  Rope& operator=(Rope&& other) noexcept;
  ~Rope();

  std::size_t len_bytes() const { return static_cast<std::size_t>(summary_.bytes); }
  std::size_t len_chars() const { return static_cast<std::size_t>(summary_.chars); }
  // Line breaks + 1.
  std::size_t len_lines() const { return static_cast<std::size_t>(summary_.breaks) + 1; }
  bool empty() const { return summary_.bytes == 0; }

  std::size_t char_to_byte(std::size_t char_idx) const;  // char_idx <= len_chars()
  std::size_t byte_to_char(std::size_t byte_idx) const;  // byte_idx <= len_bytes(), on a char boundary
  std::size_t char_to_line(std::size_t char_idx) const;  // char_idx <= len_chars(); the end gives the last line
  std::size_t line_to_char(std::size_t line_idx) const;  // line_idx <= len_lines(); len_lines() gives len_chars()
  std::size_t byte_to_line(std::size_t byte_idx) const;  // byte_idx <= len_bytes()
  std::size_t line_to_byte(std::size_t line_idx) const;  // line_idx <= len_lines()

  std::expected<std::size_t, OutOfRange> try_char_to_line(std::size_t char_idx) const;
  std::expected<std::size_t, OutOfRange> try_line_to_char(std::size_t line_idx) const;

  char32_t char_at(std::size_t char_idx) const;  // char_idx < len_chars()

  // Chars a..b as owned UTF-8; a <= b <= len_chars().
  std::string slice(std::size_t a, std::size_t b) const;
  // Bytes a..b as owned UTF-8; both on char boundaries.
  std::string slice_bytes(std::size_t a, std::size_t b) const;
  // Line l with its terminator, and without it; l < len_lines().
  std::string line(std::size_t l) const;
  std::string line_content(std::size_t l) const;
  // Chars of line l, terminator included.
  std::size_t line_len_chars(std::size_t l) const;
  std::string to_string() const;

  // Inserts valid UTF-8 at char_idx <= len_chars().
  void insert(std::size_t char_idx, std::string_view utf8);
  // Removes chars a..b; a <= b <= len_chars().
  void remove(std::size_t a, std::size_t b);

  // Calls f(std::string_view) for each chunk of bytes a..b in order, without copying; the views
  // stay valid until the rope is next changed or destroyed. Chunks are never empty.
  template <typename F>
  void for_each_chunk(F&& f) const {
    for_each_chunk_in(0, len_bytes(), f);
  }
  template <typename F>
  void for_each_chunk_in(std::size_t byte_a, std::size_t byte_b, F&& f) const {
    ChunkCursor c(*this, byte_a);
    while (c.valid() && c.start() < byte_b) {
      std::string_view v = c.view();
      std::size_t lo = byte_a > c.start() ? byte_a - c.start() : 0;
      std::size_t hi = std::min<std::size_t>(v.size(), byte_b - c.start());
      if (hi > lo) f(v.substr(lo, hi - lo));
      c.next();
    }
  }

  // Walks the chunks in order; a cursor is invalidated by any change to its rope.
  class ChunkCursor {
  public:
    ChunkCursor(const Rope& r, std::size_t byte_idx);  // at the chunk holding byte_idx
    bool valid() const { return leaf_ != nullptr; }
    std::string_view view() const;
    std::size_t start() const { return start_; }  // byte offset of the chunk's first byte
    void next();

  private:
    static constexpr int max_depth = 24;
    const detail::Node* stack_[max_depth]{};
    int slot_[max_depth]{};
    int depth_ = 0;
    const detail::Node* leaf_ = nullptr;
    std::size_t start_ = 0;
    void descend_first(const detail::Node* n);
  };

  friend bool operator==(const Rope& a, const Rope& b);

  // Memory held by the tree's nodes (for benchmarks and tests of the memory bound).
  std::size_t allocated_bytes() const;
  // Checks every structural invariant and aborts with a message on a violation (tests).
  void check_invariants() const;

private:
  friend class RopeBuilder;
  Rope(detail::Node* root, Summary summary) : root_(root), summary_(summary) {}
  void insert_piece(std::size_t at, std::string_view piece, std::size_t chars);
  void remove_raw(std::size_t a, std::size_t b);
  // Keeps a CR LF pair at char p-1..p inside one chunk after an edit put them in two.
  void fix_seam(std::size_t p);

  detail::Node* root_;
  Summary summary_;
};

}  // namespace rope
