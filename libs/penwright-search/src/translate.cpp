// Context escapes, regex escaping, the Literal dialect and whole-word wrapping.
#include "penwright-search/translate.hpp"

#include "utf8_chars.hpp"

namespace penwright::search {

using detail::decode_at;

// Returns nothing for a pair it does not know, and leaves the caller to choose what such a pair
// means: copied as it is in templates, the bare second character in Caret patterns.
std::optional<std::string> expand_escape(char32_t after, char32_t escape_char, const SearchContext& context) {
  // Letters first: an escape character that is one of them cannot be doubled.
  switch (after) {
    case U'b': case U'B': return std::string("\f");
    case U'c': case U'C': return std::string(context.clipboard);
    case U'n': case U'N': return std::string("\n");
    case U'p': case U'P': return std::string(context.line_break);
    case U'r': case U'R': return std::string("\r");
    case U's': case U'S': return std::string(context.selection);
    case U't': case U'T': return std::string("\t");
    default: break;
  }
  if (after == escape_char) return detail::utf8_of(escape_char);
  return std::nullopt;
}

// Inserted text is not read again: a clipboard holding `%n` is inserted as those two characters.
// With `%` as the escape character, `%%n` gives `%n`, since the first two are taken as a pair.
std::string expand_context_escapes(std::string_view text, char32_t escape_char, const SearchContext& context) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = decode_at(text, i);
    if (ch.code == escape_char && i + ch.size < text.size()) {
      const auto next = decode_at(text, i + ch.size);
      if (auto expanded = expand_escape(next.code, escape_char, context)) {
        out += *expanded;
        i += ch.size + next.size;
        continue;
      }
    }
    // An unknown pair is copied one character at a time, so its second character is read afresh.
    out.append(text.substr(i, ch.size));
    i += ch.size;
  }
  return out;
}

// Bytes of non-ASCII characters match no case and pass through. A `-` needs no backslash, being
// special only inside a class; class members go through add_class_member instead.
std::string escape_regex_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    switch (c) {
      case '#': case '$': case '(': case ')': case '*': case '+': case '.': case '?':
      case '[': case '\\': case ']': case '^': case '{': case '|': case '}':
        out += '\\';
        break;
      default: break;
    }
    out += c;
  }
  return out;
}

Translation translate_literal(std::string_view pattern, char32_t escape_char, const SearchContext& context) {
  TranslatedPattern result;
  // Expansion comes first so that inserted text is escaped too: a clipboard of `a.b` must match a
  // real dot.
  result.pcre2_pattern = escape_regex_text(expand_context_escapes(pattern, escape_char, context));
  // One entry sends every compile error to the first character.
  result.position_map = {{0, 0}};
  return result;
}

// The inner `(?:` keeps an alternation such as `a|b` under both checks and adds no group number.
WrappedPattern wrap_whole_word(std::string_view pattern, std::string_view extra_word_chars) {
  std::string body = "\\p{L}\\p{N}_";
  for (char c : extra_word_chars) {
    // Unescaped, these could close the class or form a range.
    if (c == '[' || c == '\\' || c == ']' || c == '^' || c == '-') body += '\\';
    body += c;
  }
  WrappedPattern wrapped;
  wrapped.text = "(?<![" + body + "])(?:";
  // With no extra characters this is 21; compile_error subtracts it, so an error at offset 23 is
  // reported for offset 2 of the pattern.
  wrapped.prefix_length = wrapped.text.size();
  wrapped.text.append(pattern);
  wrapped.text += ")(?![" + body + "])";
  return wrapped;
}

}  // namespace penwright::search
