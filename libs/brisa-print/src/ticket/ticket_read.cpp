/*
 * Answers questions about print tickets and capabilities straight from the XML tree, without
 * building the document model. Small walkers over child elements feed the readers of names and
 * values, and the functions at the end parse their text with check_printer_xml and combine those.
 * Elements are node indexes, with 0 for the root and kNoNode ending a chain of siblings. Keywords
 * are compared by namespace URI, so prefixed text has to travel with the element whose scope binds
 * its prefix. Missing parts mostly come back as an empty optional, while the closing functions
 * each choose their own answer for text that can't be read.
 */
#include "brisa-print/ticket/ticket_read.hpp"

#include <array>
#include <charconv>
#include <initializer_list>

#include "brisa-print/ticket/printer_xml.hpp"

namespace brisa::print {

namespace {

// Both views point into the text that was split, so that text must outlive them.
struct Split {
  std::string_view prefix;
  std::string_view local;
};

// "psk:OneSided" gives psk and OneSided. Text without a colon gives an empty prefix, which callers
// pass on to the lookup like any other.
Split split_qname(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {{}, text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// Calls `f` on each child element until it returns true; answers that child.
template <class F>
std::optional<std::uint32_t> first_child_where(const XmlTree& tree, std::uint32_t element, F f) {
  // Looks at direct children only and skips nodes that aren't elements, such as text.
  for (std::uint32_t c = tree.first_child(element); c != kNoNode; c = tree.next_sibling(c))
    if (tree.is_element(c) && f(c)) return c;
  return std::nullopt;
}

std::optional<std::uint32_t> first_psf_child(const XmlTree& tree, std::uint32_t element, std::string_view local) {
  return first_child_where(tree, element, [&](std::uint32_t c) { return is_psf(tree, c, local); });
}

// Visits the matching features directly under the root in document order, whatever the order of
// `names`. The break keeps a feature from being visited twice.
template <class F>
void for_each_root_feature(const XmlTree& tree, std::initializer_list<std::string_view> names, F f) {
  for (std::uint32_t c = tree.first_child(0); c != kNoNode; c = tree.next_sibling(c)) {
    if (!is_psf(tree, c, "Feature")) continue;
    for (std::string_view name : names)
      if (is_keyword(tree, c, name)) {
        f(c);
        break;
      }
  }
}

template <class F>
void for_each_option(const XmlTree& tree, std::uint32_t feature, F f) {
  for (std::uint32_t c = tree.first_child(feature); c != kNoNode; c = tree.next_sibling(c))
    if (is_psf(tree, c, "Option")) f(c);
}

// Reads the first child node alone, trimmed. An element without children, or one that starts with
// a nested element, gives none; one holding just spaces gives an empty string.
std::optional<std::string> value_text(const XmlTree& tree, std::uint32_t value) {
  const std::uint32_t first = tree.first_child(value);
  if (first == kNoNode || tree.is_element(first)) return std::nullopt;
  return std::string(trim_unicode_space(tree.text(first)));
}

// from_chars takes a minus but no plus, so the plus is removed by hand: "+5" gives 5, "-5" gives
// -5 and "+-5" is refused. A number beyond 64 bits gives none.
std::optional<std::int64_t> parse_signed(std::string_view text) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  std::int64_t n = 0;
  if (text.empty() || (plus && text.starts_with('-'))) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The Unicode White_Space characters beyond ASCII, in UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every wide space begins and ends with a byte past ASCII.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  // An ASCII byte is decided here without the table. Other characters must match a whole sequence,
  // and the result is its length in bytes, 2 or 3.
  if (static_cast<unsigned char>(s[0]) < 0x80) return is_ascii_space(s[0]) ? 1 : 0;
  for (std::string_view w : kWideSpaces)
    if (s.starts_with(w)) return w.size();
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.back()) < 0x80) return is_ascii_space(s.back()) ? 1 : 0;
  // Each sequence starts with a lead byte, so in valid UTF-8 a match can't begin in the middle of
  // another character.
  for (std::string_view w : kWideSpaces)
    if (s.ends_with(w)) return w.size();
  return 0;
}

}  // namespace

// Removes one character per turn, so mixed runs of ASCII and wide spaces go too. The result is a
// view into the caller's text.
std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

