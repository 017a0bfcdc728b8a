// Edits: insertion with leaf and node splits, removal with merging of underfull nodes, and the CR LF seam.
#include "chunk_scan.hpp"
#include "node.hpp"

#include <algorithm>
#include <cstring>

namespace rope {

using namespace detail;

namespace {

// Break-count change of putting t at byte o of a chunk, judged within the chunk (Rope::fix_seam
// corrects a pair that ends up split across two chunks).
std::int64_t insert_break_delta(const char* d, std::size_t n, std::size_t o, std::string_view t) {
  auto delta = static_cast<std::int64_t>(count_breaks(t.data(), t.size()));
  bool lf_after = o < n && d[o] == '\n';
  if (t.back() == '\r' && lf_after) --delta;
  if (o > 0 && d[o - 1] == '\r') delta += static_cast<int>(t.front() != '\n') - static_cast<int>(!lf_after);
  return delta;
}

std::int64_t remove_break_delta(const char* d, std::size_t n, std::size_t o1, std::size_t o2) {
  bool lf_after = o2 < n && d[o2] == '\n';
  auto delta = -static_cast<std::int64_t>(count_breaks(d + o1, o2 - o1));
  if (d[o2 - 1] == '\r' && lf_after) ++delta;
  if (o1 > 0 && d[o1 - 1] == '\r') delta += static_cast<int>(!lf_after) - static_cast<int>(d[o1] != '\n');
  return delta;
}

Leaf* new_leaf(const char* p, std::size_t n) {
  auto* l = new Leaf;
  std::memcpy(l->data, p, n);
  l->len = static_cast<std::uint32_t>(n);
  return l;
}

// Puts t at byte o; an overflowing leaf keeps the first half and returns the second.
Leaf* leaf_insert(Leaf* l, std::size_t o, std::string_view t) {
  if (l->len + t.size() <= leaf_cap) {
    std::memmove(l->data + o + t.size(), l->data + o, l->len - o);
    std::memcpy(l->data + o, t.data(), t.size());
    l->len += static_cast<std::uint32_t>(t.size());
    return nullptr;
  }
  char buf[2 * leaf_cap];
  std::size_t total = l->len + t.size();
  std::memcpy(buf, l->data, o);
  std::memcpy(buf + o, t.data(), t.size());
  std::memcpy(buf + o + t.size(), l->data + o, l->len - o);
  std::size_t cut = safe_split(buf, total, total / 2);
  Leaf* right = new_leaf(buf + cut, total - cut);
  std::memcpy(l->data, buf, cut);
  l->len = static_cast<std::uint32_t>(cut);
  return right;
}

// Adds `extra` after child j of a full node: the node keeps the first half and returns the second.
Inner* inner_split_insert(Inner* in, std::size_t j, Node* extra) {
  Node* kids[max_children + 1];
  Summary sums[max_children + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < in->count; ++i) {
    kids[n] = in->kids[i];
    sums[n++] = in->sum_of(i);
    if (i == j) {
      kids[n] = extra;
      sums[n++] = summarize(extra);
    }
  }
  std::size_t left = n / 2;
  auto* right = new Inner;
  in->count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Inner* to = i < left ? in : right;
    to->kids[to->count] = kids[i];
    to->set_sum(to->count, sums[i]);
    ++to->count;
  }
  return right;
}

Node* insert_rec(Node*& slot, std::uint64_t idx, std::string_view t, std::uint64_t tchars, std::int64_t& dbreaks) {
  Node* n = make_unique(slot);
  if (n->leaf) {
    Leaf* l = as_leaf(n);
    std::size_t o = byte_of_char(l->data, l->len, idx);
    dbreaks = insert_break_delta(l->data, l->len, o, t);
    return leaf_insert(l, o, t);
  }
  Inner* in = as_inner(n);
  std::uint32_t j = 0;
  for (; j + 1 < in->count && idx > in->chars[j]; ++j) idx -= in->chars[j];
  prefetch_node(in->kids[j]);
  Node* extra = insert_rec(in->kids[j], idx, t, tchars, dbreaks);
  if (extra == nullptr) {
    in->bytes[j] += t.size();
    in->chars[j] += tchars;
    in->breaks[j] += static_cast<std::uint64_t>(dbreaks);
    return nullptr;
  }
  in->set_sum(j, summarize(in->kids[j]));
  if (in->count < max_children) {
    in->insert_kid(j + 1, extra, summarize(extra));
    return nullptr;
  }
  return inner_split_insert(in, j, extra);
}

bool underfull(const Node* n) {
  return n->leaf ? as_leaf(n)->len < min_leaf : as_inner(n)->count < min_children;
}

void fix_underfull(Inner* in, std::size_t lo, std::size_t hi);

// Joins children l and l+1 into one, or evens them out when both do not fit in one node.
void merge_pair(Inner* in, std::size_t l) {
  Node* a = make_unique(in->kids[l]);
  Node* b = make_unique(in->kids[l + 1]);
  if (a->leaf) {
    Leaf* la = as_leaf(a);
    Leaf* lb = as_leaf(b);
    std::size_t total = la->len + lb->len;
    if (total <= leaf_cap) {
      Summary s = in->sum_of(l) + in->sum_of(l + 1);
      // A pair that was split across the two chunks becomes one break.
      if (la->len > 0 && lb->len > 0 && la->data[la->len - 1] == '\r' && lb->data[0] == '\n') --s.breaks;
      std::memcpy(la->data + la->len, lb->data, lb->len);
      la->len = static_cast<std::uint32_t>(total);
      release(b);
      in->erase_kid(l + 1);
      in->set_sum(l, s);
      return;
    }
    char buf[2 * leaf_cap];
    std::memcpy(buf, la->data, la->len);
    std::memcpy(buf + la->len, lb->data, lb->len);
    std::size_t cut = safe_split(buf, total, total / 2);
    std::memcpy(la->data, buf, cut);
    la->len = static_cast<std::uint32_t>(cut);
    std::memcpy(lb->data, buf + cut, total - cut);
    lb->len = static_cast<std::uint32_t>(total - cut);
    in->set_sum(l, leaf_summary(la));
    in->set_sum(l + 1, leaf_summary(lb));
    return;
  }
  Inner* ia = as_inner(a);
  Inner* ib = as_inner(b);
  std::size_t total = ia->count + ib->count;
  if (total <= max_children) {
    std::size_t junction = ia->count;
    for (std::uint32_t i = 0; i < ib->count; ++i) ia->insert_kid(ia->count, ib->kids[i], ib->sum_of(i));
    ib->count = 0;
    release(b);
    in->erase_kid(l + 1);
    // A lone underfull grandchild now has siblings to merge with.
    fix_underfull(ia, junction > 0 ? junction - 1 : 0, junction);
    in->set_sum(l, ia->total());
    return;
  }
  std::size_t want = total / 2;
  while (ia->count < want) {
    ia->insert_kid(ia->count, ib->kids[0], ib->sum_of(0));
    ib->erase_kid(0);
  }
  while (ia->count > want) {
    ib->insert_kid(0, ia->kids[ia->count - 1], ia->sum_of(ia->count - 1));
    --ia->count;
  }
  fix_underfull(ia, 0, ia->count - 1);
  fix_underfull(ib, 0, ib->count - 1);
  in->set_sum(l, ia->total());
  in->set_sum(l + 1, ib->total());
}

// Mends underfull children among lo..hi. A merged child can still be short, so it is looked at again;
// an evened-out pair is sound on both sides.
void fix_underfull(Inner* in, std::size_t lo, std::size_t hi) {
  std::size_t j = lo;
  while (in->count > 1 && j <= hi && j < in->count) {
    if (!underfull(in->kids[j])) {
      ++j;
      continue;
    }
    std::size_t l = j + 1 < in->count ? j : j - 1;
    std::uint32_t before = in->count;
    merge_pair(in, l);
    if (in->count < before) {
      if (hi > l) --hi;
      j = l;
    } else {
      j = l + 2;
    }
  }
}

// Removes chars a..b (a < b) from the subtree and returns what went.
Summary remove_rec(Node*& slot, std::uint64_t a, std::uint64_t b) {
  Node* n = make_unique(slot);
  if (n->leaf) {
    Leaf* l = as_leaf(n);
    std::size_t o1 = byte_of_char(l->data, l->len, a);
    std::size_t o2 = o1 + byte_of_char(l->data + o1, l->len - o1, b - a);
    std::int64_t db = remove_break_delta(l->data, l->len, o1, o2);
    std::memmove(l->data + o1, l->data + o2, l->len - o2);
    l->len -= static_cast<std::uint32_t>(o2 - o1);
    return {o2 - o1, b - a, static_cast<std::uint64_t>(-db)};
  }
  Inner* in = as_inner(n);
  // Measured as before minus after: merging chunks can join a CR LF pair and drop a break.
  const Summary before = in->total();
  std::uint64_t start = 0;
  std::size_t first = in->count, last = 0;
  for (std::uint32_t j = 0; j < in->count && start < b;) {
    std::uint64_t end = start + in->chars[j];
    if (end <= a) {
      start = end;
      ++j;
      continue;
    }
    if (a <= start && end <= b) {
      release(in->kids[j]);
      in->erase_kid(j);
      start = end;
      continue;
    }
    Summary r = remove_rec(in->kids[j], std::max(a, start) - start, std::min(b, end) - start);
    in->set_sum(j, in->sum_of(j) - r);
    first = std::min<std::size_t>(first, j);
    last = j;
    start = end;
    ++j;
  }
  if (first < in->count) {
    fix_underfull(in, first, last);
  } else if (in->count > 0) {
    // Whole children went: the neighbours of the gap may be the ones left short.
    std::size_t at = 0;
    std::uint64_t s = 0;
    while (at < in->count && s + in->chars[at] <= a) s += in->chars[at++];
    fix_underfull(in, at > 0 ? at - 1 : 0, at);
  }
  return before - in->total();
}

}  // namespace

