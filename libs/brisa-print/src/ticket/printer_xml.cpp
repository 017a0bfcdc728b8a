#include "brisa-print/ticket/printer_xml.hpp"

#include <emmintrin.h>
#include <expat.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include <fmt/format.h>

#include "tree_builder.hpp"

namespace brisa::print {

std::string PrinterXmlError::text() const {
  if (const auto* limit = std::get_if<PrinterXmlLimit>(&kind))
    return fmt::format("printer XML has more than {} {}", limit->limit, limit->noun);
  return fmt::format("printer XML: {}", std::get<PrinterXmlInvalid>(kind).message);
}

namespace {

PrinterXmlError limit_error(std::uint64_t limit, std::string_view noun) { return {PrinterXmlLimit{limit, noun}}; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that mean nothing to the pre-scan inside a tag: all but white space, quotes, "=" and ">".
constexpr std::array<bool, 256> kPlainInTag = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const unsigned char c : std::string_view(" \t\r\n\"'=>")) plain[c] = false;
  return plain;
}();

bool is_plain_in_tag(char c) { return kPlainInTag[static_cast<unsigned char>(c)]; }

// Continues after `marker` from `from`; npos when it is missing.
std::size_t after(std::string_view text, std::size_t from, std::string_view marker) {
  const std::size_t at = text.find(marker, from);
  return at == std::string_view::npos ? at : at + marker.size();
}

// What the pre-scan saw, for sizing the tree once.
struct ScanCounts {
  std::size_t start_tags = 0;
  std::size_t attributes = 0;
};

// The run of non-space bytes that ends a quoted value at `close` began at `word_start` before the
// value; a space inside the value starts it anew.
std::size_t word_start_after_value(std::string_view text, std::size_t open, std::size_t close, std::size_t word_start,
                                   std::size_t word_end) {
  for (std::size_t k = close; k > open; --k)
    if (is_space(text[k - 1])) return k;
  return word_end != open ? open : word_start;
}

// One forward pass over bytes; allocates nothing.
std::optional<PrinterXmlError> pre_scan(std::string_view text, ScanCounts& counts) {
  std::uint32_t depth = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t lt = i < text.size() && text[i] == '<' ? i : text.find('<', i);
    if (lt == std::string_view::npos) return std::nullopt;
    const char kind = lt + 1 < text.size() ? text[lt + 1] : '\0';
    if (kind == '!' || kind == '?') {
      const std::string_view rest = text.substr(lt);
      if (rest.starts_with("<!--")) {
        i = after(text, lt + 4, "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        i = after(text, lt + 9, "]]>");
      } else if (kind == '?') {
        i = after(text, lt + 2, "?>");
      } else {
        i = after(text, lt + 2, ">");
      }
    } else if (kind == '/') {
      if (depth > 0) --depth;
      i = after(text, lt + 2, ">");
    } else {
      ++counts.start_tags;
      std::uint32_t attributes = 0;
      std::uint32_t declarations = 0;
      std::size_t word_start = lt + 1;  // the last run of non-space bytes: [word_start, word_end)
      std::size_t word_end = lt + 1;
      std::size_t j = lt + 1;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (is_plain_in_tag(c)) {
          const std::size_t run = j;
          while (j + 1 < text.size() && is_plain_in_tag(text[j + 1])) ++j;
          if (word_end != run) word_start = run;
          word_end = j + 1;
          continue;
        }
        if (c == '"' || c == '\'') {
          // A value holds no markup: jump to its closing quote.
          const std::size_t close = text.find(c, j + 1);
          if (close == std::string_view::npos) {
            j = text.size();
            break;
          }
          word_start = word_start_after_value(text, j, close, word_start, word_end);
          word_end = close + 1;
          j = close;
          continue;
        }
        if (c == '=') {
          if (++attributes > kPrinterXmlMaxAttributes) return limit_error(kPrinterXmlMaxAttributes, "attributes on an element");
          ++counts.attributes;
          const std::string_view name = text.substr(word_start, word_end - word_start);
          if (name.size() > 4 && name.starts_with("xmlns") && ++declarations > kPrinterXmlMaxDeclarations)
            return limit_error(kPrinterXmlMaxDeclarations, "namespace declarations on an element");
        } else if (c == '>') {
          if (text[j - 1] != '/' && ++depth > kPrinterXmlMaxDepth) return limit_error(kPrinterXmlMaxDepth, "levels of nesting");
          break;
        }
        if (is_space(c)) continue;
        if (word_end != j) word_start = j;
        word_end = j + 1;
      }
      i = j < text.size() ? j + 1 : std::string_view::npos;
    }
    if (i == std::string_view::npos) return std::nullopt;
  }
}

}  // namespace

