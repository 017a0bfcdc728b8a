// Brace-depth re-indentation of a block of lines. Pure; no state, no errors.
#pragma once

#include <string>
#include <string_view>

namespace penwright::extras {

// Each line trimmed and indented by `base` plus `unit` once per open bracket before it, a line's own
// leading closers counted first. Strings (", ', `) and "//" comments hide brackets; terminators
// (CR, LF, CRLF) are copied byte for byte and white-space-only lines become empty.
std::string reindent_text(std::string_view text, std::string_view base, std::string_view unit);

}  // namespace penwright::extras
