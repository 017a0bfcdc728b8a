// Unicode white space (White_Space=yes) in UTF-8 text, which isspace misses beyond ASCII.
#pragma once

#include <string>
#include <string_view>

namespace penwright::remote {

bool is_white_space(char32_t c);
// The next code point at `i`, moving `i` past it; a byte that starts no valid sequence reads as
// U+FFFD, which is not white space.
char32_t next_code_point(std::string_view text, std::size_t& i);
// `text` without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Invalid sequences become U+FFFD, one for each byte that starts none.
std::string lossy_utf8(std::string_view in);

}  // namespace penwright::remote
