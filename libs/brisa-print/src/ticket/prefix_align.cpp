/*
 * Rewrites the namespace prefixes of one print ticket so that they match those a default ticket
 * uses, by editing byte ranges of the source text and not by writing the tree out again. Both
 * tickets are parsed, their root declarations are compared to get a list of renames, and cases
 * that a plain text edit could not carry are refused. The edits are then collected, sorted and
 * spliced in one pass. The result is parsed again and compared with the declarations the renames
 * should give, so a caller gets either a ticket that passed this check or nothing.
 */
#include "brisa-print/ticket/prefix_align.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "brisa-print/ticket/printer_xml.hpp"
#include "brisa-print/ticket/ticket_read.hpp"

namespace brisa::print {

namespace {

// A half-open byte range of the source and the text that takes its place. The text is a borrowed
// view of a rename's new prefix, so the renames must live until apply has run.
struct Replacement {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view text;
};

// UTF-8 continuation bytes have the form 10xxxxxx, so a byte of that form is the inside of a
// character. The end of the text counts as a boundary; an offset beyond it does not.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// The character at `at` and the offset after it; a broken sequence reads as U+FFFD.
UChar32 char_at(std::string_view text, std::size_t& at) {
  // The caller must keep `at` below the text's size. Both paths move it forward by at least one
  // byte, even on a broken sequence, which is what lets the scanning loops end.
  if (static_cast<unsigned char>(text[at]) < 0x80) return static_cast<unsigned char>(text[at++]);
  UChar32 c = 0;
  auto i = static_cast<std::int32_t>(at);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<std::int32_t>(text.size()), c);
  at = static_cast<std::size_t>(i);
  return c < 0 ? 0xFFFD : c;
}

bool is_white(UChar32 c) { return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : u_isUWhiteSpace(c); }

// The value's own prefix is ignored: "xsd:QName" is cut after the colon at 3. Without a colon
// rfind gives npos, npos + 1 wraps to 0, and the whole value is compared.
bool is_qname_typed(const XmlTree& tree, std::uint32_t element) {
  for (const XmlAttribute& a : tree.attributes_of(element))
    if (tree.uri(a) == kXsiUri && tree.local(a) == "type") return tree.value(a).substr(tree.value(a).rfind(':') + 1) == "QName";
  return false;
}

bool is_name_like(const XmlTree& tree, const XmlAttribute& a) {
  return !tree.uri(a) && (tree.local(a) == "name" || tree.local(a) == "constrained");
}

// A value without a colon needs no binding and passes. One that starts with a colon has an empty
// prefix and fails.
bool prefix_bound(const XmlTree& tree, std::uint32_t element, std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return true;
  return colon > 0 && tree.lookup_prefix(element, value.substr(0, colon)).has_value();
}

// The rename whose old prefix, followed by ":", begins the text at `at`.
const PrefixRename* renamed_at(std::string_view text, std::size_t at, const std::vector<PrefixRename>& renames) {
  // The colon is part of the match, so a rename of "ns1" leaves "ns10:Size" alone.
  const std::string_view rest = text.substr(at);
  for (const PrefixRename& r : renames)
    if (rest.starts_with(r.old_prefix) && rest.substr(r.old_prefix.size()).starts_with(':')) return &r;
  return nullptr;
}

bool uses_rename_prefix(std::string_view prefix, const std::vector<PrefixRename>& renames) {
  return std::ranges::any_of(renames, [&](const PrefixRename& r) { return prefix == r.old_prefix || prefix == r.new_prefix; });
}

// Fills `out` with the root's declarations first and then the values that carry a prefix, so the
// list is not in source order. Element and attribute names are not edited here;
// align_ticket_prefixes turns away tickets that would need it.
void collect_replacements(const XmlTree& tree, const std::vector<PrefixRename>& renames, std::vector<Replacement>& out) {
  const std::string_view src = tree.source;
  const auto add_at = [&](std::size_t at) {
    if (const PrefixRename* r = renamed_at(src, at, renames)) out.push_back({at, at + r->old_prefix.size(), r->new_prefix});
  };
  for (const XmlnsDeclaration& d : scan_xmlns_declarations(src, tree.node(0).range.begin)) {
    const auto r = std::ranges::find(renames, d.prefix, &PrefixRename::old_prefix);
    if (r != renames.end()) out.push_back({d.offset, d.offset + d.prefix.size(), r->new_prefix});
  }
  for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
    if (!tree.is_element(i)) {
      const std::uint32_t parent = tree.node(i).parent;
      if (parent == kNoNode || !is_qname_typed(tree, parent)) continue;
      std::size_t at = tree.node(i).range.begin;
      // char_at moves `next` past the character it reads, and `at` follows only if that was white.
      // `at` therefore stops on the first character of the name, or at the end of a blank node.
      for (std::size_t next = at; at < tree.node(i).range.end && is_white(char_at(src, next)); next = at) at = next;
      add_at(at);
      continue;
    }
    for (const XmlAttribute& a : tree.attributes_of(i)) {
      if (!is_name_like(tree, a) && tree.uri(a) != kXsiUri) continue;
      // The edit needs an offset in the source, so the value's start is found in the attribute as
      // written. In name="ns1:A" the equals sign is at 4 and the quote at 5, so the value starts
      // at 6.
      const std::string_view written = src.substr(a.range.begin, a.range.end - a.range.begin);
      const std::size_t equals = written.find('=');
      const std::size_t quote = equals == std::string_view::npos ? equals : written.find_first_of("\"'", equals);
      if (quote != std::string_view::npos) add_at(a.range.begin + quote + 1);
    }
  }
}

