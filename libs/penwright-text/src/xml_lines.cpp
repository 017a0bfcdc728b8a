// The element tree of an XML text and XML to lines, both on the checker's nodes.
#include <algorithm>

#include "penwright-text/xml.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

// Spans are half-open byte ranges of the source: 3 to 7 gives four bytes. The result is a view
// into `text`.
std::string_view span_text(std::string_view text, XmlSpan span) { return text.substr(span.start, span.end - span.start); }

bool white_only(std::string_view text, const XmlNode& node) {
  return node.kind == XmlNodeKind::Text && trim_white_space(span_text(text, node.span)).empty();
}

// An element whose content is significant text, CDATA or preserved space keeps its source form.
bool keeps_source(std::string_view text, const XmlDocument& document, const XmlNode& element) {
  if (element.kind != XmlNodeKind::Element) return true;
  bool structural = false;
  for (const XmlNode& child : document.children(element)) {
    switch (child.kind) {
      case XmlNodeKind::Cdata: return true;
      case XmlNodeKind::Text:
        if (!white_only(text, child)) return true;
        break;
      default: structural = true;
    }
  }
  // Covers `<a/>`, `<a></a>` and `<a> </a>` alike. It also means that `node` only reaches an
  // element's end tag when the element has a child that is neither text nor CDATA.
  if (!structural) return true;
  // Only this element's own attributes are looked at. Descendants need no check, because `node`
  // then copies the whole span and never visits them.
  return std::ranges::any_of(document.attributes_of(element),
                             [](const XmlAttribute& a) { return a.name == "xml:space" && a.value == "preserve"; });
}

struct LineWriter {
  std::string_view text;
  const XmlDocument& document;
  std::string_view indent;
  std::string_view terminator;
  std::string out;

  void line(std::size_t depth) {
    out += terminator;
    for (std::size_t i = 0; i < depth; ++i) out += indent;
  }

  // Writes no break before or after itself; the caller has already placed the position. With a
  // two-blank indent, `<a><b/> <c>x</c></a>` becomes four lines: `<a>`, `  <b/>`, `  <c>x</c>` and
  // `</a>`.
  void node(const XmlNode& n, std::size_t depth) {
    if (keeps_source(text, document, n)) {
      out += span_text(text, n.span);
      return;
    }
    out += span_text(text, n.open_tag);
    for (const XmlNode& child : document.children(n)) {
      // The breaks from `line` replace this white space; keeping it would add more blank space on
      // each run.
      if (white_only(text, child)) continue;
      line(depth + 1);
      node(child, depth + 1);
    }
    line(depth);
    out += span_text(text, *n.end_tag);
  }
};

// Copies the element `id` and its element descendants into `out`; `pending` holds the ids found so
// far of each level being copied, as the parser's open children do.
std::uint64_t copy_elements(const XmlDocument& from, std::uint64_t id, XmlDocument& out,
                            std::vector<std::uint64_t>& pending) {
  const XmlNode& element = from.nodes[id];
  // An index, not a reference: the recursion below grows `out.nodes`, which may move its elements.
  const std::uint64_t copy = out.nodes.size();
  out.nodes.push_back(element);
  const auto attributes = from.attributes_of(element);
  // The copied node still carries the range of `from`, so it is rewritten. The start is the size
  // before the insert below.
  out.nodes[copy].attributes = {out.attributes.size(), attributes.size()};
  out.attributes.insert(out.attributes.end(), attributes.begin(), attributes.end());
  const std::size_t first = pending.size();
  for (const std::uint64_t child : from.ids(element.children))
    if (from.nodes[child].kind == XmlNodeKind::Element) pending.push_back(copy_elements(from, child, out, pending));
  // Descendants have already written their ids, so this level's ids lie side by side. For a root
  // with children a and b, where a holds c, the nodes are root 0, a 1, c 2, b 3 and `child_ids` is
  // 2, 1, 3; a gets {0, 1} and the root {1, 2}.
  out.nodes[copy].children = {out.child_ids.size(), pending.size() - first};
  out.child_ids.insert(out.child_ids.end(), pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  pending.resize(first);
  return copy;
}

}  // namespace

// The copied nodes keep their spans, which still refer to the text `document` was parsed from.
XmlDocument xml_tree_node(const XmlDocument& document, std::uint64_t id) {
  XmlDocument tree;
  std::vector<std::uint64_t> pending;
  tree.child_ids.push_back(copy_elements(document, id, tree, pending));
  tree.top = {tree.child_ids.size() - 1, 1};
  return tree;
}

std::expected<XmlDocument, XmlError> xml_structure(std::string_view text) {
  auto document = parse_xml_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  const auto ids = document->ids(document->top);
  // Comments or other nodes may stand before the root, so it is searched by kind. The dereference
  // rests on a parsed document having a root element.
  const auto root = std::ranges::find(ids, XmlNodeKind::Element, [&](std::uint64_t id) { return document->nodes[id].kind; });
  return xml_tree_node(*document, *root);
}

std::expected<std::string, XmlError> xml_to_lines(std::string_view text, std::string_view indent,
                                                  std::string_view terminator) {
  auto document = parse_xml_document(text);
  if (!document) return std::unexpected(std::move(document.error()));
  LineWriter writer{text, *document, indent, terminator, {}};
  writer.out.reserve(text.size() + text.size() / 4);
  if (text.starts_with("\xEF\xBB\xBF")) writer.out += "\xEF\xBB\xBF";
  bool first = true;
  for (const XmlNode& n : document->top_level()) {
    if (!first) writer.out += terminator;
    first = false;
    writer.node(n, 0);
  }
  // However many line breaks end the source, the result ends with one terminator.
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) writer.out += terminator;
  // A member of a local is not moved implicitly, so without the move the whole text would be
  // copied.
  return std::move(writer.out);
}

}  // namespace penwright::text
