// Unicode helpers of the remote rules: White_Space by ICU, characters rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penwright::remote_ui {

// Without Unicode White_Space at either end.
std::string_view trimmed(std::string_view text);
bool has_white_space(std::string_view text);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);
// The first `n` characters.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace penwright::remote_ui
