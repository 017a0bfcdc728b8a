// The rope's tree nodes: reference-counted so that copies share them, cloned before a shared one is changed.
#pragma once

#include <rope/rope.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace rope::detail {

#define ROPE_CHECK(cond, what)                                         \
  do {                                                                 \
    if (!(cond)) ::rope::detail::invariant_failed(what, __FILE__, __LINE__); \
  } while (0)

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "rope: %s (%s:%d)\n", what, file, line);
  std::abort();
}

// A leaf holds up to leaf_cap bytes; chunk boundaries never split a char or a CR LF pair, so each
// leaf's own counts add up to the whole text's.
constexpr std::size_t leaf_node_size = 1024;
constexpr std::size_t max_children = 16;
constexpr std::size_t min_children = max_children / 2;

struct Node {
  std::atomic<std::uint32_t> refs{1};
  bool leaf;
  explicit Node(bool is_leaf) : leaf(is_leaf) {}
};

struct Leaf : Node {
  Slab* slab = nullptr;  // the block it was built in; none for a leaf of its own allocation
  std::uint32_t len = 0;
  static constexpr std::size_t cap = leaf_node_size - sizeof(Node) - sizeof(std::uint32_t) - sizeof(Slab*);
  char data[cap];
  Leaf() : Node(true) {}
};
static_assert(sizeof(Leaf) == leaf_node_size);

constexpr std::size_t leaf_cap = Leaf::cap;

// A block of leaves made by a RopeBuilder; it is freed when the last of its leaves is released.
// The header takes the first leaf-sized slot so that the leaves stay aligned as single ones are.
struct Slab {
  std::atomic<std::uint32_t> live{0};
  std::uint32_t used = 0;      // leaf slots handed out
  std::uint32_t capacity = 0;  // leaf slots in the block
  bool huge = false;           // a full block mapped on its own, 2 MiB aligned
  Leaf* slot(std::size_t i) { return reinterpret_cast<Leaf*>(reinterpret_cast<char*>(this) + leaf_node_size * (i + 1)); }
};
constexpr std::size_t slab_bytes = std::size_t{2} << 20;
constexpr std::size_t max_slab_leaves = slab_bytes / leaf_node_size - 1;
Slab* new_slab(std::size_t leaves, BlockPages pages);
void free_slab(Slab* s);
// Underfull leaves are merged with a neighbour; a quarter keeps edits from merging and splitting in turn.
constexpr std::size_t min_leaf = leaf_cap / 4;
// The largest text a single leaf insert takes, so that an overflowing leaf splits into two that fit.
constexpr std::size_t max_piece = leaf_cap - 8;

struct Inner : Node {
  std::uint32_t count = 0;
  std::uint64_t bytes[max_children];
  std::uint64_t chars[max_children];
  std::uint64_t breaks[max_children];
  Node* kids[max_children];
  Inner() : Node(false) {}

  Summary sum_of(std::size_t i) const { return {bytes[i], chars[i], breaks[i]}; }
  void set_sum(std::size_t i, Summary s) {
    bytes[i] = s.bytes;
    chars[i] = s.chars;
    breaks[i] = s.breaks;
  }
  Summary total() const {
    Summary s;
    for (std::uint32_t i = 0; i < count; ++i) {
      s.bytes += bytes[i];
      s.chars += chars[i];
      s.breaks += breaks[i];
    }
    return s;
  }
  void insert_kid(std::size_t at, Node* n, Summary s);
  void erase_kid(std::size_t at);
};

inline Leaf* as_leaf(Node* n) { return static_cast<Leaf*>(n); }
inline const Leaf* as_leaf(const Node* n) { return static_cast<const Leaf*>(n); }
inline Inner* as_inner(Node* n) { return static_cast<Inner*>(n); }
inline const Inner* as_inner(const Node* n) { return static_cast<const Inner*>(n); }

// A descent knows the next node before it reads it: asking for its first half at once overlaps the
// memory waits that a scan would take one cache line at a time; the hardware streams the rest.
inline void prefetch_node(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  for (std::size_t i = 0; i < leaf_node_size / 2; i += 64) __builtin_prefetch(p + i);
}

inline void retain(Node* n) { n->refs.fetch_add(1, std::memory_order_relaxed); }
void release(Node* n);
// The node itself when only one owner holds it, else a copy that shares its children; the slot is
// updated and the old node released.
Node* make_unique(Node*& slot);

Summary leaf_summary(const Leaf* l);
Summary summarize(const Node* n);

inline Summary operator+(Summary a, Summary b) { return {a.bytes + b.bytes, a.chars + b.chars, a.breaks + b.breaks}; }
inline Summary operator-(Summary a, Summary b) { return {a.bytes - b.bytes, a.chars - b.chars, a.breaks - b.breaks}; }

// A byte offset near `want` where a chunk may end: on a char boundary and not between CR and LF.
std::size_t safe_split(const char* p, std::size_t n, std::size_t want);

}  // namespace rope::detail
