/*
 * Joins each catalog entry's text in lower case once at construction, then answers every query
 * with a plain substring search over those texts. The results are positions in the span given to
 * the constructor, so they index that same list.
 */
#include "extras/help_filter.hpp"

#include "lang/chars.hpp"

namespace penwright::extras {

std::string help_search_text(const commands::CatalogEntry& entry) {
  return lang::lower_case(entry.label + ' ' + entry.id + ' ' + entry.effect + ' ' + entry.shortcut.value_or(""));
}

std::string help_title(const commands::CatalogEntry& entry) {
  std::string title;
  const auto add = [&title](std::string_view level) {
    // The separator goes in only once something stands before it, so an entry without a menu
    // starts with its label.
    if (!title.empty()) title += " \u203a ";
    title += level;
  };
  if (entry.menu) add(*entry.menu);
  for (const std::string& level : entry.submenu_path) add(level);
  add(entry.label);
  return title;
}

HelpFilter::HelpFilter(std::span<const commands::CatalogEntry> entries) {
  texts_.reserve(entries.size());
  for (const commands::CatalogEntry& entry : entries) texts_.push_back(help_search_text(entry));
}

const std::vector<std::size_t>& HelpFilter::matches(std::string_view query) {
  // query_ starts empty, so without filtered_ a first empty query would return the unfilled list
  // instead of every entry.
  if (filtered_ && query == query_) return matches_;
  filtered_ = true;
  query_ = query;
  const std::string lowered = lang::lower_case(query);
  matches_.clear();
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i].find(lowered) != std::string::npos) matches_.push_back(i);
  return matches_;
}

}  // namespace penwright::extras