std::optional<std::string> apply(std::string_view src, std::vector<Replacement> replacements) {
  std::ranges::stable_sort(replacements, {}, &Replacement::begin);
  std::string out;
  out.reserve(src.size() + 16 * replacements.size());
  std::size_t copied = 0;
  for (const Replacement& r : replacements) {
    // Ranges may not overlap: after an edit of 5 to 8, another that begins at 5 is below `copied`
    // and the whole rewrite is given up.
    if (r.begin < copied || r.end > src.size() || !on_boundary(src, r.begin) || !on_boundary(src, r.end)) return std::nullopt;
    out.append(src.substr(copied, r.begin - copied));
    out.append(r.text);
    copied = r.end;
  }
  out.append(src.substr(copied));
  return out;
}

// Puts lists in one order, by prefix and then URI, so that two of them can be compared with ==.
std::vector<NamespaceDecl> sorted(std::vector<NamespaceDecl> list) {
  std::ranges::sort(list, {}, [](const NamespaceDecl& d) { return std::tie(d.prefix, d.uri); });
  return list;
}

}  // namespace

// Reads a single start tag, up to the first ">" outside quotes. Each offset points at the prefix
// itself, after "xmlns:", and the prefixes are views into `text`. A default declaration,
// xmlns="...", has no prefix and is not reported.
std::vector<XmlnsDeclaration> scan_xmlns_declarations(std::string_view text, std::size_t start) {
  std::vector<XmlnsDeclaration> out;
  if (!on_boundary(text, start) || start >= text.size()) return out;
  constexpr std::string_view kXmlns = "xmlns:";
  char quote = 0;
  bool after_white = false;
  for (std::size_t at = start; at < text.size();) {
    if (quote == 0 && after_white && text.substr(at).starts_with(kXmlns)) {
      const std::size_t prefix = at + kXmlns.size();
      std::size_t end = prefix;
      for (std::size_t next = end; end < text.size(); end = next) {
        const UChar32 c = char_at(text, next);
        if (c == '=' || is_white(c)) break;
      }
      // `at` has not moved yet, so the main loop walks over the prefix again and keeps its quote
      // state right. With "xmlns:ns1=" at offset 5 this records offset 11 and "ns1".
      out.push_back({prefix, text.substr(prefix, end - prefix)});
    }
    const UChar32 c = char_at(text, at);
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = static_cast<char>(c);
    } else if (c == '>') {
      break;
    }
    after_white = quote == 0 && is_white(c);
  }
  return out;
}

