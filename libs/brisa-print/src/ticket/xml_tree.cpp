/*
 * Answers attribute and namespace questions on a parsed tree. Each element holds a start index and
 * a count into arrays shared by the whole tree, and prefix lookups climb from the element through
 * its parents, so the nearest declaration wins. The returned spans and binding pointers point into
 * those arrays and last only as long as they stay unchanged.
 */
#include "brisa-print/ticket/xml_tree.hpp"

#include <algorithm>

namespace brisa::print {

namespace {
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
}

std::span<const XmlAttribute> XmlTree::attributes_of(std::uint32_t element) const {
  const XmlNode& n = nodes[element];
  return {attributes.data() + n.first_attribute, n.attribute_count};
}

std::span<const XmlBinding> XmlTree::declarations_of(std::uint32_t element) const {
  const XmlNode& n = nodes[element];
  return {bindings.data() + n.first_binding, n.binding_count};
}

std::optional<std::string_view> XmlTree::uri_of(std::uint32_t binding) const {
  // The two reserved values are no positions in bindings, so they must be handled before the
  // indexing below.
  if (binding == kXmlPrefixUri) return kXmlNamespace;
  if (binding == kNoUri) return std::nullopt;
  return str(bindings[binding].uri);
}

std::uint32_t XmlTree::lookup_binding(std::uint32_t element, std::string_view prefix) const {
  if (prefix == "xml") return kXmlPrefixUri;
  for (std::uint32_t e = element; e != kNoNode; e = nodes[e].parent) {
    const XmlNode& n = nodes[e];
    for (std::uint32_t b = n.first_binding; b < n.first_binding + n.binding_count; ++b) {
      if (bindings[b].prefix.length != prefix.size() || str(bindings[b].prefix) != prefix) continue;
      // A declaration with an empty URI ends the search as unbound; climbing on would wrongly find
      // the outer one it cancels.
      return bindings[b].uri.length == 0 ? kNoUri : b;
    }
  }
  return kNoUri;
}

std::optional<std::string_view> XmlTree::lookup_prefix(std::uint32_t element, std::string_view prefix) const {
  return uri_of(lookup_binding(element, prefix));
}

std::vector<const XmlBinding*> XmlTree::bindings_in_scope(std::uint32_t element) const {
  std::vector<const XmlBinding*> out;
  std::vector<std::string_view> seen;
  for (std::uint32_t e = element; e != kNoNode; e = nodes[e].parent) {
    for (const XmlBinding& b : declarations_of(e)) {
      const std::string_view prefix = str(b.prefix);
      if (std::ranges::find(seen, prefix) != seen.end()) continue;
      // The prefix is marked even when its URI is empty, so that an outer declaration of it stays
      // hidden.
      seen.push_back(prefix);
      if (b.uri.length != 0) out.push_back(&b);
    }
  }
  return out;
}

}  // namespace brisa::print
