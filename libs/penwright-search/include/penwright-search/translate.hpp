// Turning a pattern of the Literal, Caret and Unix dialects into PCRE2 syntax, and whole-word wrapping.
//
// Translation is a pure function of the pattern, the escape character and the context; it may run
// on any thread. Positions count characters of the pattern as typed, from 0.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penwright-search/query.hpp"

namespace penwright::search {

// One emitted token: where its text begins in the PCRE2 pattern and where it began in the pattern typed.
struct PositionPair {
  std::size_t output_offset = 0;    // bytes into pcre2_pattern
  std::size_t source_position = 0;  // characters into the typed pattern
  bool operator==(const PositionPair&) const = default;
};

struct TranslatedPattern {
  std::string pcre2_pattern;
  std::vector<PositionPair> position_map;  // in output order
  std::size_t group_count = 0;             // capturing groups the translation opened
};

struct TranslateError {
  std::string message;
  std::size_t position = 0;  // characters from 0
  bool operator==(const TranslateError&) const = default;
};

using Translation = std::expected<TranslatedPattern, TranslateError>;

// The text a context escape stands for: `after` is the character that follows the escape character.
std::optional<std::string> expand_escape(char32_t after, char32_t escape_char, const SearchContext& context);
// Replaces every known context escape of `text`; unknown pairs and a final escape character stay.
std::string expand_context_escapes(std::string_view text, char32_t escape_char, const SearchContext& context);
// A backslash before each of # $ ( ) * + . ? [ \ ] ^ { | }.
std::string escape_regex_text(std::string_view text);

Translation translate_literal(std::string_view pattern, char32_t escape_char, const SearchContext& context);
Translation translate_caret(std::string_view pattern, char32_t escape_char, const SearchContext& context);
// Ignores the escape character; uses only the context's line break.
Translation translate_unix(std::string_view pattern, char32_t escape_char, const SearchContext& context);

struct WrappedPattern {
  std::string text;
  std::size_t prefix_length = 0;  // bytes placed before the pattern
};

// Matches the pattern only where no word character (letter, digit, "_", extra_word_chars) touches
// either end.
WrappedPattern wrap_whole_word(std::string_view pattern, std::string_view extra_word_chars);

}  // namespace penwright::search