XmlSpan TreeBuilder::keep(std::string_view s) {
  XmlSpan span{static_cast<std::uint32_t>(tree.strings.size()), static_cast<std::uint32_t>(s.size())};
  tree.strings.append(s);
  return span;
}

bool TreeBuilder::add_node(const XmlNode& node) {
  if (++count > kPrinterXmlMaxNodes) {
    over_limit = true;
    return false;
  }
  const auto index = static_cast<std::uint32_t>(tree.nodes.size());
  tree.nodes.push_back(node);
  XmlNode& added = tree.nodes.back();
  added.subtree_end = index + 1;
  if (!open.empty()) added.parent = open.back();
  return true;
}

namespace {

// The next attribute's range in the start tag from `j`, which moves past it; expat has checked the tag.
std::optional<XmlRange> next_attribute(std::string_view tag, std::size_t& j) {
  while (j < tag.size() && is_space(tag[j])) ++j;
  if (j >= tag.size() || tag[j] == '>' || tag[j] == '/') return std::nullopt;
  const std::size_t name_begin = j;
  std::size_t open_quote = tag.find('=', j);
  if (open_quote == std::string_view::npos) return std::nullopt;
  while (open_quote < tag.size() && tag[open_quote] != '"' && tag[open_quote] != '\'') ++open_quote;
  if (open_quote == tag.size()) return std::nullopt;
  const std::size_t close_quote = tag.find(tag[open_quote], open_quote + 1);
  if (close_quote == std::string_view::npos) return std::nullopt;
  j = close_quote + 1;
  return XmlRange{static_cast<std::uint32_t>(name_begin), static_cast<std::uint32_t>(close_quote + 1)};
}

bool is_declaration(std::string_view attr) { return attr == "xmlns" || attr.starts_with("xmlns:"); }

}  // namespace

void TreeBuilder::start(std::uint32_t begin, std::uint32_t length, std::string_view qname, std::span<const AttributeText> atts) {
  pending_text = kNoNode;
  XmlNode node;
  node.range = {begin, begin + length};
  node.first_binding = static_cast<std::uint32_t>(tree.bindings.size());
  node.first_attribute = static_cast<std::uint32_t>(tree.attributes.size());
  bool has_attributes = false;
  for (const AttributeText& a : atts) {
    if (!is_declaration(a.name)) {
      has_attributes = true;
      continue;
    }
    const std::string_view prefix = a.name == "xmlns" ? "" : a.name.substr(6);
    if (!prefix.empty() && a.value.empty()) {
      failure = "must not undeclare prefix";
      return;
    }
    tree.bindings.push_back({a.range, keep(prefix), keep(a.value)});
  }
  node.binding_count = static_cast<std::uint8_t>(tree.bindings.size() - node.first_binding);
  node.name = keep(qname);
  if (!add_node(node)) return;
  const auto index = static_cast<std::uint32_t>(tree.nodes.size() - 1);
  open.push_back(index);
  const std::string_view prefix = XmlTree::prefix_of(qname);
  tree.nodes[index].uri = tree.lookup_binding(index, prefix);
  if (!prefix.empty() && tree.nodes[index].uri == kNoUri) {
    failure = fmt::format("unbound prefix {}", prefix);
    return;
  }
  if (!has_attributes) return;
  for (const AttributeText& a : atts) {
    if (is_declaration(a.name)) continue;
    XmlAttribute out{a.range, keep(a.name), kNoUri, keep(a.value)};
    if (const std::string_view p = XmlTree::prefix_of(a.name); !p.empty()) {
      out.uri = tree.lookup_binding(index, p);
      if (out.uri == kNoUri) {
        failure = fmt::format("unbound prefix {}", p);
        return;
      }
    }
    tree.attributes.push_back(out);
  }
  tree.nodes[index].attribute_count = static_cast<std::uint16_t>(tree.attributes.size() - tree.nodes[index].first_attribute);
}

