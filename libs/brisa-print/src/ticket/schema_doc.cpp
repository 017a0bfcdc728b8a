/*
 * Turns print schema XML into plain structs. read_schema_document parses the text, checks the root
 * element, refuses elements that lack a needed name, and then copies features, properties,
 * parameters and prefixed declarations out of the tree. Tree nodes are plain indices: 0 is the
 * root, and kNoNode ends a list of children. Nested properties and features are walked with
 * explicit stacks, so their depth costs no call stack. The last two functions work on a finished
 * feature list.
 */
#include "brisa-print/ticket/schema_doc.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "brisa-print/ticket/printer_xml.hpp"

namespace brisa::print {

namespace {

// An element without a name attribute gives an empty ResolvedName, so a caller that must tell the
// two apart asks name_attribute first.
ResolvedName name_of(const XmlTree& tree, std::uint32_t element) {
  const auto name = name_attribute(tree, element);
  return name ? resolve_qname(tree, element, *name) : ResolvedName{};
}

bool is_any_property(const XmlTree& tree, std::uint32_t element) {
  // A text node keeps its characters where an element keeps its name, so the kind is tested before
  // the name is read.
  if (!tree.is_element(element)) return false;
  const std::string_view local = tree.local(element);
  return (local == "Property" || local == "ScoredProperty") && tree.uri(element) == kPsfUri;
}

// Only the first child counts: a value that is empty or opens with an element gives nullopt.
std::optional<SchemaValue> value_of(const XmlTree& tree, std::uint32_t value) {
  const std::uint32_t first = tree.first_child(value);
  if (first == kNoNode || tree.is_element(first)) return std::nullopt;
  const std::string_view text = trim_unicode_space(tree.text(first));
  // The text starts out as a local name with no namespace and no type; a matching xsi:type below
  // may refine both.
  SchemaValue out{std::nullopt, {std::nullopt, std::string(text)}};
  for (const XmlAttribute& a : tree.attributes_of(value)) {
    if (tree.uri(a) != kXsiUri || tree.local(a) != "type") continue;
    out.type = resolve_qname(tree, value, tree.value(a));
    // Only the part after the last colon is compared: "xsd:QName" is cut at 4. Without a colon
    // rfind gives npos, and npos + 1 wraps to 0, so the whole "QName" is compared. The text's
    // prefix is then resolved in the scope of the value element.
    if (tree.value(a).substr(tree.value(a).rfind(':') + 1) == "QName") out.value = resolve_qname(tree, value, text);
    break;
  }
  return out;
}

// The first `psf:Value` child's value.
std::optional<SchemaValue> child_value(const XmlTree& tree, std::uint32_t element) {
  for (std::uint32_t c = tree.first_child(element); c != kNoNode; c = tree.next_sibling(c))
    if (is_psf(tree, c, "Value")) return value_of(tree, c);
  return std::nullopt;
}

// Reads all of a property but its nested ones, which properties_of fills in. The first Value ends
// the search, and for a scored property so does the first ParameterRef; at most one of the two is
// therefore set.
SchemaProperty property_head(const XmlTree& tree, std::uint32_t element) {
  SchemaProperty p{is_psf(tree, element, "ScoredProperty"), name_of(tree, element), {}, {}, {}};
  for (std::uint32_t c = tree.first_child(element); c != kNoNode; c = tree.next_sibling(c)) {
    if (is_psf(tree, c, "Value")) {
      p.value = value_of(tree, c);
      break;
    }
    if (p.scored && is_psf(tree, c, "ParameterRef")) {
      p.parameter = name_of(tree, c);
      break;
    }
  }
  return p;
}

// The property children of `element`, each with its nested ones, with an explicit stack. A parent
// stays put while its children are appended: its siblings come only after its subtree.
std::vector<SchemaProperty> properties_of(const XmlTree& tree, std::uint32_t element) {
  std::vector<SchemaProperty> out;
  struct Frame {
    std::uint32_t next;
    std::vector<SchemaProperty>* sink;
  };
  // Properties nest a few levels: one allocation for the stack as a rule.
  std::vector<Frame> stack;
  stack.reserve(8);
  stack.push_back({tree.first_child(element), &out});
  while (!stack.empty()) {
    Frame& top = stack.back();
    while (top.next != kNoNode && !is_any_property(tree, top.next)) top.next = tree.next_sibling(top.next);
    if (top.next == kNoNode) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t child = top.next;
    // Step on before the push below: push_back may move the frames and leave `top` dangling.
    top.next = tree.next_sibling(child);
    SchemaProperty& p = top.sink->emplace_back(property_head(tree, child));
    // The child's subtree is finished before its next sibling is appended. For A holding B,
    // followed by C, the order is A, B, C, with B placed in A's own list.
    stack.push_back({tree.first_child(child), &p.properties});
  }
  return out;
}

// Visits the `psf:Feature` elements under the root depth first, with an explicit stack; `visit` gets
// the feature and the list its parent holds and gives the list for the feature's own.
template <class Visit>
void walk_features(const XmlTree& tree, std::vector<SchemaFeature>* root, Visit visit) {
  struct Frame {
    std::uint32_t next;
    std::vector<SchemaFeature>* sink;
  };
  // Frames are pushed for the root and for features alone, so a feature wrapped in some other
  // element is not visited.
  std::vector<Frame> stack{{tree.first_child(0), root}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    while (top.next != kNoNode && !is_psf(tree, top.next, "Feature")) top.next = tree.next_sibling(top.next);
    if (top.next == kNoNode) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t element = top.next;
    top.next = tree.next_sibling(element);
    // The list that `visit` returns must stay in place until the subtree is done. Growing the
    // parent's list later may move it, but by then no frame points to it.
    std::vector<SchemaFeature>* child = visit(element, *top.sink);
    stack.push_back({tree.first_child(element), child});
  }
}

std::string_view root_name(SchemaRoot root) { return root == SchemaRoot::PrintTicket ? "PrintTicket" : "PrintCapabilities"; }

struct NamedKind {
  std::string_view local;
  std::string_view noun;
};
// The kinds that must have a name, with the words for the error message. Option is not among them,
// since it may go without one.
constexpr std::array<NamedKind, 5> kNamedKinds = {{{"Feature", "feature"},
                                                   {"Property", "property"},
                                                   {"ScoredProperty", "scored property"},
                                                   {"ParameterInit", "parameter init"},
                                                   {"ParameterDef", "parameter def"}}};

// The local names differ, so the namespace is looked at once.
const NamedKind* named_kind(const XmlTree& tree, std::uint32_t element) {
  if (!tree.is_element(element)) return nullptr;
  const std::string_view local = tree.local(element);
  for (const NamedKind& k : kNamedKinds)
    if (local == k.local) return tree.uri(element) == kPsfUri ? &k : nullptr;
  return nullptr;
}

bool is_model_element(const XmlTree& tree, std::uint32_t element) {
  return named_kind(tree, element) || is_psf(tree, element, "Option");
}

// The path of an element: each step its qualified kind and its position among the siblings of that
// kind, from 1.
std::string path_of(const XmlTree& tree, std::uint32_t element, SchemaRoot root) {
  // Steps are gathered from the element up to the root and then joined in reverse. The second
  // feature under a ticket root gives "psf:PrintTicket/psf:Feature[2]".
  std::vector<std::string> steps;
  for (std::uint32_t e = element; e != 0; e = tree.node(e).parent) {
    const std::string_view local = tree.local(e);
    std::size_t position = 0;
    // Nodes are stored in document order, so `c <= e` counts the siblings up to and including the
    // element itself.
    for (std::uint32_t c = tree.first_child(tree.node(e).parent); c != kNoNode && c <= e; c = tree.next_sibling(c))
      position += is_psf(tree, c, local) ? 1 : 0;
    steps.push_back(fmt::format("psf:{}[{}]", local, position));
  }
  std::string path = fmt::format("psf:{}", root_name(root));
  for (auto s = steps.rbegin(); s != steps.rend(); ++s) path += "/" + *s;
  return path;
}

// The first element the model reads that should have a name and has none.
std::optional<std::string> nameless_element(const XmlTree& tree, SchemaRoot root) {
  for (std::uint32_t i = 1; i < tree.nodes.size(); ++i) {
    const NamedKind* kind = named_kind(tree, i);
    if (!kind || name_attribute(tree, i)) continue;
    bool inside = true;
    // Each ancestor below the root must be a model element. A nameless property inside a foreign
    // element is passed over, because the readers never reach it.
    for (std::uint32_t e = tree.node(i).parent; e != 0 && inside; e = tree.node(e).parent) inside = is_model_element(tree, e);
    if (inside) return fmt::format("Invalid print schema: (at {}) the {} has no name", path_of(tree, i, root), kind->noun);
  }
  return std::nullopt;
}

}  // namespace

std::vector<SchemaFeature> read_schema_features(const XmlTree& tree) {
  std::vector<SchemaFeature> features;
  walk_features(tree, &features, [&](std::uint32_t element, std::vector<SchemaFeature>& out) {
    SchemaFeature& feature = out.emplace_back();
    feature.name = name_of(tree, element);
    feature.properties = properties_of(tree, element);
    for (std::uint32_t c = tree.first_child(element); c != kNoNode; c = tree.next_sibling(c)) {
      if (!is_psf(tree, c, "Option")) continue;
      SchemaOption& option = feature.options.emplace_back();
      // A missing name stays nullopt here rather than becoming an empty name, so none_option_of
      // can skip such options.
      if (name_attribute(tree, c)) option.name = name_of(tree, c);
      option.properties = properties_of(tree, c);
    }
    return &feature.sub_features;
  });
  return features;
}

// The checks run from general to specific, and the first to fail gives the message. The parser's
// own error text is replaced by "Invalid xml".
std::expected<SchemaDocument, std::string> read_schema_document(std::string_view text, SchemaRoot expected) {
  const auto tree = check_printer_xml(text);
  if (!tree) return std::unexpected(std::string("Invalid xml"));
  const bool ticket = is_psf(*tree, 0, "PrintTicket");
  // A root of neither kind is reported by its local name as written; the next check handles a
  // known root of the wrong kind.
  if (!ticket && !is_psf(*tree, 0, "PrintCapabilities"))
    return std::unexpected(fmt::format("Wrong document type: expected {} but found {}", root_name(expected), tree->local(0)));
  const SchemaRoot root = ticket ? SchemaRoot::PrintTicket : SchemaRoot::PrintCapabilities;
  if (root != expected)
    return std::unexpected(fmt::format("Wrong document type: expected {} but found {}", root_name(expected), root_name(root)));
  // This has to come before the reads below, which would turn a missing name into an empty one
  // without a word.
  if (auto fault = nameless_element(*tree, root)) return std::unexpected(std::move(*fault));
  SchemaDocument doc{root, {}, read_schema_features(*tree), properties_of(*tree, 0), {}, {}};
  // Parameters are taken from the root's direct children only. An init keeps its first value, a
  // def its whole property list.
  for (std::uint32_t c = tree->first_child(0); c != kNoNode; c = tree->next_sibling(c)) {
    if (is_psf(*tree, c, "ParameterInit")) doc.parameter_inits.push_back({name_of(*tree, c), child_value(*tree, c)});
    if (is_psf(*tree, c, "ParameterDef")) doc.parameter_defs.push_back({name_of(*tree, c), properties_of(*tree, c)});
  }
  // Only declarations written on the root itself are kept; a default namespace has no prefix and
  // is left out.
  for (const XmlBinding& b : tree->declarations_of(0))
    if (!tree->prefix(b).empty()) doc.declarations.push_back({std::string(tree->prefix(b)), std::string(tree->uri(b))});
  return doc;
}

// Looks at the given list only, not at sub-features. A nullopt `uri` matches just the features
// whose name has no namespace. The "None" option may be in any namespace but must have one; if a
// matching feature has no such option, the search goes on to the next.
std::optional<SchemaOption> none_option_of(const std::vector<SchemaFeature>& features, std::string_view local,
                                           std::optional<std::string_view> uri) {
  for (const SchemaFeature& f : features) {
    if (f.name.local != local || f.name.uri != uri) continue;
    for (const SchemaOption& o : f.options)
      if (o.name && o.name->uri && o.name->local == "None") return o;
  }
  return std::nullopt;
}

// Sub-features stay untouched, and the remaining features keep their order.
void remove_page_scaling_features(std::vector<SchemaFeature>& features) {
  std::erase_if(features, [](const SchemaFeature& f) { return f.name.local == "PageScaling" && f.name.uri == kPskUri; });
}

}  // namespace brisa::print
