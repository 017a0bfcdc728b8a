// The XML checker: a one-pass well-formedness check that gives the top-level nodes or the first
// fault with its position, and the two operations built on it, the element tree and XML to lines.
// Pure functions of the text; any thread. All offsets are bytes into the UTF-8 text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-text/large_store.hpp"

namespace penwright::text {

enum class XmlNodeKind : std::uint8_t {
  Element = 0,
  Text = 1,
  Cdata = 2,
  Comment = 3,
  ProcessingInstruction = 4,
  Declaration = 5,
};

struct XmlSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive

  friend bool operator==(const XmlSpan&, const XmlSpan&) = default;
};

struct XmlAttribute {
  std::string name;   // as written
  std::string value;  // the raw characters between the quotes; references stay as written

  friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
};

// A run of a document's shared store: `count` entries from `first`.
struct XmlRange {
  std::uint64_t first = 0;
  std::uint64_t count = 0;

  friend bool operator==(const XmlRange&, const XmlRange&) = default;
};

// One record for every kind. Content text is known only by its span; names and values are copied.
// Attributes and children live in the document's shared stores, so a node is only valid with it.
struct XmlNode {
  XmlNodeKind kind = XmlNodeKind::Element;
  std::string name;     // the element name, the processing-instruction target, else empty
  XmlRange attributes;  // into `XmlDocument::attributes`
  XmlRange children;    // into `XmlDocument::child_ids`; whitespace-only text between children included
  XmlSpan span;
  XmlSpan open_tag;                // the start tag of an element; the span for every other kind
  std::optional<XmlSpan> end_tag;  // only for an element written with a separate end tag
};

// Every node in one store in source order; each element's children are one run of node ids, each
// element's attributes one run of the attribute store. Far cheaper to build than nested lists.
struct XmlDocument {
  LargeStore<XmlNode> nodes;
  LargeStore<std::uint64_t> child_ids;
  LargeStore<XmlAttribute> attributes;
  XmlRange top;  // the top-level nodes, a run of `child_ids`

  const XmlNode& node(std::uint64_t id) const { return nodes[id]; }
  std::span<const std::uint64_t> ids(XmlRange run) const { return std::span(child_ids).subspan(run.first, run.count); }
  auto children(const XmlNode& parent) const {
    return ids(parent.children) | std::views::transform([this](std::uint64_t id) -> const XmlNode& { return nodes[id]; });
  }
  auto top_level() const {
    return ids(top) | std::views::transform([this](std::uint64_t id) -> const XmlNode& { return nodes[id]; });
  }
  std::span<const XmlAttribute> attributes_of(const XmlNode& element) const {
    return std::span(attributes).subspan(element.attributes.first, element.attributes.count);
  }
};

struct XmlError {
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 1;  // in characters
  std::uint64_t offset = 0;

  friend bool operator==(const XmlError&, const XmlError&) = default;
};

struct XmlParser {
  std::string_view text;
  std::size_t position = 0;
  std::uint32_t depth = 0;       // elements open around the position
  XmlDocument* document = nullptr;  // where checked nodes go; none keeps no node
  LargeStore<std::uint64_t> open_children;  // the children found so far of each open element, innermost last
};

// The checker recurses once per element; the next level is refused with "Nesting is too deep".
inline constexpr std::uint32_t kXmlMaxDepth = 512;

// The whole check: every top-level comment, processing instruction and declaration, and the one root.
std::expected<XmlDocument, XmlError> parse_xml_document(std::string_view text);
// The same check, with the same error for every text, keeping no node: for a caller that needs only
// the verdict, the node store is most of the time and memory of a large text.
std::expected<void, XmlError> check_xml_document(std::string_view text);
// Adds the node at the parser's position (an element with all its content) to the parser's document
// and gives its id (0 when the parser has no document), or nothing at the end of text.
std::expected<std::optional<std::uint64_t>, XmlError> check_xml(XmlParser& parser);
std::expected<std::string, XmlError> read_xml_name(XmlParser& parser);
std::expected<void, XmlError> check_entity_references(std::string_view text, std::size_t start, std::size_t end);
// Moves just past the first `terminator` at or after the position; "Unterminated {kind}" otherwise.
std::expected<void, XmlError> scan_to_terminator(XmlParser& parser, std::string_view terminator, std::string_view kind);
XmlError xml_error_at(std::string_view text, std::uint64_t offset, std::string message);

// The root element with element children only: the returned document's one top-level node.
std::expected<XmlDocument, XmlError> xml_structure(std::string_view text);
// A document holding the element `id` of `document` and its element descendants only.
XmlDocument xml_tree_node(const XmlDocument& document, std::uint64_t id);
// One line per structural node; elements with text content, CDATA or xml:space="preserve" stay as written.
std::expected<std::string, XmlError> xml_to_lines(std::string_view text, std::string_view indent,
                                                  std::string_view terminator);

}  // namespace penwright::text
