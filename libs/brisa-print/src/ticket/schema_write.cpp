// The document model written back as text. Prefixes come from the document's declarations; a
// namespace used without one is declared under the first free ns0000, ns0001, … in order of use.
#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "brisa-print/ticket/schema_doc.hpp"

namespace brisa::print {

namespace {

// Looks up or invents the prefix for a namespace URI while the body is being written. Declared
// namespaces are searched before generated ones, so a URI the document declares keeps its own
// prefix.
class Prefixes {
 public:
  explicit Prefixes(const std::vector<NamespaceDecl>& declared) : declared_(declared) {}

  // The returned view points into a stored declaration. A later call may append to generated_ and
  // move its strings, so use or copy the view before calling again.
  std::string_view of(const std::string& uri) {
    if (uri == kXmlUri) return "xml";  // bound implicitly, never declared
    // as_const gives both addresses the same pointer type, which the braced list needs to compile.
    for (const std::vector<NamespaceDecl>* list : {&declared_, &std::as_const(generated_)})
      if (const auto d = std::ranges::find(*list, uri, &NamespaceDecl::uri); d != list->end()) return d->prefix;
    std::string prefix;
    // The counter runs on past any prefix the document took for itself: with ns0000 declared for
    // another URI, the first generated one is ns0001. Checking the declared list is enough, since
    // next_ never hands out the same number twice.
    do prefix = fmt::format("ns{:04}", next_++);
    while (taken(prefix));
    return generated_.emplace_back(NamespaceDecl{std::move(prefix), uri}).prefix;
  }

  std::string qname(const ResolvedName& name) {
    return name.uri ? fmt::format("{}:{}", of(*name.uri), name.local) : name.local;
  }

  const std::vector<NamespaceDecl>& generated() const { return generated_; }

 private:
  bool taken(const std::string& prefix) const {
    return std::ranges::find(declared_, prefix, &NamespaceDecl::prefix) != declared_.end();
  }

  // A reference, so the document's declaration list must outlive this object and stay unchanged
  // during the writing.
  const std::vector<NamespaceDecl>& declared_;
  std::vector<NamespaceDecl> generated_;
  int next_ = 0;
};

// An XML parser turns a raw tab or newline inside an attribute into a space, so both become
// character references there and stay literal in element text. A raw carriage return would be read
// back as a newline in either place, so it is always escaped.
void escape_into(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      default: out += c;
    }
  }
}

// The end tag of an element of that kind.
struct Close {
  std::string_view kind;
};

using Item = std::variant<const SchemaFeature*, const SchemaOption*, const SchemaProperty*, Close>;

// Collects the elements in body_ first and puts the root tag in front at the end, because the
// namespaces to declare there are known only once each name has been written.
class Writer {
 public:
  explicit Writer(const SchemaDocument& doc) : prefixes_(doc.declarations), psf_(prefixes_.of(std::string(kPsfUri))) {}

  // With `empty` set the tag closes itself and the caller must not write an end tag; otherwise the
  // caller owes one from close_tag.
  void open(std::string_view kind, const std::optional<ResolvedName>& name, bool empty) {
    fmt::format_to(std::back_inserter(body_), "<{}:{}", psf_, kind);
    if (name) {
      body_ += " name=\"";
      escape_into(body_, prefixes_.qname(*name), true);
      body_ += '"';
    }
    body_ += empty ? "/>" : ">";
  }

  std::string close_tag(std::string_view kind) const { return fmt::format("</{}:{}>", psf_, kind); }

  // With the usual declarations, an integer 1 comes out as <psf:Value
  // xsi:type="xsd:integer">1</psf:Value>. A value that carries a namespace is itself a qualified
  // name and is written with a prefix.
  void value(const SchemaValue& v) {
    fmt::format_to(std::back_inserter(body_), "<{}:Value", psf_);
    if (v.type) {
      body_ += " ";
      body_ += prefixes_.of(std::string(kXsiUri));
      body_ += ":type=\"";
      escape_into(body_, prefixes_.qname(*v.type), true);
      body_ += '"';
    }
    body_ += ">";
    escape_into(body_, v.value.uri ? prefixes_.qname(v.value) : v.value.local, false);
    body_ += close_tag("Value");
  }

