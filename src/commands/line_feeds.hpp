// Converting every line break of a text to one terminator, for the line-terminator commands.
#pragma once

#include <string>
#include <string_view>

namespace penwright::commands {

// Each CR LF, lone CR and lone LF becomes `terminator`; everything else is copied.
std::string replace_line_feeds(std::string_view text, std::string_view terminator);

}  // namespace penwright::commands
