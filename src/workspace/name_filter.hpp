// The name filter of the File View's lists: a case-insensitive substring test by the Unicode rules.
#pragma once

#include <string_view>

namespace penwright::workspace {

// True when `lowered_filter` (the filter text lower-cased once) is empty or the lower-cased name
// contains it.
bool name_matches_filter(std::string_view lowered_filter, std::string_view name);

// The same test on a name lower-cased already (settings::lower_cased), for rows that keep theirs.
inline bool lowered_name_matches(std::string_view lowered_filter, std::string_view lowered_name) {
  return lowered_filter.empty() || lowered_name.find(lowered_filter) != std::string_view::npos;
}

}  // namespace penwright::workspace
