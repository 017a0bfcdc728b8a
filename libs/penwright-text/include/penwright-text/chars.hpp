// Small functions that build a new text from an existing one character by character. A character is
// one Unicode scalar value; counts are in characters. None fails; an empty input gives an empty result.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penwright::text {

// The longest prefix of alphanumeric characters (Alphabetic or Nd, Nl, No) and ". : _ ~".
std::string_view leading_word(std::string_view text);
// The longest prefix of spaces and tabs.
std::string_view leading_indent(std::string_view text);
// The longest prefix of ASCII letters, ASCII digits, ":" and "-".
std::string_view leading_tag_name(std::string_view text);
// One character per byte, the byte being the code point.
std::string latin1_to_string(std::span<const unsigned char> bytes);
// The text without its first `n` characters.
std::string_view skip_chars(std::string_view text, std::size_t n);
// The first `n` characters.
std::string_view take_chars(std::string_view text, std::size_t n);
// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);
// Every White_Space character and every "_" removed.
std::string remove_whitespace_and_underscores(std::string_view text);
// Every White_Space character removed.
std::string remove_whitespace(std::string_view text);

// The windows-1252 byte of `c` (WHATWG index: 0x81, 0x8D, 0x8F, 0x90 and 0x9D hold those C1 code
// points), none when the code page lacks it.
std::optional<unsigned char> windows_1252_byte(char32_t c);
// How many bytes `c` takes once encoded for a WinAnsi font: 1, or the length of its "&#N;" reference.
std::size_t pdf_escaped_width(char32_t c);
// Bytes for a PDF literal string drawn with a WinAnsi font: windows-1252 with "&#N;" for characters
// it lacks, "(", ")" and backslash escaped, bytes 0x00 to 0x20 made spaces. Not UTF-8.
std::string pdf_escape_text(std::string_view text);
// Appends the escaped bytes of `text` to `out`.
void append_pdf_escaped(std::string& out, std::string_view text);
// Where the run of bytes 0x20 to 0x7F starting at `pos` ends; `pos` when `text[pos]` is not one.
std::size_t printable_ascii_end(std::string_view text, std::size_t pos);

}  // namespace penwright::text
