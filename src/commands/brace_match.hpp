// The matching-bracket search: ( ), [ ], { } and < >, counting only characters that are code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "doc/document.hpp"

namespace penwright::commands {

// Which chars of a document count as code for the search: one flag per char (1 = code). This is
// the seam between the search and whatever knows the language: build_code_mask below, or a mask
// the caller derives from its tokenizer. An empty mask makes every char code; a char past the end
// of a shorter mask counts as code too.
struct CodeMask {
  std::vector<std::uint8_t> code;
  bool is_code(std::uint64_t position) const { return position >= code.size() || code[position] != 0; }
};

// What the default mask leaves out: from the line comment marker to the line's end, strings
// between a quote char and the same quote (or the next LF; a backslash escapes the next char),
// and char literals 'x' and '\x' when the apostrophe is not itself a quote char.
struct MaskSyntax {
  std::string_view line_comment;  // empty: none
  std::string_view quotes;        // the quote chars, UTF-8
};

// Above this many chars no mask is built and every char is code.
inline constexpr std::uint64_t code_mask_limit = 4'000'000;

CodeMask build_code_mask(const doc::Document& doc, const MaskSyntax& syntax);

// The bracket at the caret, else the one before it, must be code; returns the position of its
// partner of the same kind (nesting counted over code chars only), or none.
std::optional<std::uint64_t> find_matching_brace(const doc::Document& doc, std::uint64_t caret, const CodeMask& mask);

// What the brace commands show (as information) when there is no match.
inline constexpr std::string_view no_brace_message = "No brace at the caret";

}  // namespace penwright::commands
