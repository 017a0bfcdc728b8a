// The XML checker: one pass over the text, byte searches for the next '<', '&', ';' and quote.
#include "penwright-text/xml.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "penwright-text/lines.hpp"
#include "white_space.hpp"

namespace penwright::text {

namespace {

// What a caller learns of a checked node, whether or not the parser keeps it.
struct Checked {
  XmlNodeKind kind = XmlNodeKind::Element;
  // Offset of the node's first byte, kept so that a caller that refuses the node can report where
  // it began.
  std::size_t start = 0;
  std::uint64_t id = 0;  // in the parser's document; 0 when nodes are not kept
};
using Step = std::expected<std::optional<Checked>, XmlError>;

// The line and column are worked out only here, on failure, so a text that passes never pays for
// counting lines.
std::unexpected<XmlError> fail(std::string_view text, std::size_t offset, std::string message) {
  return std::unexpected(xml_error_at(text, offset, std::move(message)));
}

bool is_markup_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Every byte from 0x80 up is accepted without decoding, so names with non-ASCII letters pass byte
// by byte.
bool is_name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_' || c >= 0x80;
}

bool is_hex_digit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The position may equal the text size, which gives an empty view and false, but must not exceed
// it, because substr would throw.
bool starts_with(const XmlParser& p, std::string_view s) { return p.text.substr(p.position).starts_with(s); }

// True when whitespace was skipped.
bool skip_markup_space(XmlParser& p) {
  const std::size_t before = p.position;
  while (p.position < p.text.size() && is_markup_space(p.text[p.position])) ++p.position;
  return p.position != before;
}

// The characters between '&' and ';' make a decimal or hexadecimal character reference or a name.
bool is_reference_body(std::string_view body) {
  if (body.empty()) return false;
  if (body[0] == '#') {
    // Only a lowercase 'x' marks hexadecimal; "&#X41;" falls through to the decimal test and fails
    // at the 'X'.
    if (body.size() >= 2 && body[1] == 'x') {
      if (body.size() == 2) return false;
      for (char c : body.substr(2))
        if (!is_hex_digit(static_cast<unsigned char>(c))) return false;
      return true;
    }
    if (body.size() == 1) return false;
    for (char c : body.substr(1))
      if (c < '0' || c > '9') return false;
    return true;
  }
  for (char c : body)
    if (!is_name_byte(static_cast<unsigned char>(c))) return false;
  return true;
}

// A short attribute list is cheaper to compare in place than to hash.
constexpr std::size_t kLinearAttributes = 8;

// The attribute names of one start tag, as views into the text.
class DuplicateNames {
 public:
  // Returns false for a name already present. The first eight names are compared in place; the
  // ninth copies them all into the hash set, which serves from then on.
  bool insert(std::string_view name) {
    if (count_ < kLinearAttributes) {
      for (std::size_t i = 0; i < count_; ++i)
        if (first_[i] == name) return false;
      first_[count_++] = name;
      return true;
    }
    // `count_` stays at eight after this, so an empty set means that the in-place names have not
    // been moved over yet.
    if (seen_.empty()) seen_.insert(first_.begin(), first_.end());
    return seen_.insert(name).second;
  }

