// ASCII case folding for the names macros and simple operations match without regard to case.
#pragma once

namespace penwright::automation {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace penwright::automation
