// A parsed Print Schema document with its names resolved: what the print job reads of the printer's
// capabilities and tickets, and writes back as a ticket. Features with sub-features, options and
// properties; the root's properties, parameter inits and parameter defs.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/schema_ops.hpp"
#include "brisa-print/ticket/ticket_read.hpp"
#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

struct SchemaValue {
  std::optional<ResolvedName> type;  // the `xsi:type`, resolved
  ResolvedName value;                // a QName resolved; any other text trimmed, without namespace
  // A text value: no type, or the XML Schema string type.
  bool is_text() const { return !type || (type->uri == kXsdUri && type->local == "string"); }
};

// A `psf:Property` or `psf:ScoredProperty` with its nested properties in document order.
struct SchemaProperty {
  bool scored = false;
  ResolvedName name;
  std::optional<SchemaValue> value;
  std::optional<ResolvedName> parameter;  // a `psf:ParameterRef` in place of the value
  std::vector<SchemaProperty> properties;
};

struct SchemaOption {
  std::optional<ResolvedName> name;
  std::vector<SchemaProperty> properties;  // scored and plain, in document order
};

struct SchemaFeature {
  ResolvedName name;  // no namespace and an empty local name without a `name` attribute
  std::vector<SchemaProperty> properties;
  std::vector<SchemaOption> options;
  std::vector<SchemaFeature> sub_features;
};

struct SchemaParameterInit {
  ResolvedName name;
  std::optional<SchemaValue> value;
};

struct SchemaParameterDef {
  ResolvedName name;
  std::vector<SchemaProperty> properties;
};

enum class SchemaRoot : std::uint8_t { PrintTicket, PrintCapabilities };

struct SchemaDocument {
  SchemaRoot root = SchemaRoot::PrintTicket;
  std::vector<NamespaceDecl> declarations;  // the root's prefixed declarations, as written
  std::vector<SchemaFeature> features;
  std::vector<SchemaProperty> properties;
  std::vector<SchemaParameterInit> parameter_inits;
  std::vector<SchemaParameterDef> parameter_defs;
};

// The root's `psf:Feature` children in document order, each with its own sub-features.
std::vector<SchemaFeature> read_schema_features(const XmlTree& tree);

// Reads the driver's text as a document of the expected kind. Failures: "Invalid xml" (any refusal of
// `check_printer_xml`), "Wrong document type: expected {} but found {}", and "Invalid print schema:
// (at {}) {}" for a feature, option, property or parameter without a name, at a path such as
// psf:PrintTicket/psf:Feature[3] (positions among the siblings of the same kind, from 1).
std::expected<SchemaDocument, std::string> read_schema_document(std::string_view text, SchemaRoot expected);

// The document as text: the XML declaration, then the root with version="1" and the document's
// declarations; a namespace without a prefix there is declared as ns0000, ns0001, … in order of use.
std::string write_schema_document(const SchemaDocument& doc);

// The first option named None (with a namespace) of the features of that local name and namespace
// (none: the feature has no namespace), in order.
std::optional<SchemaOption> none_option_of(const std::vector<SchemaFeature>& features, std::string_view local,
                                           std::optional<std::string_view> uri);

// Removes the list's own PageScaling features of the keywords namespace; sub-features are not searched.
void remove_page_scaling_features(std::vector<SchemaFeature>& features);

}  // namespace brisa::print
