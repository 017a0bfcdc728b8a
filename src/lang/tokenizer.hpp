// The per-line tokenizer: tokens in char positions and the state a line hands to the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lang/language.hpp"

namespace penwright::lang {

// The index of the theme's syntax colour. Keyword also marks markup entities and PowerShell operators;
// Type also marks $ and % variables; String also marks Rust char literals and attribute values; Tag
// marks tag names and ends and PowerShell command words; Attribute marks markup attribute names,
// PowerShell parameters and YAML keys.
enum class TokenKind : std::uint8_t {
  Text = 0,
  Keyword = 1,
  Type = 2,
  String = 3,
  Comment = 4,
  Number = 5,
  Tag = 6,
  Attribute = 7,
  Punctuation = 8,
};

// "Text", "Keyword", ... (dumps and test messages).
std::string_view token_kind_name(TokenKind kind);

// Char positions (Unicode scalar values) in the line; end is exclusive.
struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
  TokenKind kind = TokenKind::Text;
  friend bool operator==(const Token&, const Token&) = default;
};

// The state at a line boundary. A value below 0x110000 is the quote character of a string that goes
// on into the next line (see string_state); 0x110002 is never produced.
enum class LineState : std::uint32_t {
  Normal = 0x110000,
  BlockComment = 0x110001,
  InTag = 0x110003,  // inside a markup tag, between its name and its closing `>`
};

constexpr LineState string_state(char32_t quote) { return static_cast<LineState>(quote); }
constexpr bool is_string_state(LineState s) { return static_cast<std::uint32_t>(s) < 0x110000; }

struct TokenizedLine {
  std::vector<Token> tokens;  // in order, no overlaps; they cover the line unless it is empty
  LineState exit = LineState::Normal;
};

// Splits one line (valid UTF-8, no terminator) that starts in `entry`. Pure and total: an entry state
// the language cannot produce is read as Normal.
TokenizedLine tokenize_line(const LanguageDef& lang, std::string_view line, LineState entry);

// tokenize_line(...).exit without building the tokens; what the highlight cache runs on skipped lines.
LineState line_exit_state(const LanguageDef& lang, std::string_view line, LineState entry);

// One flag per char of the line: true where the char is code, false inside a String or Comment token
// (quoted strings, char literals, attribute values, comments). Brace matching skips the false ones;
// take `entry` from the document's highlight cache.
std::vector<bool> code_mask(const LanguageDef& lang, std::string_view line, LineState entry);

}  // namespace penwright::lang