 private:
  std::array<std::string_view, kLinearAttributes> first_{};
  std::size_t count_ = 0;
  std::unordered_set<std::string_view> seen_;
};

// A name at the position, as a view into the text.
std::expected<std::string_view, XmlError> read_name(XmlParser& p) {
  std::size_t end = p.position;
  while (end < p.text.size() && is_name_byte(static_cast<unsigned char>(p.text[end]))) ++end;
  if (end == p.position) return fail(p.text, p.position, "Expected a name");
  const char first = p.text[p.position];
  // These bytes are legal inside a name but not at its start. The position has not moved yet, so
  // the error points at the name's first byte.
  if (first == '-' || first == '.' || (first >= '0' && first <= '9')) return fail(p.text, p.position, "Expected a name");
  const std::string_view name = p.text.substr(p.position, end - p.position);
  p.position = end;
  return name;
}

// A store that holds most of a large document costs more to relocate than to fill, so when full it
// grows to the size its share of the text so far suggests (at least doubling, at most 64 times).
template <typename Store>
void make_room(Store& store, const XmlParser& p) {
  const std::size_t n = store.size();
  // Small stores are left to the vector's own growth, and position 0 is excluded because the share
  // below divides by it.
  if (n < store.capacity() || n < 64 || p.position == 0) return;
  const double share = static_cast<double>(p.text.size()) / static_cast<double>(p.position);
  // An eighth is added as slack. With 100 nodes stored at byte 1000 of 20000, the share is 20 and
  // the prediction 2250, which lies within the limits of 200 and 6400.
  const double predicted = static_cast<double>(n) * share * 1.125;
  store.reserve(static_cast<std::size_t>(std::clamp(predicted, 2.0 * n, 64.0 * n)));
}

// Checks the element's attributes; a kept one goes to the document's store and the element's run.
std::expected<void, XmlError> read_attributes(XmlParser& p, std::string_view element_name, XmlRange& run,
                                              std::size_t start, bool& empty_tag) {
  // The run is a start index and a count, which stay valid when the store is reallocated. It is
  // contiguous because no other element is read before this tag ends.
  if (p.document != nullptr) run = {p.document->attributes.size(), 0};
  DuplicateNames names;
  while (true) {
    // Remembered rather than required at once: the end of the tag needs no space before it, but
    // another attribute does, so a="1"b="2" fails at the 'b'.
    const bool spaced = skip_markup_space(p);
    if (starts_with(p, "/>")) {
      p.position += 2;
      empty_tag = true;
      return {};
    }
    if (p.position < p.text.size() && p.text[p.position] == '>') {
      ++p.position;
      empty_tag = false;
      return {};
    }
    // Reported at the tag's '<' rather than at the end of the text, where the reader would find
    // nothing to mend.
    if (p.position >= p.text.size()) return fail(p.text, start, fmt::format("Unterminated start tag <{}>", element_name));
    if (!spaced) return fail(p.text, p.position, "Expected whitespace between attributes");
    const std::size_t name_start = p.position;
    const auto name = read_name(p);
    if (!name) return std::unexpected(name.error());
    skip_markup_space(p);
    if (p.position >= p.text.size() || p.text[p.position] != '=')
      return fail(p.text, p.position, fmt::format("Expected '=' after attribute {}", *name));
    ++p.position;
    skip_markup_space(p);
    if (p.position >= p.text.size() || (p.text[p.position] != '"' && p.text[p.position] != '\''))
      return fail(p.text, p.position, fmt::format("Attribute {} needs a quoted value", *name));
    const char quote = p.text[p.position++];
    const std::size_t value_start = p.position;
    // Only the quote that opened the value closes it, so the other kind may appear inside, as in
    // "it's".
    const std::size_t close = p.text.find(quote, value_start);
    if (close == std::string_view::npos) return fail(p.text, value_start, "Unterminated attribute value");
    const std::string_view value = p.text.substr(value_start, close - value_start);
    if (const std::size_t lt = value.find('<'); lt != std::string_view::npos)
      return fail(p.text, value_start + lt, "'<' is not allowed in an attribute value");
    if (auto refs = check_entity_references(p.text, value_start, close); !refs) return refs;
    p.position = close + 1;
    // Tested in both modes, before the check-only exit below, and reported at the repeated name
    // rather than after its value.
    if (!names.insert(*name)) return fail(p.text, name_start, fmt::format("Duplicate attribute {}", *name));
    if (p.document == nullptr) continue;
    auto& store = p.document->attributes;
    make_room(store, p);
    // The value is stored as written between the quotes; its references have been checked but not
    // expanded.
    store.push_back({std::string(*name), std::string(value)});
    ++run.count;
  }
}

// Adds a node running from `start` to the position to the document and to the children of the
// innermost open element, when the parser keeps nodes.
Checked add_node(XmlParser& p, XmlNodeKind kind, std::size_t start, std::string_view name = {},
                 XmlRange attributes = {}) {
  if (p.document == nullptr) return {kind, start, 0};
  auto& nodes = p.document->nodes;
  // Growth has to come before the reference to the new node is taken, since a reallocation would
  // leave that reference dangling.
  make_room(nodes, p);
  // A node's id is its index in `nodes`, so ids follow the order in which nodes are added.
  const std::uint64_t id = nodes.size();
  XmlNode& node = nodes.emplace_back();
  node.kind = kind;
  node.name = name;
  node.attributes = attributes;
  // For an element the position is just past the start tag here. read_element widens `span` once
  // the end tag is read; an empty-element tag keeps these values.
  node.span = node.open_tag = {start, p.position};
  make_room(p.open_children, p);
  p.open_children.push_back(id);
  return {kind, start, id};
}

// Declared ahead because elements and nodes call each other: read_element checks its children
// through check_node.
Step check_node(XmlParser& p);

Step read_element(XmlParser& p) {
  const std::size_t start = p.position;
  // Each nested element is another level of recursion, so this limit also bounds the use of the
  // call stack.
  if (p.depth >= kXmlMaxDepth) return fail(p.text, start, "Nesting is too deep");
  ++p.position;
  const auto name = read_name(p);
  if (!name) return std::unexpected(name.error());
  const std::string_view own_name = *name;
  XmlRange attributes;
  bool empty_tag = false;
  if (auto read = read_attributes(p, own_name, attributes, start, empty_tag); !read)
    return std::unexpected(std::move(read.error()));
  // Added before its children are read, so a parent's id is always lower than the ids of its
  // descendants.
  const Checked element = add_node(p, XmlNodeKind::Element, start, own_name, attributes);
  if (empty_tag) return element;
  // The element's children are the ids pushed after its own.
  const std::size_t first_child = p.open_children.size();
  ++p.depth;
  while (true) {
    if (p.position >= p.text.size())
      return fail(p.text, start, fmt::format("Element <{}> is not closed", own_name));
    if (starts_with(p, "</")) {
      const std::size_t q = p.position;
      p.position += 2;
      const auto end_name = read_name(p);
      if (!end_name) return std::unexpected(end_name.error());
      skip_markup_space(p);
      if (p.position >= p.text.size() || p.text[p.position] != '>') return fail(p.text, p.position, "Expected '>'");
      ++p.position;
      // Names are compared byte for byte, so case matters, and the error points at the "</" of the
      // end tag.
      if (*end_name != own_name) return fail(p.text, q, fmt::format("</{}> does not close <{}>", *end_name, own_name));
      --p.depth;
      if (p.document == nullptr) return element;
      auto& ids = p.document->child_ids;
      // Looked up again by id, because adding the children may have moved the nodes in memory.
      XmlNode& done = p.document->nodes[element.id];
      done.end_tag = XmlSpan{q, p.position};
      done.span = {start, p.position};
      // The range starts at the current size because the ids are appended just below. For
      // <r><a/><b/></r>, `open_children` is 0, 1, 2 and `first_child` is 1, so r gets the range
      // {0, 2} over the ids 1, 2.
      done.children = {ids.size(), p.open_children.size() - first_child};
      make_room(ids, p);
      ids.insert(ids.end(), p.open_children.begin() + static_cast<std::ptrdiff_t>(first_child), p.open_children.end());
      // Drops the children but keeps this element's own id as the last entry, ready for its parent
      // to collect. Without this, the parent would take grandchildren as its own.
      p.open_children.resize(first_child);
      return element;
    }
    // The optional inside can be dereferenced below: check_node leaves it empty only at the end of
    // the text, which the loop has just ruled out.
    const auto child = check_node(p);
    if (!child) return child;
    if ((*child)->kind == XmlNodeKind::Declaration)
      return fail(p.text, (*child)->start, "A DOCTYPE is only allowed before the root element");
  }
}

Step read_declaration(XmlParser& p) {
  const std::size_t start = p.position;
  // Counts open square brackets, so that a '>' inside an internal subset does not end the
  // declaration: <!DOCTYPE a [<!ELEMENT a ANY>]> runs to its last '>'.
  std::ptrdiff_t depth = 0;
  for (std::size_t i = start + 2; i < p.text.size(); ++i) {
    const char c = p.text[i];
    if (c == '[')
      ++depth;
    else if (c == ']')
      --depth;
    else if (c == '>' && depth <= 0) {
      p.position = i + 1;
      return add_node(p, XmlNodeKind::Declaration, start);
    }
  }
  return fail(p.text, start, "Unterminated declaration");
}

// Reads one node of whatever kind starts at the position and leaves the position just past it. An
// empty result means the end of the text, not an error.
Step check_node(XmlParser& p) {
  const std::size_t start = p.position;
  if (start >= p.text.size()) return std::nullopt;
  if (p.text[start] != '<') {
    const void* lt = std::memchr(p.text.data() + start, '<', p.text.size() - start);
    const std::size_t end = lt == nullptr ? p.text.size() : static_cast<const char*>(lt) - p.text.data();
    if (auto refs = check_entity_references(p.text, start, end); !refs) return std::unexpected(std::move(refs.error()));
    p.position = end;
    return add_node(p, XmlNodeKind::Text, start);
  }
  const auto scanned = [&](XmlNodeKind kind, std::size_t opener, std::string_view terminator,
                           std::string_view name) -> Step {
    // The search begins after the opener, so its own characters cannot serve as the terminator:
    // the dashes in <!--> do not close that comment.
    p.position = start + opener;
    if (auto done = scan_to_terminator(p, terminator, name); !done) return std::unexpected(std::move(done.error()));
    return add_node(p, kind, start);
  };
  // Comments and CDATA sections also begin with "<!", so both must be tried before the general
  // declaration test further down.
  if (starts_with(p, "<!--")) return scanned(XmlNodeKind::Comment, 4, "-->", "comment");
  if (starts_with(p, "<![CDATA[")) return scanned(XmlNodeKind::Cdata, 9, "]]>", "CDATA section");
  if (starts_with(p, "<?")) {
    p.position = start + 2;
    const auto target = read_name(p);
    if (!target) return std::unexpected(target.error());
    if (auto done = scan_to_terminator(p, "?>", "processing instruction"); !done)
      return std::unexpected(std::move(done.error()));
    return add_node(p, XmlNodeKind::ProcessingInstruction, start, *target);
  }
  if (starts_with(p, "<!")) return read_declaration(p);
  // An open element consumes its own end tag in read_element, so one that arrives here has no
  // element to close.
  if (starts_with(p, "</")) return fail(p.text, start, "Unexpected end tag");
  return read_element(p);
}

// Checks every top-level node; the kept top-level nodes are left in `p.open_children`.
std::expected<void, XmlError> check_document(XmlParser& p) {
  bool root_seen = false;
  while (true) {
    const auto checked = check_node(p);
    if (!checked) return std::unexpected(checked.error());
    if (!checked->has_value()) break;
    const Checked& n = **checked;
    switch (n.kind) {
      case XmlNodeKind::Text:
        if (!trim_white_space(p.text.substr(n.start, p.position - n.start)).empty())
          return fail(p.text, n.start, "Text is not allowed outside the root element");
        // Top-level blanks are not part of the document.
        if (p.document != nullptr) {
          // The blank text was the node added last, so it is the final entry of both lists and
          // popping removes exactly that node.
          p.document->nodes.pop_back();
          p.open_children.pop_back();
        }
        continue;
      case XmlNodeKind::Element:
        if (root_seen) return fail(p.text, n.start, "Only one root element is allowed");
        root_seen = true;
        break;
      case XmlNodeKind::Cdata: return fail(p.text, n.start, "CDATA is not allowed outside the root element");
      default: break;
    }
  }
  // Also reached for an empty text or one with only blanks and comments; the error points at the
  // end of the text.
  if (!root_seen) return fail(p.text, p.text.size(), "No root element");
  return {};
}

// A byte order mark is skipped by starting at offset 3 rather than by trimming the text, so
// reported offsets still count from the caller's first byte.
std::size_t first_position(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

}  // namespace

XmlError xml_error_at(std::string_view text, std::uint64_t offset, std::string message) {
  const LineColumn at = line_and_column_at(text, offset);
  return {std::move(message), at.line, at.column, std::min<std::uint64_t>(offset, text.size())};
}

std::expected<std::string, XmlError> read_xml_name(XmlParser& p) {
  const auto name = read_name(p);
  if (!name) return std::unexpected(name.error());
  return std::string(*name);
}

// Checks syntax only, over the bytes from `start` up to but not including `end`; whether a named
// entity has been defined is not looked up.
std::expected<void, XmlError> check_entity_references(std::string_view text, std::size_t start, std::size_t end) {
  const char* base = text.data();
  std::size_t at = start;
  while (at < end) {
    const void* amp = std::memchr(base + at, '&', end - at);
    if (amp == nullptr) return {};
    const std::size_t a = static_cast<const char*>(amp) - base;
    // The ';' must lie before `end`, so a reference cannot run on out of an attribute value or a
    // piece of text.
    const void* semi = std::memchr(base + a + 1, ';', end - a - 1);
    if (semi == nullptr || !is_reference_body(text.substr(a + 1, static_cast<const char*>(semi) - base - a - 1)))
      return fail(text, a, "'&' must start an entity reference such as &amp;");
    // A body that passed holds no '&', so resuming just after this one goes on to the next
    // reference.
    at = a + 1;
  }
  return {};
}

std::expected<void, XmlError> scan_to_terminator(XmlParser& p, std::string_view terminator, std::string_view kind) {
  const std::size_t found = p.text.find(terminator, p.position);
  // The position is left where the search began, and the error points there.
  if (found == std::string_view::npos) return fail(p.text, p.position, fmt::format("Unterminated {}", kind));
  p.position = found + terminator.size();
  return {};
}

std::expected<std::optional<std::uint64_t>, XmlError> check_xml(XmlParser& p) {
  const auto checked = check_node(p);
  if (!checked) return std::unexpected(checked.error());
  // An empty optional means the end of the text. Id 0 does not: it is the first kept node, or any
  // node when none are kept.
  return checked->transform([](const Checked& n) { return n.id; });
}

std::expected<XmlDocument, XmlError> parse_xml_document(std::string_view text) {
  XmlDocument document;
  XmlParser p{text, first_position(text), 0, &document, {}};
  if (auto checked = check_document(p); !checked) return std::unexpected(std::move(checked.error()));
  // Taken before the insert, as for an element's children. In <r><a/><b/></r>, `child_ids` already
  // holds 1, 2, so `top` is {2, 1} and id 0 is appended.
  document.top = {document.child_ids.size(), p.open_children.size()};
  document.child_ids.insert(document.child_ids.end(), p.open_children.begin(), p.open_children.end());
  return document;
}

std::expected<void, XmlError> check_xml_document(std::string_view text) {
  // With no document the same checks run but no nodes, attributes or child ids are stored, so both
  // entry points accept the same texts.
  XmlParser p{text, first_position(text), 0, nullptr, {}};
  return check_document(p);
}

}  // namespace penwright::text