void TreeBuilder::end(std::uint32_t end) {
  pending_text = kNoNode;
  XmlNode& self = tree.nodes[open.back()];
  self.range.end = end;
  self.subtree_end = static_cast<std::uint32_t>(tree.nodes.size());
  open.pop_back();
}

void TreeBuilder::text(std::uint32_t begin, std::uint32_t end, std::string_view piece) {
  if (open.empty()) return;
  if (pending_text == kNoNode) {
    XmlNode node;
    node.kind = XmlNodeKind::Text;
    node.range = {begin, end};
    node.name = keep({});
    if (!add_node(node)) return;
    pending_text = static_cast<std::uint32_t>(tree.nodes.size() - 1);
  }
  XmlNode& t = tree.nodes[pending_text];
  tree.strings.append(piece);
  t.name.length += static_cast<std::uint32_t>(piece.size());
  t.range.end = std::max(t.range.end, end);
}

namespace {

// Expat's events for the tree builder, with their places and the reader's own messages.
struct ExpatReader {
  XML_Parser parser = nullptr;
  TreeBuilder b;
  std::vector<AttributeText> atts;  // the current start tag's, reused

  std::uint32_t event_begin() const { return static_cast<std::uint32_t>(XML_GetCurrentByteIndex(parser)); }
  std::uint32_t event_end() const { return event_begin() + static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser)); }
  std::string where() const {
    return fmt::format("at line {}, column {}", XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1);
  }
  // A fault the builder found in this event gets its place; any stop ends the parse.
  void after_event() {
    if (!b.stopped()) return;
    if (!b.failure.empty()) b.failure = fmt::format("{} {}", b.failure, where());
    XML_StopParser(parser, XML_FALSE);
  }

  // Expat reports the declaration once its name and identifiers are read; the message names its "<".
  std::string doctype_place() const {
    const std::string_view source = b.source;
    const auto here = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser));
    std::size_t at = source.rfind("<!DOCTYPE", here);
    if (at == std::string_view::npos) at = here;
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (source[i] == '\n' || (source[i] == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n'))) {
        ++line;
        line_start = i + 1;
      }
    }
    return fmt::format("at line {}, column {}", line, at - line_start + 1);
  }

  void start(const XML_Char* name, const XML_Char** a) {
    if (b.stopped()) return;
    const std::uint32_t begin = event_begin();
    const auto length = static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser));
    const std::string_view tag = b.source.substr(begin, length);
    std::size_t scan = 1;
    while (scan < tag.size() && !is_space(tag[scan]) && tag[scan] != '>' && tag[scan] != '/') ++scan;
    // Expat hands the attributes over in written order; each is located once.
    atts.clear();
    for (; *a != nullptr; a += 2) {
      const auto r = next_attribute(tag, scan);
      atts.push_back({a[0], a[1], r ? XmlRange{begin + r->begin, begin + r->end} : XmlRange{begin, begin}});
    }
    b.start(begin, length, name, atts);
    after_event();
  }
  void end() {
    if (b.stopped()) return;
    b.end(event_end());
  }
  void text(const XML_Char* s, int len) {
    if (b.stopped()) return;
    b.text(event_begin(), event_end(), std::string_view(s, static_cast<std::size_t>(len)));
    after_event();
  }
};

// The node and attribute arrays of a large document are big and short-lived: huge pages spare a
// page fault every 4 KiB of them. Only a hint; the kernel may refuse it.
template <class T>
void advise_huge_pages(const T& array) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(array.data());
  const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (start + array.capacity() * sizeof(*array.data())) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

ExpatReader& reader_of(void* data) { return *static_cast<ExpatReader*>(data); }

// Reserved, not touched: no copy while growing. Huge pages spare the large arrays a fault every 4 KiB.
void reserve(TreeBuilder& b, std::string_view text, std::size_t nodes, std::size_t attributes) {
  b.source = text;
  b.tree.source = text;
  b.tree.nodes.reserve(std::min<std::size_t>(nodes, kPrinterXmlMaxNodes + 1));
  b.tree.attributes.reserve(attributes);
  b.tree.strings.reserve(text.size());
  advise_huge_pages(b.tree.nodes);
  advise_huge_pages(b.tree.attributes);
}

// From the pre-scan: a text lies between two tags, so there are at most two texts a start tag, plus
// one; every kept string is a part of the text at most.
void size_for(TreeBuilder& b, std::string_view text, const ScanCounts& counts) {
  reserve(b, text, 3 * counts.start_tags + 1, counts.attributes);
}

