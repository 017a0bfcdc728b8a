// Runs of blanks turned into tabs wherever a tab stop can be reached, every character keeping its column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace penwright::text {

// Converts every run of spaces and tabs (only the leading run of each line when `leading_only`);
// a tab width of 0 counts as 1. A single column before a stop is written as a space.
std::string entab_text(std::string_view text, std::uint64_t tab_width, bool leading_only);

}  // namespace penwright::text
