// Keyword and type membership tests for the tokenizer, hashed per language once.
#pragma once

#include <string_view>

#include "lang/language.hpp"
#include "lang/tokenizer.hpp"

namespace penwright::lang {

// Keyword when `word` is in the keywords, else Type when it is in the types, else Text. The lists
// are ASCII, so callers pass the (already lower-cased) word and skip words that are not ASCII.
TokenKind classify_word(const LanguageDef& lang, std::string_view word);

// Whether a lower-cased word is one of PowerShell's 41 comparison and logic operators ("-eq", ...).
bool is_powershell_operator(std::string_view word);

}  // namespace penwright::lang