struct MarkupCounts {
  std::size_t lt = 0;
  std::size_t equals = 0;
};

// The "<" and "=" bytes of `text`, sixteen at a time.
MarkupCounts count_markup(std::string_view text) {
  MarkupCounts n;
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i equals = _mm_set1_epi8('=');
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    n.lt += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lt)))));
    n.equals += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equals)))));
  }
  for (; i < text.size(); ++i) {
    n.lt += text[i] == '<' ? 1 : 0;
    n.equals += text[i] == '=' ? 1 : 0;
  }
  return n;
}

// Without a pre-scan: every element begins at a "<" and so does what comes before each text; every
// attribute has its "=".
void size_by_bytes(TreeBuilder& b, std::string_view text) {
  const MarkupCounts n = count_markup(text);
  reserve(b, text, 2 * n.lt + 1, n.equals);
}

std::expected<XmlTree, PrinterXmlError> read_with_expat(ExpatReader& r) {
  const std::string_view text = r.b.source;
  r.parser = XML_ParserCreate("UTF-8");
  if (r.parser == nullptr) return std::unexpected(PrinterXmlError{PrinterXmlInvalid{"out of memory"}});
  XML_SetUserData(r.parser, &r);
  XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(
      r.parser, [](void* d, const XML_Char* name, const XML_Char** atts) { reader_of(d).start(name, atts); },
      [](void* d, const XML_Char*) { reader_of(d).end(); });
  XML_SetCharacterDataHandler(r.parser, [](void* d, const XML_Char* s, int len) { reader_of(d).text(s, len); });
  XML_SetCommentHandler(r.parser, [](void* d, const XML_Char*) { reader_of(d).b.break_text(); });
  XML_SetProcessingInstructionHandler(r.parser, [](void* d, const XML_Char*, const XML_Char*) { reader_of(d).b.break_text(); });
  XML_SetStartDoctypeDeclHandler(r.parser, [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    ExpatReader& self = reader_of(d);
    if (self.b.stopped()) return;
    self.b.failure = fmt::format("document type declarations are not allowed {}", self.doctype_place());
    XML_StopParser(self.parser, XML_FALSE);
  });
  // In pieces, so that expat's own buffer stays small; its byte indices count from the start.
  constexpr std::size_t kPiece = 1 << 20;
  XML_Status status = XML_STATUS_OK;
  for (std::size_t at = 0; status == XML_STATUS_OK;) {
    const std::size_t n = std::min(kPiece, text.size() - at);
    const bool last = at + n == text.size();
    status = XML_Parse(r.parser, text.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    at += n;
    if (last) break;
  }
  std::optional<PrinterXmlError> error;
  if (r.b.over_limit)
    error = limit_error(kPrinterXmlMaxNodes, "nodes");
  else if (!r.b.failure.empty())
    error = PrinterXmlError{PrinterXmlInvalid{r.b.failure}};
  else if (status != XML_STATUS_OK)
    error = PrinterXmlError{PrinterXmlInvalid{fmt::format("{} {}", XML_ErrorString(XML_GetErrorCode(r.parser)), r.where())}};
  XML_ParserFree(r.parser);
  if (error) return std::unexpected(std::move(*error));
  return std::move(r.b.tree);
}

}  // namespace

// The plain reader keeps to the pre-scan's limits itself; whatever it does not take is checked and
// read as before.
std::expected<XmlTree, PrinterXmlError> check_printer_xml(std::string_view text) {
  if (text.size() <= kPrinterXmlMaxBytes) {
    TreeBuilder b;
    size_by_bytes(b, text);
    if (read_plain_xml(text, b)) return std::move(b.tree);
  }
  return check_printer_xml_with_expat(text);
}

// The byte limit and the pre-scan come first.
std::expected<XmlTree, PrinterXmlError> check_printer_xml_with_expat(std::string_view text) {
  if (text.size() > kPrinterXmlMaxBytes) return std::unexpected(limit_error(kPrinterXmlMaxBytes, "bytes"));
  ScanCounts counts;
  if (auto refused = pre_scan(text, counts)) return std::unexpected(*refused);
  ExpatReader r;
  size_for(r.b, text, counts);
  return read_with_expat(r);
}

}  // namespace brisa::print
