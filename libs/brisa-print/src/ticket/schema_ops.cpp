/*
 * Helpers for comparing namespace prefixes and for picking printer papers by size or name.
 * prefix_renames pairs two declaration lists by URI, and its result feeds the two functions after
 * it, which apply the renames to the bindings in scope at an element. The string views they return
 * own no characters, so the tree and the renames must outlive them. The paper functions report
 * positions in the paper list, which hold only while that list is unchanged.
 */
#include "brisa-print/ticket/schema_ops.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "brisa-print/ticket/paper_match.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {

namespace {

// The larger value goes first because unsigned subtraction wraps: 5 - 7 would give 4294967294, not
// 2.
std::uint32_t difference(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Calls `f` on each prefixed binding in scope, in the tree's order.
template <class F>
void for_each_prefixed_binding(const XmlTree& tree, std::uint32_t element, F f) {
  for (const XmlBinding* b : tree.bindings_in_scope(element))
    if (!tree.prefix(*b).empty()) f(*b);
}

}  // namespace

// The comparison is exact, so a standard URI spelled in any other way counts as private.
bool is_private_namespace(std::string_view uri) {
  constexpr std::array<std::string_view, 5> standard = {kXsdUri, kXmlUri, kXsiUri, kPskUri, kPsfUri};
  return std::ranges::find(standard, uri) == standard.end();
}

std::vector<NamespaceDecl> collect_private_namespaces(const XmlTree& tree, std::uint32_t element) {
  std::vector<NamespaceDecl> out;
  for_each_prefixed_binding(tree, element, [&](const XmlBinding& b) {
    if (is_private_namespace(tree.uri(b))) out.push_back({std::string(tree.prefix(b)), std::string(tree.uri(b))});
  });
  return out;
}

// With ns0 bound to a URI in `a` and ns1 to the same URI in `b`, the result is ns0 to ns1. URIs
// that `b` lacks, or binds first to the same prefix, give no entry.
std::vector<PrefixRename> prefix_renames(const std::vector<NamespaceDecl>& a, const std::vector<NamespaceDecl>& b) {
  std::vector<PrefixRename> out;
  for (const NamespaceDecl& d : a) {
    const auto e = std::ranges::find(b, d.uri, &NamespaceDecl::uri);
    if (e != b.end() && e->prefix != d.prefix) out.push_back({d.prefix, e->prefix});
  }
  return out;
}

// Gives one entry per binding, so a clash shows as a duplicate: bindings ns0 and ns1 with the
// rename ns0 to ns1 yield ns1 twice.
std::vector<std::string_view> root_prefixes_after_renames(const XmlTree& tree, std::uint32_t element,
                                                          const std::vector<PrefixRename>& renames) {
  std::vector<std::string_view> out;
  for_each_prefixed_binding(tree, element, [&](const XmlBinding& b) {
    const auto r = std::ranges::find(renames, tree.prefix(b), &PrefixRename::old_prefix);
    out.push_back(r == renames.end() ? tree.prefix(b) : r->new_prefix);
  });
  return out;
}

// Both ends of a rename count, so the URI that already holds the new prefix is listed too.
std::vector<std::string_view> touched_namespace_uris(const XmlTree& tree, std::uint32_t element,
                                                     const std::vector<PrefixRename>& renames) {
  std::vector<std::string_view> out;
  for_each_prefixed_binding(tree, element, [&](const XmlBinding& b) {
    const std::string_view p = tree.prefix(b);
    if (std::ranges::any_of(renames, [&](const PrefixRename& r) { return p == r.old_prefix || p == r.new_prefix; }))
      out.push_back(tree.uri(b));
  });
  return out;
}

// Sides are sorted first, so orientation does not matter, but `short_um` must be the smaller
// target. Against 210000 by 297000, a paper of 297200 by 210500 differs by 500 and 200: the
// larger, 500, is held to the tolerance, and the sum, 700, is stored.
std::vector<SizeCandidate> size_candidates(const std::vector<PrinterPaper>& papers, std::uint32_t short_um, std::uint32_t long_um) {
  std::vector<SizeCandidate> out;
  for (std::size_t i = 0; i < papers.size(); ++i) {
    const std::uint32_t lo = std::min(papers[i].width_um, papers[i].height_um);
    const std::uint32_t hi = std::max(papers[i].width_um, papers[i].height_um);
    const std::uint32_t d1 = difference(lo, short_um);
    const std::uint32_t d2 = difference(hi, long_um);
    if (std::max(d1, d2) <= kPaperToleranceUm) out.push_back({i, d1 + d2});
  }
  return out;
}

std::vector<std::size_t> partial_size_candidates(const std::vector<PrinterPaper>& papers, std::uint32_t short_um,
                                                 std::uint32_t long_um) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < papers.size(); ++i) {
    const PrinterPaper& p = papers[i];
    // Exactly one side must be zero; the two tests are equal when both or neither are. The max
    // below then picks the known side.
    if (!p.keyword || (p.width_um == 0) == (p.height_um == 0)) continue;
    const std::uint32_t side = std::max(p.width_um, p.height_um);
    if (difference(side, short_um) <= kPaperToleranceUm || difference(side, long_um) <= kPaperToleranceUm) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> alias_filter(const std::vector<std::size_t>& indices, const std::vector<PrinterPaper>& papers,
                                      const std::vector<std::string_view>& aliases) {
  std::vector<std::size_t> out;
  for (std::size_t i : indices) {
    // An index past the list breaks the caller's contract, so the program stops rather than read
    // out of bounds.
    if (i >= papers.size()) std::abort();
    if (std::ranges::any_of(aliases, [&](std::string_view a) { return paper_name_matches(papers[i].display_name, a); }))
      out.push_back(i);
  }
  return out;
}

}  // namespace brisa::print
