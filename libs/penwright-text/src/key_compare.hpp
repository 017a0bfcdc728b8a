// The comparison of two key texts, with the month table prepared once per sort.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-text/sort.hpp"

namespace penwright::text {

class KeyComparer {
 public:
  KeyComparer(const SortOptions& options, std::uint64_t seed);

  // The key's order, folding and direction applied.
  std::weak_ordering compare(std::string_view a, std::string_view b, const SortKey& key) const;

  unsigned month_number(std::string_view key) const;

 private:
  struct MonthName {
    std::string full;   // lowercased
    std::string three;  // its first three characters
    unsigned number;
  };
  std::weak_ordering compare_ascending(std::string_view a, std::string_view b, const SortKey& key) const;
  std::uint64_t hash(std::string_view key, bool fold) const;

  std::vector<MonthName> months_;
  std::uint64_t seed_;
};

std::weak_ordering compare_bytes(std::string_view a, std::string_view b);
// Byte order of the full lowercase forms, without allocating for ASCII.
std::weak_ordering compare_folded(std::string_view a, std::string_view b);
double number_value(std::string_view key);
std::weak_ordering compare_versions(std::string_view x, std::string_view y);
// SipHash-1-3, both key words zero, over the seed (little-endian), the text and one 0xFF byte.
std::uint64_t sort_hash(std::uint64_t seed, std::string_view text);

}  // namespace penwright::text
