// The function list: definitions found line by line from per-language prefixes and two pattern rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/language.hpp"
#include "lang/line_source.hpp"

namespace penwright::lang {

// Lines past this one are never listed.
inline constexpr std::uint64_t function_list_line_limit = 200000;

struct FunctionEntry {
  std::uint64_t line = 0;  // 0-based document line
  std::string text;        // the label shown: trimmed, never empty
  friend bool operator==(const FunctionEntry&, const FunctionEntry&) = default;
};

// The definitions in line order, reading each of the first 200000 lines once. Computed on demand:
// the window that shows the list keeps it. Empty for a language without prefixes, except C/C++.
std::vector<FunctionEntry> function_list(const LanguageDef& lang, const LineSource& lines, std::uint64_t line_count);

// The entry one line gives, or an empty text (exposed for tests of single lines).
std::string function_entry_text(const LanguageDef& lang, std::string_view line);

}  // namespace penwright::lang
