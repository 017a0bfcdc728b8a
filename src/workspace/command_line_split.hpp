// A typed command line split into arguments, as a shell would for words, quotes and backslashes
// (nothing is expanded). No toolkit.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::workspace {

// Arguments end at Unicode white space outside quotes; '…' keeps everything, "…" and bare text take
// a backslash's next character literally; quotes join what stands next to them. The error is
// "Unclosed quote".
std::expected<std::vector<std::string>, std::string> split_command_line(std::string_view line);

}  // namespace penwright::workspace
