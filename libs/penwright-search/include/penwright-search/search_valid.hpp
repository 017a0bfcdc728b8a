// Searching a text its caller knows to be valid UTF-8 (a document's), without checking it again.
#pragma once

#include <cstddef>
#include <string_view>

#include "penwright-search/search.hpp"

namespace penwright::search {

// find_first_from that skips the UTF-8 check, so a walk through a large text one match per call
// costs what it reads rather than the rest of the text each time.
FoundMatch find_first_from_valid(const CompiledSearch& search, std::string_view text, std::size_t from);

}  // namespace penwright::search
