// The rope's nodes, construction and every read-only query.
#include "chunk_scan.hpp"
#include "node.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace rope {
namespace detail {

// Builds, shares, walks and frees a balanced tree whose leaves hold the text and whose inner nodes
// keep bytes, chars and breaks for each child. RopeBuilder fills leaves in text order, counting as
// it copies, then stacks levels of parents until one root is left. Index lookups go down through
// locate, which adds up the summaries left of its path, and scan one leaf for the remainder. Nodes
// are shared by reference count, so each retain needs its release. ChunkCursor remembers its path
// and so visits the leaves in order.
void Inner::insert_kid(std::size_t at, Node* n, Summary s) {
  ROPE_CHECK(count < max_children, "inner node overflow");
  // Shifts from the right end so that no entry is overwritten before it has moved.
  for (std::size_t i = count; i > at; --i) {
    kids[i] = kids[i - 1];
    bytes[i] = bytes[i - 1];
    chars[i] = chars[i - 1];
    breaks[i] = breaks[i - 1];
  }
  // The pointer is stored without a retain: the node takes over the caller's reference.
  kids[at] = n;
  set_sum(at, s);
  ++count;
}

// Closes the gap without releasing the child, so its reference passes to the caller. The totals
// held further up the tree are not touched.
void Inner::erase_kid(std::size_t at) {
  for (std::size_t i = at; i + 1 < count; ++i) {
    kids[i] = kids[i + 1];
    bytes[i] = bytes[i + 1];
    chars[i] = chars[i + 1];
    breaks[i] = breaks[i + 1];
  }
  --count;
}

namespace {

// A full block straight from the kernel, 2 MiB-aligned so that one huge page can back it: taken from
// the allocator's heap it would come back fragmented and fresh each time, and a big document would
// leave the heap grown. Two blocks' worth is mapped and all but the aligned one given back.
void* map_full_block(BlockPages pages) {
  void* raw = mmap(nullptr, 2 * slab_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  // Rounds up to the next 2 MiB boundary. If begin is at 3 MiB, the block starts at 4 MiB; 1 MiB
  // is unmapped before it and 1 MiB after it.
  const std::uintptr_t aligned = (begin + slab_bytes - 1) & ~(slab_bytes - 1);
  // An aligned start leaves nothing in front, and munmap rejects a length of zero. The tail is
  // never empty, since aligned - begin is less than a block.
  if (aligned > begin) (void)munmap(raw, aligned - begin);
  (void)munmap(reinterpret_cast<void*>(aligned + slab_bytes), begin + slab_bytes - aligned);
  // Half a thousand page faults fewer per block where the kernel grants huge pages on request.
  if (pages == BlockPages::Huge) (void)madvise(reinterpret_cast<void*>(aligned), slab_bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

Slab* new_slab(std::size_t leaves, BlockPages pages) {
  const std::size_t bytes = leaf_node_size * (leaves + 1);
  // True only for max_slab_leaves: 2047 leaves and the header slot make 2048 * 1024 bytes, exactly
  // 2 MiB.
  const bool huge = bytes == slab_bytes;
  void* p = huge ? map_full_block(pages) : std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  auto* s = new (p) Slab;
  s->capacity = static_cast<std::uint32_t>(leaves);
  // Kept in the header because free_slab must pair munmap with mmap and free with malloc.
  s->huge = huge;
  return s;
}

void free_slab(Slab* s) {
  // Read before the destructor ends the header's lifetime.
  const bool huge = s->huge;
  s->~Slab();
  if (huge) {
    (void)munmap(s, slab_bytes);
  } else {
    std::free(s);
  }
}

void release(Node* n) {
  // The last owner goes on to destroy the node; acquire-release ordering makes the other owners'
  // earlier use of it visible first. Any other owner stops here and leaves the children alone, as
  // the node still holds them.
  if (n->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (n->leaf) {
    Leaf* l = as_leaf(n);
    // A slab leaf is only destroyed in place, since its memory belongs to the block. The slab
    // pointer is fetched first because the leaf is gone by the time live is lowered.
    if (Slab* s = l->slab) {
      l->~Leaf();
      if (s->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_slab(s);
    } else {
      delete l;
    }
    return;
  }
  Inner* in = as_inner(n);
  for (std::uint32_t i = 0; i < in->count; ++i) release(in->kids[i]);
  delete in;
}

Node* make_unique(Node*& slot) {
  Node* n = slot;
  // Acquire pairs with the decrement in release, so a former owner has finished with the node
  // before the caller writes to it.
  if (n->refs.load(std::memory_order_acquire) == 1) return n;
  Node* copy;
  if (n->leaf) {
    // The copy has its own allocation and a null slab, so release deletes it and no block counts
    // it.
    auto* l = new Leaf;
    l->len = as_leaf(n)->len;
    std::memcpy(l->data, as_leaf(n)->data, l->len);
    copy = l;
  } else {
    const Inner* from = as_inner(n);
    auto* in = new Inner;
    in->count = from->count;
    for (std::uint32_t i = 0; i < in->count; ++i) {
      in->kids[i] = from->kids[i];
      in->set_sum(i, from->sum_of(i));
      // Both nodes now point to this child, so it needs a second reference before the old node is
      // released. It also counts as shared from now on, so a change further down has to call
      // make_unique again at each level.
      retain(in->kids[i]);
    }
    copy = in;
  }
  release(n);
  slot = copy;
  return copy;
}

Summary leaf_summary(const Leaf* l) {
  return {l->len, count_chars(l->data, l->len), count_breaks(l->data, l->len)};
}

Summary summarize(const Node* n) { return n->leaf ? leaf_summary(as_leaf(n)) : as_inner(n)->total(); }

std::size_t safe_split(const char* p, std::size_t n, std::size_t want) {
  // Offsets 0 and n are refused, so both parts get at least one byte.
  auto ok = [&](std::size_t i) {
    return i > 0 && i < n && !is_continuation(p[i]) && !(p[i - 1] == '\r' && p[i] == '\n');
  };
  // Looks forward from want first and backward only if that fails. In "ab\r\ncd" with want = 3,
  // offset 3 lies between CR and LF, so the answer is 4.
  for (std::size_t i = want; i < n; ++i)
    if (ok(i)) return i;
  for (std::size_t i = want; i > 0; --i)
    if (ok(i)) return i;
  invariant_failed("no place to split a chunk", __FILE__, __LINE__);
}

}  // namespace detail

using namespace detail;

namespace {


using Built = RopeBuilder::Built;

// Groups a level's nodes evenly into parents, so that every parent but a lone root is at least half full.
std::vector<Built> build_level(const std::vector<Built>& items) {
  std::size_t parents = (items.size() + max_children - 1) / max_children;
  std::vector<Built> out;
  out.reserve(parents);
  std::size_t at = 0;
  for (std::size_t p = 0; p < parents; ++p) {
    // Dividing what is left by the parents still to fill keeps the sizes within one of each other:
    // 17 items give 2 parents with 8 and 9 children, where filling the first would leave the
    // second with 1.
    std::size_t take = (items.size() - at) / (parents - p);
    auto* in = new Inner;
    for (std::size_t i = 0; i < take; ++i, ++at) {
      // The builder's reference moves into the parent, so there is no retain.
      in->kids[i] = items[at].node;
      in->set_sum(i, items[at].sum);
    }
    in->count = static_cast<std::uint32_t>(take);
    out.push_back({in, in->total()});
  }
  return out;
}

}  // namespace

// Rounds up so that the hint is at least one leaf, even for size 0.
RopeBuilder::RopeBuilder(std::size_t size_hint, BlockPages pages) : hint_leaves_(size_hint / leaf_cap + 1), pages_(pages) {}

RopeBuilder::~RopeBuilder() {
  for (Built& b : leaves_) release(b.node);
  if (cur_) release(cur_);
}

Leaf* RopeBuilder::fresh_leaf() {
  if (!slab_ || slab_->used == slab_->capacity) {
    // A block is freed by the release of its last leaf, never here.
    slab_ = new_slab(std::clamp<std::size_t>(hint_leaves_, 1, max_slab_leaves), pages_);
    // A hint of 4981 leaves gives blocks of 2047, 2047 and 887. If the text needs more, the hint
    // is 0 and the clamp makes blocks of one leaf.
    hint_leaves_ -= std::min<std::size_t>(hint_leaves_, slab_->capacity);
  }
  auto* l = new (slab_->slot(slab_->used++)) Leaf;
  l->slab = slab_;
  slab_->live.fetch_add(1, std::memory_order_relaxed);
  return l;
}

// Ends the full current leaf at the last place a chunk may end, given the byte that follows it, and
// carries the bytes after that place into a new leaf.
void RopeBuilder::close_leaf(char next) {
  const char* d = cur_->data;
  // Offset leaf_cap is one past the data, so next stands in for it.
  auto byte_at = [&](std::size_t i) { return i < leaf_cap ? d[i] : next; };
  // If the leaf ends in E2 82 and next is AC, cut steps back twice to the E2, and those two bytes
  // are carried over to join the AC.
  std::size_t cut = leaf_cap;
  while (cut > 1 && (is_continuation(byte_at(cut)) || (d[cut - 1] == '\r' && byte_at(cut) == '\n'))) --cut;
  ROPE_CHECK(cut > 1, "no place to split a chunk");
  Leaf* next_leaf = fresh_leaf();
  next_leaf->len = static_cast<std::uint32_t>(leaf_cap - cut);
  const ByteCounts carried = copy_counting(next_leaf->data, d + cut, next_leaf->len);
  // Taking off the carried counts leaves those of the kept bytes without a rescan. This and the
  // new len must come before current_summary, which reads both.
  cur_leads_ -= carried.leads, cur_lf_ -= carried.lf, cur_cr_ -= carried.cr;
  cur_->len = static_cast<std::uint32_t>(cut);
  leaves_.push_back({cur_, current_summary()});
  done_bytes_ += cut;
  cur_ = next_leaf;
  cur_leads_ = carried.leads, cur_lf_ = carried.lf, cur_cr_ = carried.cr;
}

// Without a CR every LF is a break; a leaf with CRs is counted again, while it is in the cache.
Summary RopeBuilder::current_summary() const {
  // Adding CRs to LFs would count each pair twice: "a\r\nb\r" has one LF and two CRs but two
  // breaks.
  return {cur_->len, cur_leads_, cur_cr_ == 0 ? cur_lf_ : count_breaks(cur_->data, cur_->len)};
}

void RopeBuilder::append(std::string_view utf8) {
  if (!cur_) {
    leaves_.reserve(hint_leaves_ + 1);
    cur_ = fresh_leaf();
    cur_leads_ = cur_lf_ = cur_cr_ = 0;
  }
  while (!utf8.empty()) {
    // A full leaf is closed only when another byte arrives, because the cut depends on that byte.
    // This also lets a char or a CR LF pair be split between two calls.
    if (cur_->len == leaf_cap) close_leaf(utf8.front());
    std::size_t k = std::min<std::size_t>(leaf_cap - cur_->len, utf8.size());
    const ByteCounts added = copy_counting(cur_->data + cur_->len, utf8.data(), k);
    cur_leads_ += added.leads, cur_lf_ += added.lf, cur_cr_ += added.cr;
    cur_->len += static_cast<std::uint32_t>(k);
    utf8.remove_prefix(k);
  }
}

std::size_t RopeBuilder::len_bytes() const { return done_bytes_ + (cur_ ? cur_->len : 0); }

Rope RopeBuilder::finish() {
  Built built = finish_tree();
  return Rope(built.node, built.sum);
}

RopeBuilder::Built RopeBuilder::finish_tree() {
  // An empty leaf is kept only when it is the whole text; beside others it would be underfull.
  if (cur_ && (cur_->len > 0 || leaves_.empty())) leaves_.push_back({cur_, current_summary()});
  else if (cur_) release(cur_);
  cur_ = nullptr;
  if (leaves_.empty()) {
    slab_ = nullptr;
    Leaf* empty = new Leaf;
    return {empty, {}};
  }
  // A short last leaf shares the bytes of the one before it.
  if (leaves_.size() >= 2 && as_leaf(leaves_.back().node)->len < min_leaf) {
    Leaf* a = as_leaf(leaves_[leaves_.size() - 2].node);
    Leaf* b = as_leaf(leaves_.back().node);
    // A copy is needed because both leaves are rewritten in place from it.
    std::string both(a->data, a->len);
    both.append(b->data, b->len);
    // A full leaf of 1004 bytes and one of 10 are cut near 507. The sum stays below leaf_cap +
    // min_leaf, so each half fits, and both end up well above min_leaf.
    std::size_t cut = safe_split(both.data(), both.size(), both.size() / 2);
    a->len = static_cast<std::uint32_t>(cut);
    std::memcpy(a->data, both.data(), cut);
    b->len = static_cast<std::uint32_t>(both.size() - cut);
    std::memcpy(b->data, both.data() + cut, b->len);
    leaves_[leaves_.size() - 2].sum = leaf_summary(a);
    leaves_.back().sum = leaf_summary(b);
  }
  std::vector<Built> level = std::move(leaves_);
  // The nodes now belong to the level being built; an empty list keeps the builder's destructor
  // from releasing them too.
  leaves_ = {};
  while (level.size() > 1) level = build_level(level);
  slab_ = nullptr;  // its leaves belong to the rope now
  done_bytes_ = 0;
  return level[0];
}

// Even an empty rope owns a leaf, so root_ is never null and the descents need no test for it.
Rope::Rope() : root_(new Leaf) {}

Rope::Rope(std::string_view utf8) {
  RopeBuilder b(utf8.size());
  b.append(utf8);
  RopeBuilder::Built built = b.finish_tree();
  root_ = built.node;
  summary_ = built.sum;
}

Rope::Rope(const Rope& other) : root_(other.root_), summary_(other.summary_) { retain(root_); }
Rope::Rope(Rope&& other) noexcept : root_(other.root_), summary_(other.summary_) {
  // The source gets an empty leaf because its destructor will release root_ whatever happens.
  other.root_ = new Leaf;
  other.summary_ = {};
}
Rope& Rope::operator=(const Rope& other) {
  if (this != &other) {
    retain(other.root_);
    release(root_);
    root_ = other.root_;
    summary_ = other.summary_;
  }
  return *this;
}
Rope& Rope::operator=(Rope&& other) noexcept {
  // Swapping needs no allocation or count change; this rope's former tree lives on until other
  // lets go of it.
  if (this != &other) std::swap(root_, other.root_), std::swap(summary_, other.summary_);
  return *this;
}
Rope::~Rope() { release(root_); }

namespace {

// Where a descent ended: the leaf and what lies before it.
struct Located {
  const Leaf* leaf;
  Summary before;
};

enum class Metric { bytes, chars, breaks };

// Finds the leaf holding unit `idx` of the metric; at a boundary between two leaves the left one wins,
// which keeps an end position inside the last leaf.
Located locate(const Node* n, Metric m, std::uint64_t idx) {
  Summary before;
  while (!n->leaf) {
    const Inner* in = as_inner(n);
    // Only the chosen array steers the descent, but before sums all three metrics, which is how
    // callers turn one unit into another.
    const std::uint64_t* arr = m == Metric::bytes ? in->bytes : m == Metric::chars ? in->chars : in->breaks;
    std::uint32_t j = 0;
    // Stops short of the last child, which takes whatever remains. With sizes 10, 20 and 5, idx 10
    // stays in the first child at its end, while 11 goes to the second with 1 left.
    for (; j + 1 < in->count; ++j) {
      if (idx <= arr[j]) break;
      idx -= arr[j];
      before = before + in->sum_of(j);
    }
    n = in->kids[j];
    prefetch_node(n);
  }
  return {as_leaf(n), before};
}

}  // namespace

std::size_t Rope::char_to_byte(std::size_t char_idx) const {
  ROPE_CHECK(char_idx <= len_chars(), "char index past the end");
  auto [leaf, before] = locate(root_, Metric::chars, char_idx);
  // At a leaf boundary the index equals the left leaf's char count; byte_of_char then returns len,
  // which is where the next leaf starts.
  return before.bytes + byte_of_char(leaf->data, leaf->len, char_idx - before.chars);
}

std::size_t Rope::byte_to_char(std::size_t byte_idx) const {
  ROPE_CHECK(byte_idx <= len_bytes(), "byte index past the end");
  auto [leaf, before] = locate(root_, Metric::bytes, byte_idx);
  // Counts the chars that start before the offset, so an offset inside a char gives the index of
  // the next one.
  return before.chars + count_chars(leaf->data, byte_idx - before.bytes);
}

std::size_t Rope::byte_to_line(std::size_t byte_idx) const {
  ROPE_CHECK(byte_idx <= len_bytes(), "byte index past the end");
  auto [leaf, before] = locate(root_, Metric::bytes, byte_idx);
  // An offset between CR and LF still belongs to the line that the pair ends. At the leaf's end a
  // CR does count, as no chunk boundary splits a pair.
  return before.breaks + count_breaks_before(leaf->data, leaf->len, byte_idx - before.bytes);
}

std::size_t Rope::char_to_line(std::size_t char_idx) const {
  ROPE_CHECK(char_idx <= len_chars(), "char index past the end");
  auto [leaf, before] = locate(root_, Metric::chars, char_idx);
  std::size_t b = byte_of_char(leaf->data, leaf->len, char_idx - before.chars);
  return before.breaks + count_breaks_before(leaf->data, leaf->len, b);
}

std::size_t Rope::line_to_byte(std::size_t line_idx) const {
  ROPE_CHECK(line_idx <= len_lines(), "line index past the end");
  if (line_idx == 0) return 0;
  // The last line has no break to search for, and line() asks for l + 1 there too.
  if (line_idx == len_lines()) return len_bytes();
  auto [leaf, before] = locate(root_, Metric::breaks, line_idx);
  // locate moves on only when idx exceeds a child's breaks, so at least 1 is left here, as
  // byte_after_break requires.
  return before.bytes + byte_after_break(leaf->data, leaf->len, line_idx - before.breaks);
}

std::size_t Rope::line_to_char(std::size_t line_idx) const {
  ROPE_CHECK(line_idx <= len_lines(), "line index past the end");
  if (line_idx == 0) return 0;
  if (line_idx == len_lines()) return len_chars();
  auto [leaf, before] = locate(root_, Metric::breaks, line_idx);
  std::size_t b = byte_after_break(leaf->data, leaf->len, line_idx - before.breaks);
  return before.chars + count_chars(leaf->data, b);
}

std::expected<std::size_t, OutOfRange> Rope::try_char_to_line(std::size_t char_idx) const {
  // Tested first because char_to_line aborts on a bad index; the error carries the index and the
  // limit.
  if (char_idx > len_chars()) return std::unexpected(OutOfRange{char_idx, len_chars()});
  return char_to_line(char_idx);
}

std::expected<std::size_t, OutOfRange> Rope::try_line_to_char(std::size_t line_idx) const {
  if (line_idx > len_lines()) return std::unexpected(OutOfRange{line_idx, len_lines()});
  return line_to_char(line_idx);
}

char32_t Rope::char_at(std::size_t char_idx) const {
  ROPE_CHECK(char_idx < len_chars(), "char index past the end");
  // Looking up char_idx + 1 with the left-wins rule lands in the leaf that holds char_idx itself.
  auto [leaf, before] = locate(root_, Metric::chars, char_idx + 1);
  std::size_t b = byte_of_char(leaf->data, leaf->len, char_idx - before.chars);
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(leaf->data[b + i]); };
  unsigned char c = u(0);
  if (c < 0x80) return c;
  // The lead byte gives the length and the top bits, and each continuation byte adds six. For C3
  // A9 that is 3 << 6 | 0x29 = 0xE9.
  if (c < 0xE0) return ((c & 0x1F) << 6) | (u(1) & 0x3F);
  if (c < 0xF0) return ((c & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
  return ((c & 0x07) << 18) | ((u(1) & 0x3F) << 12) | ((u(2) & 0x3F) << 6) | (u(3) & 0x3F);
}

std::string Rope::slice_bytes(std::size_t a, std::size_t b) const {
  ROPE_CHECK(a <= b && b <= len_bytes(), "byte range past the end");
  std::string out;
  out.reserve(b - a);
  for_each_chunk_in(a, b, [&](std::string_view v) { out.append(v); });
  return out;
}

std::string Rope::slice(std::size_t a, std::size_t b) const {
  ROPE_CHECK(a <= b && b <= len_chars(), "char range past the end");
  return slice_bytes(char_to_byte(a), char_to_byte(b));
}

std::size_t Rope::line_len_chars(std::size_t l) const {
  ROPE_CHECK(l < len_lines(), "line index past the end");
  // The break is included: "ab\r\n" has length 4.
  return line_to_char(l + 1) - line_to_char(l);
}

std::string Rope::line(std::size_t l) const {
  ROPE_CHECK(l < len_lines(), "line index past the end");
  return slice_bytes(line_to_byte(l), line_to_byte(l + 1));
}

std::string Rope::line_content(std::size_t l) const {
  std::string s = line(l);
  // LF goes first, so that a CR before it becomes the last byte; a lone CR is removed by the
  // second test.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

std::string Rope::to_string() const { return slice_bytes(0, len_bytes()); }

// Records each inner node and the child taken, so that next can climb back without parent
// pointers. The nodes are not retained: the rope must outlive the cursor and stay unchanged.
Rope::ChunkCursor::ChunkCursor(const Rope& r, std::size_t byte_idx) {
  ROPE_CHECK(byte_idx <= r.len_bytes(), "byte index past the end");
  const Node* n = r.root_;
  while (!n->leaf) {
    const Inner* in = as_inner(n);
    int j = 0;
    // Strictly inside a child, so that a boundary starts the next chunk; the end stays in the last one.
    for (; j + 1 < static_cast<int>(in->count) && byte_idx >= in->bytes[j]; ++j) {
      byte_idx -= in->bytes[j];
      // Adds up the bytes left of the path, which ends as the offset of the chunk's first byte in
      // the text.
      start_ += in->bytes[j];
    }
    ROPE_CHECK(depth_ < max_depth, "rope too deep");
    stack_[depth_] = n;
    slot_[depth_] = j;
    ++depth_;
    n = in->kids[j];
  }
  leaf_ = n;
}

std::string_view Rope::ChunkCursor::view() const { return {as_leaf(leaf_)->data, as_leaf(leaf_)->len}; }

// Needs no depth check: the leaves are all equally deep, so it never goes beyond the levels the
// constructor has checked.
void Rope::ChunkCursor::descend_first(const Node* n) {
  while (!n->leaf) {
    stack_[depth_] = n;
    slot_[depth_] = 0;
    ++depth_;
    n = as_inner(n)->kids[0];
  }
  leaf_ = n;
}

// Must not be called once the end is reached, since it reads leaf_ first.
void Rope::ChunkCursor::next() {
  start_ += as_leaf(leaf_)->len;
  while (depth_ > 0) {
    const Inner* in = as_inner(stack_[depth_ - 1]);
    // Climbs to the nearest ancestor that has a child further right, then takes that child's
    // leftmost leaf.
    if (slot_[depth_ - 1] + 1 < static_cast<int>(in->count)) {
      int j = ++slot_[depth_ - 1];
      descend_first(in->kids[j]);
      return;
    }
    --depth_;
  }
  leaf_ = nullptr;
}

std::size_t count_chars(std::string_view utf8) { return detail::count_chars(utf8.data(), utf8.size()); }

bool operator==(const Rope& a, const Rope& b) {
  if (a.summary_.bytes != b.summary_.bytes || a.summary_.breaks != b.summary_.breaks) return false;
  // Ropes that share a root are equal without reading any text.
  if (a.root_ == b.root_ || a.summary_.bytes == 0) return true;
  Rope::ChunkCursor ca(a, 0), cb(b, 0);
  std::size_t oa = 0, ob = 0;
  while (ca.valid() && cb.valid()) {
    std::string_view va = ca.view().substr(oa), vb = cb.view().substr(ob);
    // Equal texts may be cut into different chunks, so only the overlap is compared. Leaves of 600
    // and 400 against 500 and 500 take steps of 500, 100 and 400.
    std::size_t k = std::min(va.size(), vb.size());
    if (std::memcmp(va.data(), vb.data(), k) != 0) return false;
    oa += k;
    ob += k;
    if (oa == ca.view().size()) ca.next(), oa = 0;
    if (ob == cb.view().size()) cb.next(), ob = 0;
  }
  // The byte totals were equal, so both cursors run out together.
  return true;
}

namespace {

// Counts whole nodes, however full, and a node shared with another rope counts in full for both.
std::size_t node_bytes(const Node* n) {
  if (n->leaf) return sizeof(Leaf);
  std::size_t s = sizeof(Inner);
  for (std::uint32_t i = 0; i < as_inner(n)->count; ++i) s += node_bytes(as_inner(n)->kids[i]);
  return s;
}

// Returns the subtree's summary and leaf depth, checking it on the way.
Summary check_node(const Node* n, bool is_root, int depth, int& leaf_depth, char& last_byte) {
  if (n->leaf) {
    const Leaf* l = as_leaf(n);
    ROPE_CHECK(l->len <= leaf_cap, "leaf over capacity");
    ROPE_CHECK(is_root || l->len >= min_leaf, "leaf underfull");
    // The first leaf sets the depth that the later ones must match; -1 means none has been seen.
    if (leaf_depth < 0) leaf_depth = depth;
    ROPE_CHECK(leaf_depth == depth, "leaves at different depths");
    if (l->len > 0) {
      ROPE_CHECK(!is_continuation(l->data[0]), "chunk starts inside a char");
      ROPE_CHECK(!(last_byte == '\r' && l->data[0] == '\n'), "CR LF split between chunks");
      // Carried from leaf to leaf, which works only because the children are visited in text
      // order.
      last_byte = l->data[l->len - 1];
    }
    return leaf_summary(l);
  }
  const Inner* in = as_inner(n);
  ROPE_CHECK(in->count <= max_children, "inner node overflow");
  // A root may have few children, but with just one it would be a needless level.
  ROPE_CHECK(is_root ? in->count >= 2 : in->count >= min_children, "inner node underfull");
  Summary total;
  for (std::uint32_t i = 0; i < in->count; ++i) {
    Summary s = check_node(in->kids[i], false, depth + 1, leaf_depth, last_byte);
    // Compares the stored figures with ones counted afresh from the text, so a full check reads
    // every byte.
    ROPE_CHECK(s.bytes == in->bytes[i] && s.chars == in->chars[i] && s.breaks == in->breaks[i], "stale summary");
    total = total + s;
  }
  return total;
}

}  // namespace

std::size_t Rope::allocated_bytes() const { return node_bytes(root_); }

void Rope::check_invariants() const {
  int leaf_depth = -1;
  // Any value but CR will do, so that a text may begin with LF.
  char last = 0;
  Summary s = check_node(root_, true, 0, leaf_depth, last);
  ROPE_CHECK(s.bytes == summary_.bytes && s.chars == summary_.chars && s.breaks == summary_.breaks,
             "stale root summary");
}

}  // namespace rope