// Takes digits with at most one leading plus: "+7" gives 7, while "-7", "++7", "7 " and
// 4294967296, one past the range, give none.
std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The match on the ending is just a quick filter: "psf:ScoredProperty" also ends with "Property",
// and the exact comparison of the local name rules it out.
bool is_psf(const XmlTree& tree, std::uint32_t element, std::string_view local) {
  // The local name first: it is short and usually differs, and it ends the written name.
  return tree.is_element(element) && tree.str(tree.node(element).name).ends_with(local) && tree.local(element) == local &&
         tree.uri(element) == kPsfUri;
}

// Compares the local name only, so a prefixed name attribute counts as well, and the first one
// wins.
std::optional<std::string_view> name_attribute(const XmlTree& tree, std::uint32_t element) {
  for (const XmlAttribute& a : tree.attributes_of(element))
    if (tree.local(a) == "name") return tree.value(a);
  return std::nullopt;
}

// The prefix is looked up from this element, so a document may bind any prefix to the keyword
// namespace.
bool is_keyword(const XmlTree& tree, std::uint32_t element, std::string_view keyword) {
  const auto name = name_attribute(tree, element);
  if (!name) return false;
  const Split s = split_qname(*name);
  return s.local == keyword && tree.lookup_prefix(element, s.prefix) == kPskUri;
}

// When the lookup finds no namespace the result has only the local part; the prefix itself is
// lost.
ResolvedName resolve_qname(const XmlTree& tree, std::uint32_t element, std::string_view text) {
  const Split s = split_qname(text);
  ResolvedName out{std::nullopt, std::string(s.local)};
  if (const auto uri = tree.lookup_prefix(element, s.prefix)) out.uri = std::string(*uri);
  return out;
}

std::optional<std::uint32_t> find_feature(const XmlTree& tree, std::string_view keyword) {
  return first_child_where(tree, 0, [&](std::uint32_t c) { return is_psf(tree, c, "Feature") && is_keyword(tree, c, keyword); });
}

// Searches the direct children of `element`, so passing 0 looks among the root features. None
// means either no such feature or a feature without options.
std::optional<std::uint32_t> feature_option(const XmlTree& tree, std::uint32_t element, std::string_view keyword) {
  const auto feature =
      first_child_where(tree, element, [&](std::uint32_t c) { return is_psf(tree, c, "Feature") && is_keyword(tree, c, keyword); });
  if (!feature) return std::nullopt;
  return first_option(tree, *feature);
}

std::optional<std::uint32_t> first_option(const XmlTree& tree, std::uint32_t element) {
  return first_psf_child(tree, element, "Option");
}

// Looks through the options of every root feature of that name, not just the first.
bool has_option(const XmlTree& tree, std::string_view feature, std::string_view option) {
  bool found = false;
  for_each_root_feature(tree, {feature}, [&](std::uint32_t f) {
    for_each_option(tree, f, [&](std::uint32_t o) { found = found || is_keyword(tree, o, option); });
  });
  return found;
}

std::optional<std::uint32_t> property_number(const XmlTree& tree, std::uint32_t element, std::string_view kind,
                                             std::string_view keyword) {
  // A node and its descendants have consecutive indexes up to subtree_end, so this loop covers the
  // element itself and all depths below it. The first property of that name decides: if its value
  // is missing or no number, the search ends with none.
  for (std::uint32_t i = element; i < tree.node(element).subtree_end; ++i) {
    if (!is_psf(tree, i, kind) || !is_keyword(tree, i, keyword)) continue;
    const auto value = value_element(tree, i);
    if (!value) return std::nullopt;
    const auto text = value_text(tree, *value);
    return text ? parse_unsigned(*text) : std::nullopt;
  }
  return std::nullopt;
}

// Finds the Value element of a property, following a ParameterRef to the root's ParameterInit if
// needed. Whichever of the two kinds comes first among the children decides.
std::optional<std::uint32_t> value_element(const XmlTree& tree, std::uint32_t property) {
  const auto decider = first_child_where(
      tree, property, [&](std::uint32_t c) { return is_psf(tree, c, "Value") || is_psf(tree, c, "ParameterRef"); });
  if (!decider || is_psf(tree, *decider, "Value")) return decider;
  const auto ref_name = name_attribute(tree, *decider);
  if (!ref_name) return std::nullopt;
  const ResolvedName wanted = resolve_qname(tree, *decider, *ref_name);
  const auto init = first_child_where(tree, 0, [&](std::uint32_t c) {
    if (!is_psf(tree, c, "ParameterInit")) return false;
    const auto name = name_attribute(tree, c);
    // Each name is resolved in the scope of its own element, so reference and initialiser match
    // even under different prefixes.
    return name && resolve_qname(tree, c, *name) == wanted;
  });
  if (!init) return std::nullopt;
  return first_psf_child(tree, *init, "Value");
}

