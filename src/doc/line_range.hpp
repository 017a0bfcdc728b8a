// Texts taken from a document's lines: a range of lines with their own terminators, a line's indent.
#pragma once

#include <cstdint>
#include <string>

#include "doc/document.hpp"

namespace penwright::doc {

// Lines first..last (inclusive), each followed by the terminator stored after it; empty when
// last < first. Aborts past the end.
std::string line_range_text(const Document& doc, std::uint64_t first, std::uint64_t last);
// The spaces and tabs that start `line`, read from the rope's chunks in place. Aborts past the end.
std::string leading_rope_indent(const Document& doc, std::uint64_t line);

}  // namespace penwright::doc