void Rope::insert_piece(std::size_t at, std::string_view piece, std::size_t chars) {
  std::int64_t db = 0;
  Node* extra = insert_rec(root_, at, piece, chars, db);
  if (extra != nullptr) {
    auto* r = new Inner;
    r->insert_kid(0, root_, summarize(root_));
    r->insert_kid(1, extra, summarize(extra));
    root_ = r;
  }
  summary_.bytes += piece.size();
  summary_.chars += chars;
  summary_.breaks += static_cast<std::uint64_t>(db);
}

void Rope::insert(std::size_t char_idx, std::string_view utf8) {
  ROPE_CHECK(char_idx <= len_chars(), "insert position past the end");
  std::size_t at = char_idx;
  while (!utf8.empty()) {
    std::size_t take = utf8.size();
    if (take > max_piece) {
      take = max_piece;
      while (is_continuation(utf8[take])) --take;
    }
    std::size_t chars = count_chars(utf8.data(), take);
    insert_piece(at, utf8.substr(0, take), chars);
    at += chars;
    utf8.remove_prefix(take);
  }
  fix_seam(at);
}

void Rope::remove_raw(std::size_t a, std::size_t b) {
  if (a == 0 && b == len_chars()) {
    release(root_);
    root_ = new Leaf;
    summary_ = {};
    return;
  }
  summary_ = summary_ - remove_rec(root_, a, b);
  while (!root_->leaf && as_inner(root_)->count == 1) {
    Node* k = as_inner(root_)->kids[0];
    retain(k);
    release(root_);
    root_ = k;
  }
}

void Rope::remove(std::size_t a, std::size_t b) {
  ROPE_CHECK(a <= b && b <= len_chars(), "removed range past the end");
  if (a == b) return;
  remove_raw(a, b);
  fix_seam(a);
}

void Rope::fix_seam(std::size_t p) {
  if (p == 0 || p >= len_chars()) return;
  // Left wins at a boundary, so this is the chunk that ends at p when p is a boundary.
  const Node* n = root_;
  std::uint64_t idx = p;
  while (!n->leaf) {
    const Inner* in = as_inner(n);
    std::uint32_t j = 0;
    for (; j + 1 < in->count && idx > in->chars[j]; ++j) idx -= in->chars[j];
    n = in->kids[j];
  }
  const Leaf* l = as_leaf(n);
  if (byte_of_char(l->data, l->len, idx) != l->len || l->data[l->len - 1] != '\r' || char_at(p) != '\n') return;
  remove_raw(p, p + 1);
  insert_piece(p, "\n", 1);
}

}  // namespace rope