// Gives the property's name and value in a form that can be compared. A property lacking a name, a
// value or text gives none.
std::optional<PropertyRecord> read_property(const XmlTree& tree, std::uint32_t property) {
  const auto name = name_attribute(tree, property);
  const auto value = value_element(tree, property);
  if (!name || !value) return std::nullopt;
  const auto text = value_text(tree, *value);
  if (!text) return std::nullopt;
  PropertyRecord record{resolve_qname(tree, property, *name), {}};
  for (const XmlAttribute& a : tree.attributes_of(*value)) {
    if (tree.uri(a) != kXsiUri || tree.local(a) != "type") continue;
    const std::string_view type = tree.value(a);
    // For an unprefixed type rfind returns npos, and adding 1 wraps it to 0, so the whole text is
    // compared.
    if (type.substr(type.rfind(':') + 1) == "QName") {
      // Resolved from the Value element, which may sit in a ParameterInit with prefixes of its
      // own, not from the property.
      record.value = resolve_qname(tree, *value, *text);
      return record;
    }
    break;
  }
  // Whole numbers are written anew, so "+5" and "005" both become "5". Anything else, including a
  // number beyond 64 bits, stays as its trimmed text.
  if (const auto n = parse_signed(*text))
    record.value.local = std::to_string(*n);
  else
    record.value.local = *text;
  return record;
}

// Takes the option's direct scored properties in document order and passes over those that can't
// be read.
std::vector<PropertyRecord> option_scored_properties(const XmlTree& tree, std::uint32_t option) {
  std::vector<PropertyRecord> out;
  for (std::uint32_t c = tree.first_child(option); c != kNoNode; c = tree.next_sibling(c))
    if (is_psf(tree, c, "ScoredProperty"))
      if (auto record = read_property(tree, c)) out.push_back(std::move(*record));
  return out;
}

std::optional<OptionRecord> option_record(const XmlTree& tree, std::string_view feature) {
  const auto option = feature_option(tree, 0, feature);
  if (!option) return std::nullopt;
  OptionRecord record;
  if (const auto name = name_attribute(tree, *option)) record.name = resolve_qname(tree, *option, *name);
  record.properties = option_scored_properties(tree, *option);
  return record;
}

// Text that can't be read, or whose root isn't PrintCapabilities, gives a default-constructed
// summary instead of four times No.
CapabilitySummary capability_summary(std::string_view capabilities) {
  const auto tree = check_printer_xml(capabilities);
  if (!tree || !is_psf(*tree, 0, "PrintCapabilities")) return {};
  const auto yes = [](bool b) { return b ? Answer::Yes : Answer::No; };
  bool duplex = false;
  bool color = false;
  bool mono = false;
  bool collate = false;
  for (std::string_view level : {"JobDuplexAllDocumentsContiguously", "DocumentDuplex"})
    for_each_root_feature(*tree, {level}, [&](std::uint32_t f) { duplex = duplex || first_option(*tree, f).has_value(); });
  for_each_root_feature(*tree, {"PageOutputColor"}, [&](std::uint32_t f) {
    for_each_option(*tree, f, [&](std::uint32_t o) {
      const bool grey = is_keyword(*tree, o, "Monochrome") || is_keyword(*tree, o, "Grayscale");
      mono = mono || grey;
      // Any option other than the two grey keywords counts as colour, so vendor options and
      // unnamed ones do too.
      color = color || !grey;
    });
  });
  for_each_root_feature(*tree, {"DocumentCollate"}, [&](std::uint32_t f) {
    for_each_option(*tree, f, [&](std::uint32_t o) { collate = collate || is_keyword(*tree, o, "Collated"); });
  });
  return {yes(duplex), yes(color), yes(mono), yes(collate)};
}

bool prefers_grayscale(std::string_view capabilities) {
  const auto tree = check_printer_xml(capabilities);
  if (!tree) return false;
  return has_option(*tree, "PageOutputColor", "Grayscale") && !has_option(*tree, "PageOutputColor", "Monochrome");
}

// Document is answered only when the job feature lacks the mode and the document feature has it.
// An unknown mode, unreadable capabilities or a mode offered nowhere give Job.
DuplexLevel duplex_level(std::string_view capabilities, std::string_view mode) {
  if (mode != "OneSided" && mode != "TwoSidedLongEdge" && mode != "TwoSidedShortEdge") return DuplexLevel::Job;
  const auto tree = check_printer_xml(capabilities);
  if (!tree || has_option(*tree, "JobDuplexAllDocumentsContiguously", mode)) return DuplexLevel::Job;
  return has_option(*tree, "DocumentDuplex", mode) ? DuplexLevel::Document : DuplexLevel::Job;
}

