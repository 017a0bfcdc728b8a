// Answers read from the printer's PrintCapabilities and PrintTicket documents. Names are matched by
// namespace URI, never by the prefix written; every document goes through `check_printer_xml`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

// Names are told apart by these URIs, compared as plain text, so a changed letter, case or slash
// makes a different namespace.
inline constexpr std::string_view kPsfUri = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr std::string_view kPskUri = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr std::string_view kXsdUri = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXsiUri = "http://www.w3.org/2001/XMLSchema-instance";
// The prefix xml is bound to this without being declared, which is why the tree marks it with
// kXmlPrefixUri and not a binding index.
inline constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";

// Unknown keeps a missing answer from being taken for a No.
enum class Answer : std::uint8_t { Yes, No, Unknown };
enum class SheetSides : std::uint8_t { OneSided, TwoSided, Unknown };
// There is no Unknown here, so duplex_level has to settle on one of the two whatever text it gets.
enum class DuplexLevel : std::uint8_t { Job, Document };

// Holds its own strings and no prefix: a:X and b:X compare equal when both prefixes are bound to
// one URI, while a name without a namespace differs from both.
struct ResolvedName {
  std::optional<std::string> uri;
  std::string local;
  bool operator==(const ResolvedName&) const = default;
};

struct PropertyRecord {
  ResolvedName name;
  ResolvedName value;  // the text in `local`
  bool operator==(const PropertyRecord&) const = default;
};

struct OptionRecord {
  std::optional<ResolvedName> name;
  std::vector<PropertyRecord> properties;
};

struct CapabilitySummary {
  Answer duplex = Answer::Unknown;
  Answer color = Answer::Unknown;
  Answer monochrome = Answer::Unknown;
  Answer collate = Answer::Unknown;
};

// On a parsed tree; elements are node indices.
bool is_psf(const XmlTree& tree, std::uint32_t element, std::string_view local);
std::optional<std::string_view> name_attribute(const XmlTree& tree, std::uint32_t element);
bool is_keyword(const XmlTree& tree, std::uint32_t element, std::string_view keyword);
// The element matters as well as the text, since a prefix may be bound to another URI deeper in
// the tree.
ResolvedName resolve_qname(const XmlTree& tree, std::uint32_t element, std::string_view text);
// Not found is an empty optional here, while the tree's own first_child and next_sibling return
// kNoNode.
std::optional<std::uint32_t> find_feature(const XmlTree& tree, std::string_view keyword);
std::optional<std::uint32_t> feature_option(const XmlTree& tree, std::uint32_t element, std::string_view keyword);
std::optional<std::uint32_t> first_option(const XmlTree& tree, std::uint32_t element);
bool has_option(const XmlTree& tree, std::string_view feature, std::string_view option);
std::optional<std::uint32_t> property_number(const XmlTree& tree, std::uint32_t element, std::string_view kind,
                                             std::string_view keyword);
std::optional<std::uint32_t> value_element(const XmlTree& tree, std::uint32_t property);
std::optional<PropertyRecord> read_property(const XmlTree& tree, std::uint32_t property);
std::vector<PropertyRecord> option_scored_properties(const XmlTree& tree, std::uint32_t option);
std::optional<OptionRecord> option_record(const XmlTree& tree, std::string_view feature);
// An empty result stays distinct from a parsed 0.
std::optional<std::uint32_t> parse_unsigned(std::string_view text);
// Returns a view, so the text passed in must outlive the result.
std::string_view trim_unicode_space(std::string_view text);

// On the driver's text.
CapabilitySummary capability_summary(std::string_view capabilities);
bool prefers_grayscale(std::string_view capabilities);
DuplexLevel duplex_level(std::string_view capabilities, std::string_view mode);
std::optional<std::uint32_t> largest_unprintable_margin(std::string_view capabilities);
SheetSides ticket_sheet_sides(std::string_view ticket);
// The value 2 also counts as true in a condition, so compare with 1.
int offers_two_sided(std::string_view capabilities);  // 0 no, 1 yes, 2 unreadable

}  // namespace brisa::print
