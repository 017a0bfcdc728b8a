// A parsed XML document: elements and texts in document order in one flat array, each with its byte
// range in the source, names resolved to namespace URIs. All names, values and texts live in one
// string pool, so a tree costs a few dozen bytes a node. Built by `check_printer_xml`; pure data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisa::print {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
// The `uri` of a name: a binding index, none, or the implicit binding of the "xml" prefix.
inline constexpr std::uint32_t kNoUri = 0xFFFFFFFFu;
inline constexpr std::uint32_t kXmlPrefixUri = 0xFFFFFFFEu;

// Byte offsets; a printer document is at most 16 MiB.
struct XmlRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// A run of the tree's string pool.
struct XmlSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// A namespace declaration written on an element; an empty prefix is the default namespace, an empty
// URI (xmlns="") undoes it.
struct XmlBinding {
  XmlRange range;  // "xmlns" to the closing quote
  XmlSpan prefix;
  XmlSpan uri;
};

struct XmlAttribute {
  XmlRange range;  // name to the closing quote
  XmlSpan name;    // as written, prefix included
  std::uint32_t uri = kNoUri;
  XmlSpan value;  // decoded
};

enum class XmlNodeKind : std::uint8_t { Element, Text };

// Children follow their parent directly, so a subtree is a run of the array.
struct XmlNode {
  XmlRange range;  // element: "<" to the end of its end or empty tag; text: first to last piece
  std::uint32_t parent = kNoNode;
  std::uint32_t subtree_end = 0;  // one past the last node of the subtree
  XmlSpan name;                   // element: the name as written; text: the decoded text
  std::uint32_t uri = kNoUri;
  std::uint32_t first_attribute = 0;
  std::uint32_t first_binding = 0;  // declarations, not attributes
  std::uint16_t attribute_count = 0;
  std::uint8_t binding_count = 0;
  XmlNodeKind kind = XmlNodeKind::Element;
};

struct XmlTree {
  std::string_view source;
  std::vector<XmlNode> nodes;  // nodes[0] is the root element
  std::vector<XmlAttribute> attributes;
  std::vector<XmlBinding> bindings;
  std::string strings;

  const XmlNode& node(std::uint32_t i) const { return nodes[i]; }
  bool is_element(std::uint32_t i) const { return nodes[i].kind == XmlNodeKind::Element; }
  std::uint32_t first_child(std::uint32_t i) const { return nodes[i].subtree_end > i + 1 ? i + 1 : kNoNode; }
  std::uint32_t next_sibling(std::uint32_t i) const {
    const std::uint32_t next = nodes[i].subtree_end;
    return nodes[i].parent != kNoNode && next < nodes[nodes[i].parent].subtree_end ? next : kNoNode;
  }
  // Spans are made within the pool.
  std::string_view str(XmlSpan s) const { return {strings.data() + s.offset, s.length}; }

  std::optional<std::string_view> uri(std::uint32_t element) const { return uri_of(nodes[element].uri); }
  std::string_view prefix(std::uint32_t element) const { return prefix_of(str(nodes[element].name)); }
  std::string_view local(std::uint32_t element) const { return local_of(str(nodes[element].name)); }
  std::string_view text(std::uint32_t text_node) const { return str(nodes[text_node].name); }

  std::span<const XmlAttribute> attributes_of(std::uint32_t element) const;
  std::string_view name(const XmlAttribute& a) const { return str(a.name); }
  std::string_view local(const XmlAttribute& a) const { return local_of(str(a.name)); }
  std::optional<std::string_view> uri(const XmlAttribute& a) const { return uri_of(a.uri); }
  std::string_view value(const XmlAttribute& a) const { return str(a.value); }

  std::span<const XmlBinding> declarations_of(std::uint32_t element) const;
  std::string_view prefix(const XmlBinding& b) const { return str(b.prefix); }
  std::string_view uri(const XmlBinding& b) const { return str(b.uri); }

  // The URI a prefix ("" for the default namespace) denotes in the element's scope; none when unbound.
  std::optional<std::string_view> lookup_prefix(std::uint32_t element, std::string_view prefix) const;
  // As `lookup_prefix`, as a binding index, kXmlPrefixUri or kNoUri.
  std::uint32_t lookup_binding(std::uint32_t element, std::string_view prefix) const;
  // The declared bindings in scope: the element's own in written order, then each ancestor's outward,
  // a prefix's innermost declaration hiding the outer ones; the implicit "xml" binding is not listed.
  std::vector<const XmlBinding*> bindings_in_scope(std::uint32_t element) const;

  // The prefix of a qualified name ("" without one).
  static std::string_view prefix_of(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == qname.npos ? std::string_view() : std::string_view(qname.data(), colon);
  }

 private:
  std::optional<std::string_view> uri_of(std::uint32_t binding) const;
  static std::string_view local_of(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == qname.npos ? qname : std::string_view(qname.data() + colon + 1, qname.size() - colon - 1);
  }
};

}  // namespace brisa::print
