// Unicode case conversions of the case commands, through ICU's full case mapping.
#pragma once

#include <string>
#include <string_view>

namespace penwright::commands {

// All take and return valid UTF-8.
std::string to_upper_full(std::string_view text);  // one char may become several (sharp s → SS)
std::string to_lower_full(std::string_view text);  // with final sigma at the end of a word
// Alphanumeric chars at a word start take their upper-case mapping, later ones their lower-case
// mapping (no final sigma); any other char is copied and starts a new word.
std::string capitalize_text(std::string_view text);
// Upper-case chars (the Uppercase property) take their lower-case mapping, all others their
// upper-case mapping.
std::string invert_case_text(std::string_view text);

}  // namespace penwright::commands
