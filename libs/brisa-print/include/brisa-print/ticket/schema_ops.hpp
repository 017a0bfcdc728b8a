// Small exact operations of the ticket handling: private namespace prefixes of two tickets and the
// paper-size candidate filters. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brisa-print/ticket/xml_tree.hpp"

namespace brisa::print {

// Two paper sizes in micrometres agree when they differ by at most this.
inline constexpr std::uint32_t kPaperToleranceUm = 250;

struct NamespaceDecl {
  std::string prefix;  // never empty
  std::string uri;
  bool operator==(const NamespaceDecl&) const = default;
};

// Views into the two `NamespaceDecl` lists it was made from.
struct PrefixRename {
  std::string_view old_prefix;
  std::string_view new_prefix;
  bool operator==(const PrefixRename&) const = default;
};

// One PageMediaSize option of the printer; sizes in micrometres, 0 when unknown.
struct PrinterPaper {
  std::optional<std::string> display_name;
  std::uint32_t width_um = 0;
  std::uint32_t height_um = 0;
  bool keyword = false;  // the option's own name is in the keywords namespace
};

struct SizeCandidate {
  std::size_t index = 0;
  std::uint32_t score = 0;  // sum of the two differences
  bool operator==(const SizeCandidate&) const = default;
};

bool is_private_namespace(std::string_view uri);
std::vector<NamespaceDecl> collect_private_namespaces(const XmlTree& tree, std::uint32_t element);
std::vector<PrefixRename> prefix_renames(const std::vector<NamespaceDecl>& a, const std::vector<NamespaceDecl>& b);
std::vector<std::string_view> root_prefixes_after_renames(const XmlTree& tree, std::uint32_t element,
                                                          const std::vector<PrefixRename>& renames);
std::vector<std::string_view> touched_namespace_uris(const XmlTree& tree, std::uint32_t element,
                                                     const std::vector<PrefixRename>& renames);
std::vector<SizeCandidate> size_candidates(const std::vector<PrinterPaper>& papers, std::uint32_t short_um, std::uint32_t long_um);
std::vector<std::size_t> partial_size_candidates(const std::vector<PrinterPaper>& papers, std::uint32_t short_um,
                                                 std::uint32_t long_um);
// The indices, in the order given, whose paper's display name matches one of the aliases; an index
// that is not a paper's is a caller's fault and aborts.
std::vector<std::size_t> alias_filter(const std::vector<std::size_t>& indices, const std::vector<PrinterPaper>& papers,
                                      const std::vector<std::string_view>& aliases);

}  // namespace brisa::print