// Works out all four margins and returns the widest. For a sheet of 210000 by 297000 with origin
// 3000, 5000 and extent 204000, 287000, the right margin is 3000, the bottom one 5000 and the
// result 5000.
std::optional<std::uint32_t> largest_unprintable_margin(std::string_view capabilities) {
  const auto tree = check_printer_xml(capabilities);
  if (!tree) return std::nullopt;
  const auto size = first_child_where(
      *tree, 0, [&](std::uint32_t c) { return is_psf(*tree, c, "Property") && is_keyword(*tree, c, "PageImageableSize"); });
  if (!size) return std::nullopt;
  const auto w = property_number(*tree, *size, "Property", "ImageableSizeWidth");
  const auto h = property_number(*tree, *size, "Property", "ImageableSizeHeight");
  if (!w || !h) return std::nullopt;
  const auto area = first_child_where(
      *tree, *size, [&](std::uint32_t c) { return is_psf(*tree, c, "Property") && is_keyword(*tree, c, "ImageableArea"); });
  if (!area) return std::nullopt;
  const auto ow = property_number(*tree, *area, "Property", "OriginWidth");
  const auto oh = property_number(*tree, *area, "Property", "OriginHeight");
  const auto ew = property_number(*tree, *area, "Property", "ExtentWidth");
  const auto eh = property_number(*tree, *area, "Property", "ExtentHeight");
  if (!ow || !oh || !ew || !eh) return std::nullopt;
  // Each origin is tested before it is subtracted, so no unsigned subtraction here or in the next
  // line can wrap. An area reaching past the sheet gives none.
  if (*ow > *w || *ew > *w - *ow || *oh > *h || *eh > *h - *oh) return std::nullopt;
  return std::max({*ow, *oh, *w - *ow - *ew, *h - *oh - *eh});
}

// A ticket that mentions none of these features counts as one-sided. Once `unknown` is set it
// stays set and overrides whatever the sides say.
SheetSides ticket_sheet_sides(std::string_view ticket) {
  const auto tree = check_printer_xml(ticket);
  if (!tree) return SheetSides::Unknown;
  SheetSides sides = SheetSides::OneSided;
  bool unknown = false;
  for_each_root_feature(*tree, {"JobDuplexAllDocumentsContiguously", "DocumentDuplex"}, [&](std::uint32_t f) {
    const auto option = first_option(*tree, f);
    if (unknown) return;
    // Leaves `sides` alone, so a one-sided feature doesn't undo a two-sided one seen earlier.
    if (option && is_keyword(*tree, *option, "OneSided")) return;
    if (option && (is_keyword(*tree, *option, "TwoSidedLongEdge") || is_keyword(*tree, *option, "TwoSidedShortEdge")))
      sides = SheetSides::TwoSided;
    else
      unknown = true;
  });
  for_each_root_feature(*tree, {"JobNUpAllDocumentsContiguously", "DocumentNUp"}, [&](std::uint32_t f) {
    // More than one page per sheet makes the answer unknown; a missing or unreadable count
    // doesn't.
    const auto pages = property_number(*tree, f, "ScoredProperty", "PagesPerSheet");
    unknown = unknown || (pages && *pages > 1);
  });
  for_each_root_feature(*tree, {"JobBindAllDocuments", "DocumentBinding", "JobStapleAllDocuments", "DocumentStaple"},
                        [&](std::uint32_t f) {
                          const auto option = first_option(*tree, f);
                          // Binding and stapling must say None outright; a feature without an
                          // option makes the answer unknown.
                          unknown = unknown || !option || !is_keyword(*tree, *option, "None");
                        });
  return unknown ? SheetSides::Unknown : sides;
}

// Answers 1 when a two-sided mode is offered at either level, 0 when none is, and 2 when the
// capabilities can't be read, so the result must not be used as a plain bool.
int offers_two_sided(std::string_view capabilities) {
  const auto tree = check_printer_xml(capabilities);
  if (!tree) return 2;
  for (std::string_view feature : {"JobDuplexAllDocumentsContiguously", "DocumentDuplex"})
    for (std::string_view mode : {"TwoSidedLongEdge", "TwoSidedShortEdge"})
      if (has_option(*tree, feature, mode)) return 1;
  return 0;
}

}  // namespace brisa::print
