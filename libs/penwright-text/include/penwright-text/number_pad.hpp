// The number texts of one Insert Number block brought to one length, and commas dropped before summing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace penwright::text {

// `text` padded to `width` bytes: zeros in front (after a leading "-") when `leading_zero`, else
// spaces behind. A width below the text's length returns the text unchanged.
std::string pad_number_text(std::string text, std::uint64_t width, bool leading_zero);

// `text` with every "," left out; nothing else is dropped.
std::string remove_commas(std::string_view text);

}  // namespace penwright::text
