// The Help window's list: every catalog command with its search text made once, filtered by a query
// lower-cased when it changes. No toolkit.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/catalog_parser.hpp"

namespace penwright::extras {

// Label, id, effect and initial shortcut joined with single spaces, lower-cased.
std::string help_search_text(const commands::CatalogEntry& entry);

// The menu and submenu levels and the label, joined with " › "; the label alone without a menu place.
std::string help_title(const commands::CatalogEntry& entry);

class HelpFilter {
 public:
  explicit HelpFilter(std::span<const commands::CatalogEntry> entries);
  // The positions in catalog order of the entries whose search text holds the query (all for an
  // empty one); the result of the last query is kept until the query changes.
  const std::vector<std::size_t>& matches(std::string_view query);

 private:
  std::vector<std::string> texts_;
  std::string query_;
  std::vector<std::size_t> matches_;
  bool filtered_ = false;
};

}  // namespace penwright::extras
