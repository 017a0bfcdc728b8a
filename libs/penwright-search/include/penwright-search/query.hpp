// The search request every find and replace of the editor is described by, and its dialects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penwright::search {

// The pattern language of a query. Stored as one byte; every dialect ends up as a PCRE2 pattern.
enum class Dialect : std::uint8_t {
  Literal = 0,  // the text itself, with the context escapes
  Caret = 1,    // "%", "$", "?", "*", "+", classes, groups written with the escape character
  Unix = 2,     // a POSIX-like regular expression with "\" escapes
  Perl = 3,     // PCRE2 syntax as written
};

std::string_view dialect_display_name(Dialect dialect);  // "Literal", "Caret regex", ...
// "caret", "unix" and "perl" name their dialects; any other value means Literal.
Dialect dialect_from_settings(std::string_view value);

struct SearchQuery {
  std::string pattern;                          // as typed (UTF-8)
  std::optional<std::string> extra_word_chars;  // further word characters for whole_word; empty = absent
  char32_t escape_char = U'^';                  // of the Caret dialect and of the context escapes
  bool match_case = false;
  bool whole_word = false;
  bool dot_all = false;          // Perl only
  bool unicode_classes = true;   // Perl only
  Dialect dialect = Dialect::Literal;
};

// The texts that context escapes insert. Borrowed for the length of one call only.
struct SearchContext {
  std::string_view selection;
  std::string_view clipboard;
  std::string_view line_break;
};

}  // namespace penwright::search