  // Writes the items depth first with an explicit stack; an item's children go on in reverse.
  void items(std::vector<Item> stack) {
    while (!stack.empty()) {
      // Copied before the pop, since the pop and the pushes below would leave a reference into the
      // stack dangling.
      const Item item = stack.back();
      stack.pop_back();
      if (const auto* close = std::get_if<Close>(&item)) {
        body_ += close_tag(close->kind);
      } else if (const auto* f = std::get_if<const SchemaFeature*>(&item)) {
        const bool empty = (*f)->properties.empty() && (*f)->options.empty() && (*f)->sub_features.empty();
        open("Feature", (*f)->name, empty);
        if (empty) continue;
        // Pushed before the children, so it is popped after all of them and their descendants. The
        // lists pushed last come out first: properties, options, sub-features, end tag.
        stack.push_back(Close{"Feature"});
        push_reversed(stack, (*f)->sub_features);
        push_reversed(stack, (*f)->options);
        push_reversed(stack, (*f)->properties);
      } else if (const auto* o = std::get_if<const SchemaOption*>(&item)) {
        open("Option", (*o)->name, (*o)->properties.empty());
        if ((*o)->properties.empty()) continue;
        stack.push_back(Close{"Option"});
        push_reversed(stack, (*o)->properties);
      } else {
        const SchemaProperty& p = *std::get<const SchemaProperty*>(item);
        const std::string_view kind = p.scored ? "ScoredProperty" : "Property";
        // A literal value wins over a parameter reference, and nested properties follow either
        // one.
        const bool empty = !p.value && !p.parameter && p.properties.empty();
        open(kind, p.name, empty);
        if (empty) continue;
        if (p.value)
          value(*p.value);
        else if (p.parameter)
          open("ParameterRef", p.parameter, true);
        stack.push_back(Close{kind});
        push_reversed(stack, p.properties);
      }
    }
  }

  void parameter_init(const SchemaParameterInit& init) {
    open("ParameterInit", init.name, !init.value);
    if (!init.value) return;
    value(*init.value);
    body_ += close_tag("ParameterInit");
  }

  void parameter_def(const SchemaParameterDef& def) {
    open("ParameterDef", def.name, def.properties.empty());
    if (def.properties.empty()) return;
    // The end tag lies at the bottom of the stack, so items() writes it after the last property.
    std::vector<Item> stack{Close{"ParameterDef"}};
    push_reversed(stack, def.properties);
    items(std::move(stack));
  }

  // Call it after everything else has been written: a prefix generated later would be missing from
  // the root's declarations.
  std::string finish(const SchemaDocument& doc) {
    const std::string_view root = doc.root == SchemaRoot::PrintTicket ? "PrintTicket" : "PrintCapabilities";
    std::string out = fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<{}:{} version=\"1\"", psf_, root);
    for (const std::vector<NamespaceDecl>* list : {&doc.declarations, &prefixes_.generated()})
      for (const NamespaceDecl& d : *list) {
        fmt::format_to(std::back_inserter(out), " xmlns:{}=\"", d.prefix);
        escape_into(out, d.uri, true);
        out += '"';
      }
    out += ">";
    out += body_;
    out += close_tag(root);
    return out;
  }

 private:
  template <class T>
  static void push_reversed(std::vector<Item>& stack, const std::vector<T>& list) {
    // Pushes pointers into the list, which must not change until the stack is drained.
    for (auto i = list.rbegin(); i != list.rend(); ++i) stack.push_back(&*i);
  }

  Prefixes prefixes_;
  // Initialised through prefixes_, so it has to stay declared after that member.
  std::string psf_;
  std::string body_;
};

}  // namespace

std::string write_schema_document(const SchemaDocument& doc) {
  Writer w(doc);
  std::vector<Item> stack;
  for (auto f = doc.features.rbegin(); f != doc.features.rend(); ++f) stack.push_back(&*f);
  w.items(std::move(stack));
  // The move left the vector in an unspecified state; clearing makes it empty again before reuse.
  stack.clear();
  for (auto p = doc.properties.rbegin(); p != doc.properties.rend(); ++p) stack.push_back(&*p);
  w.items(std::move(stack));
  for (const SchemaParameterInit& init : doc.parameter_inits) w.parameter_init(init);
  for (const SchemaParameterDef& def : doc.parameter_defs) w.parameter_def(def);
  return w.finish(doc);
}

}  // namespace brisa::print
