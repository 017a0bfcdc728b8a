// A merged ticket rewritten so that its private namespaces carry the prefixes of the driver's default
// ticket: edited only where a prefix is written, and given up whenever the edit could change meaning.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/schema_ops.hpp"
#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

struct XmlnsDeclaration {
  std::size_t offset = 0;  // just after "xmlns:"
  std::string_view prefix;
  bool operator==(const XmlnsDeclaration&) const = default;
};

// The prefixed namespace declarations of the start tag at `start` (a character boundary), read from
// the text itself.
std::vector<XmlnsDeclaration> scan_xmlns_declarations(std::string_view text, std::size_t start);

// Every prefix written in a `name` or `constrained` value, or in a QName-typed text, is bound.
bool qname_prefixes_resolve(const XmlTree& tree);

// The private declarations with each renamed prefix replaced, sorted.
std::vector<NamespaceDecl> expected_private_namespaces(std::vector<NamespaceDecl> declarations,
                                                       const std::vector<PrefixRename>& renames);

// The ticket with the default ticket's prefixes, or none: nothing to rename, or not safe to.
std::optional<std::string> align_ticket_prefixes(std::string_view ticket, std::string_view default_ticket);

}  // namespace brisa::print
