// The element tree of an XML text and XML to lines, both on the checker's nodes.
#include <algorithm>

#include "penwright-text/xml.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

std::string_view span_text(std::string_view text, XmlSpan span) { return text.substr(span.start, span.end - span.start); }

bool white_only(std::string_view text, const XmlNode& node) {
  return node.kind == XmlNodeKind::Text && trim_white_space(span_text(text, node.span)).empty();
}

// An element whose content is significant text, CDATA or preserved space keeps its source form.
bool keeps_source(std::string_view text, const XmlNode& element) {
  if (element.kind != XmlNodeKind::Element) return true;
  bool structural = false;
  for (const XmlNode& child : element.children) {
    switch (child.kind) {
      case XmlNodeKind::Cdata: return true;
      case XmlNodeKind::Text:
        if (!white_only(text, child)) return true;
        break;
      default: structural = true;
    }
  }
  if (!structural) return true;
  return std::ranges::any_of(element.attributes,
                             [](const XmlAttribute& a) { return a.name == "xml:space" && a.value == "preserve"; });
}

struct LineWriter {
  std::string_view text;
  std::string_view indent;
  std::string_view terminator;
  std::string out;

  void line(std::size_t depth) {
    out += terminator;
    for (std::size_t i = 0; i < depth; ++i) out += indent;
  }

  void node(const XmlNode& n, std::size_t depth) {
    if (keeps_source(text, n)) {
      out += span_text(text, n.span);
      return;
    }
    out += span_text(text, n.open_tag);
    for (const XmlNode& child : n.children) {
      if (white_only(text, child)) continue;
      line(depth + 1);
      node(child, depth + 1);
    }
    line(depth);
    out += span_text(text, *n.end_tag);
  }
};

}  // namespace

XmlNode xml_tree_node(const XmlNode& element) {
  XmlNode copy;
  copy.kind = element.kind;
  copy.name = element.name;
  copy.attributes = element.attributes;
  copy.span = element.span;
  copy.open_tag = element.open_tag;
  copy.end_tag = element.end_tag;
  for (const XmlNode& child : element.children)
    if (child.kind == XmlNodeKind::Element) copy.children.push_back(xml_tree_node(child));
  return copy;
}

std::expected<XmlNode, XmlError> xml_structure(std::string_view text) {
  auto nodes = parse_xml_document(text);
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  const auto root = std::ranges::find(*nodes, XmlNodeKind::Element, &XmlNode::kind);
  return xml_tree_node(*root);
}

std::expected<std::string, XmlError> xml_to_lines(std::string_view text, std::string_view indent,
                                                  std::string_view terminator) {
  auto nodes = parse_xml_document(text);
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  LineWriter writer{text, indent, terminator, {}};
  writer.out.reserve(text.size() + text.size() / 4);
  if (text.starts_with("\xEF\xBB\xBF")) writer.out += "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    if (i > 0) writer.out += terminator;
    writer.node((*nodes)[i], 0);
  }
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) writer.out += terminator;
  return std::move(writer.out);
}

}  // namespace penwright::text