bool qname_prefixes_resolve(const XmlTree& tree) {
  for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
    if (tree.is_element(i)) {
      for (const XmlAttribute& a : tree.attributes_of(i))
        if (is_name_like(tree, a) && !prefix_bound(tree, i, tree.value(a))) return false;
    } else if (const std::uint32_t parent = tree.node(i).parent; parent != kNoNode && is_qname_typed(tree, parent)) {
      if (!prefix_bound(tree, parent, trim_unicode_space(tree.text(i)))) return false;
    }
  }
  return true;
}

std::vector<NamespaceDecl> expected_private_namespaces(std::vector<NamespaceDecl> declarations,
                                                       const std::vector<PrefixRename>& renames) {
  for (NamespaceDecl& d : declarations)
    if (const auto r = std::ranges::find(renames, d.prefix, &PrefixRename::old_prefix); r != renames.end())
      d.prefix = std::string(r->new_prefix);
  return sorted(std::move(declarations));
}

std::optional<std::string> align_ticket_prefixes(std::string_view ticket, std::string_view default_ticket) {
  const auto t = check_printer_xml(ticket);
  const auto b = check_printer_xml(default_ticket);
  if (!t || !b) return std::nullopt;
  const std::vector<NamespaceDecl> mine = collect_private_namespaces(*t, 0);
  const std::vector<NamespaceDecl> theirs = collect_private_namespaces(*b, 0);
  const std::vector<PrefixRename> renames = prefix_renames(mine, theirs);
  if (renames.empty()) return std::nullopt;

  // Two root declarations that end up with the same prefix would make the tag ill-formed. Sorting
  // puts equal prefixes side by side, where adjacent_find can see them.
  std::vector<std::string_view> prefixes = root_prefixes_after_renames(*t, 0, renames);
  std::ranges::sort(prefixes);
  if (std::ranges::adjacent_find(prefixes) != prefixes.end()) return std::nullopt;

  // The parser saw every declaration the scan can find in a well-formed tag: a tag without one needs no scan.
  for (std::uint32_t i = 1; i < t->nodes.size(); ++i) {
    // Below the root, a declaration of an old or new prefix would give that prefix another meaning
    // in its subtree, and the rename could not be applied evenly. The root is left out because its
    // own declarations are the ones renamed.
    if (!t->is_element(i) || t->node(i).binding_count == 0) continue;
    for (const XmlnsDeclaration& d : scan_xmlns_declarations(ticket, t->node(i).range.begin))
      if (uses_rename_prefix(d.prefix, renames)) return std::nullopt;
  }

  const std::vector<std::string_view> touched = touched_namespace_uris(*t, 0, renames);
  const auto is_touched = [&](std::optional<std::string_view> uri) { return uri && std::ranges::find(touched, *uri) != touched.end(); };
  // Names of elements and attributes keep their written prefix, so one in a touched namespace
  // would lose its binding once the root's declaration is renamed. The root is checked too.
  for (std::uint32_t i = 0; i < t->nodes.size(); ++i) {
    if (!t->is_element(i)) continue;
    if (is_touched(t->uri(i))) return std::nullopt;
    for (const XmlAttribute& a : t->attributes_of(i))
      if (is_touched(t->uri(a))) return std::nullopt;
  }

  std::vector<Replacement> replacements;
  collect_replacements(*t, renames, replacements);
  std::optional<std::string> rewritten = apply(ticket, std::move(replacements));
  if (!rewritten) return std::nullopt;

  const auto check = check_printer_xml(*rewritten);
  if (!check || sorted(collect_private_namespaces(*check, 0)) != expected_private_namespaces(mine, renames) ||
      !qname_prefixes_resolve(*check))
    return std::nullopt;
  return rewritten;
}

}  // namespace brisa::print
