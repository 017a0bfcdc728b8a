// reformat_json: one pass to cut tokens, one recursive check over them, one pass to write.
#include "format/reformat_json.hpp"

#include <unordered_set>

#include <fmt/format.h>

namespace penwright::format {

namespace {

using Tokens = std::vector<JsonToken>;

// Rewrites a JSON text as pretty or compact by changing only the white space between its tokens.
// reformat_json runs tokenize, which records offsets into the text, then parse_json_value, which
// checks the order of the tokens by recursing through parse_array and parse_object, then
// write_tokens. The check builds no tree: it moves an index through the token list and collects
// notes on duplicate keys. Scalars are copied straight from the input, so 1.0 keeps its spelling
// and keys keep their order. The text must outlive the tokens, and write_tokens relies on the
// check having passed.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The whole character at `offset`, for "Unexpected '{}'".
std::string_view character_at(std::string_view text, std::size_t offset) {
  // The first byte is taken whatever it is, and at most three continuation bytes follow, so a
  // broken run of bytes cannot stretch the message.
  std::size_t end = offset + 1;
  while (end < text.size() && end - offset < 4 && is_continuation(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(offset, end - offset);
}

bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Walks i past the sign, integer, fraction and exponent, and accepts only if that uses up the
// whole run. -0.5e+3 passes; "1." fails because a digit is required after the point.
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  // Moves i past a run of digits and answers whether there was at least one.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero ends the integer part. In 01 the 1 is left over, so i stops short of the size
  // and the final comparison rejects it.
  if (i < s.size() && s[i] == '0')
    ++i;
  else if (!digits())
    return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// Callers pass text.size() as the offset when the tokens ran out, which names the place just past
// the last character.
std::unexpected<std::string> fail(std::string_view text, std::string_view what, std::uint64_t offset) {
  return std::unexpected(fmt::format("{} at {}", what, json_position_text(text, offset)));
}

// Cuts from left to right, with i at the first byte not yet taken. Unbalanced brackets and
// misplaced commas get through here and are found by parse_json_value. Blank text gives an empty
// list, not an error.
std::expected<Tokens, std::string> tokenize(std::string_view text) {
  Tokens tokens;
  // A guess of one token per four bytes; the vector still grows when the text is denser.
  tokens.reserve(text.size() / 4 + 1);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r': ++i; continue;
      case '{':
      case '[': tokens.push_back({i, 1, JsonTokenKind::Open, c, false}); ++i; continue;
      case '}':
      case ']': tokens.push_back({i, 1, JsonTokenKind::Close, c, false}); ++i; continue;
      case ':': tokens.push_back({i, 1, JsonTokenKind::Colon, 0, false}); ++i; continue;
      case ',': tokens.push_back({i, 1, JsonTokenKind::Comma, 0, false}); ++i; continue;
      default: break;
    }
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n) {
        const char d = text[j];
        // Skipping both bytes keeps an escaped quote from ending the string.
        if (d == '\\') {
          j += 2;  // escapes are not checked; a final backslash runs past the end
          continue;
        }
        if (d == '\n') return fail(text, "Line break inside a string", j);
        if (d == '"') break;
        ++j;
      }
      // Reached both when no closing quote came and when an escape jumped past the end. The
      // message points to the opening quote, the only known place of the string.
      if (j >= n) return fail(text, "Unterminated string", i);
      // The length covers both quotes, so the string can be written back as it stands. The last
      // field marks it as a string, which parse_object requires of a key.
      tokens.push_back({i, static_cast<std::uint32_t>(j + 1 - i), JsonTokenKind::Scalar, 0, true});
      i = j + 1;
      continue;
    }
    // Takes every byte that could belong to a number before checking, so 1.2.3 is reported whole
    // as one invalid number.
    if (c == '-' || is_digit(c)) {
      std::size_t j = i + 1;
      while (j < n && is_number_byte(text[j])) ++j;
      const std::string_view run = text.substr(i, j - i);
      if (!is_json_number(run)) return fail(text, fmt::format("Invalid number {}", run), i);
      tokens.push_back({i, static_cast<std::uint32_t>(j - i), JsonTokenKind::Scalar, 0, false});
      i = j;
      continue;
    }
    if (is_letter(c)) {
      std::size_t j = i + 1;
      while (j < n && is_letter(text[j])) ++j;
      const std::string_view word = text.substr(i, j - i);
      // Any other word falls through to the error below, which shows only its first character: nul
      // gives Unexpected 'n'.
      if (word == "true" || word == "false" || word == "null") {
        tokens.push_back({i, static_cast<std::uint32_t>(j - i), JsonTokenKind::Scalar, 0, false});
        i = j;
        continue;
      }
    }
    return fail(text, fmt::format("Unexpected '{}'", character_at(text, i)), i);
  }
  return tokens;
}

bool is_close(const JsonToken& t, char bracket) { return t.kind == JsonTokenKind::Close && t.bracket == bracket; }

std::string_view token_text(std::string_view text, const JsonToken& t) { return text.substr(t.position, t.length); }

// A small object is cheaper to search in place than to hash.
constexpr std::size_t kLinearKeys = 8;

// The keys seen so far in one object. Up to eight are compared one by one; after that only the
// hash set is asked and keys_ stops growing. Keys are compared as raw text with their quotes, so
// two spellings of one key, one of them with an escape, count as different.
class KeySet {
 public:
  // False when the key was seen before in this object.
  bool insert(std::string_view key) {
    if (keys_.size() < kLinearKeys) {
      for (std::string_view k : keys_)
        if (k == key) return false;
      keys_.push_back(key);
      // The set has to receive the earlier keys here, or a ninth key equal to one of them would
      // pass as new.
      if (keys_.size() == kLinearKeys) hashed_.insert(keys_.begin(), keys_.end());
      return true;
    }
    return hashed_.insert(key).second;
  }

 private:
  std::vector<std::string_view> keys_;  // views into the text, which outlives the check
  std::unordered_set<std::string_view> hashed_;
};

// Enters with i on the opening bracket and, on success, leaves it just past the closing one. The
// depth already counts this array, so the elements get it unchanged.
std::expected<void, std::string> parse_array(std::string_view text, const Tokens& tokens, std::size_t& i,
                                             std::vector<std::string>& notes, std::uint32_t depth) {
  ++i;
  // The empty array is settled before the loop, so inside it a value must follow each comma and
  // [1,] fails with "Expected a value".
  if (i < tokens.size() && is_close(tokens[i], ']')) {
    ++i;
    return {};
  }
  while (true) {
    if (auto value = parse_json_value(text, tokens, i, notes, depth); !value) return value;
    if (i >= tokens.size()) return fail(text, "Expected ',' or ']'", text.size());
    if (tokens[i].kind == JsonTokenKind::Comma) {
      ++i;
      continue;
    }
    if (is_close(tokens[i], ']')) {
      ++i;
      return {};
    }
    return fail(text, "Expected ',' or ']'", tokens[i].position);
  }
}

// Keeps the same index rule as parse_array. A duplicate key adds a note but is no error, and both
// members stay in the output.
std::expected<void, std::string> parse_object(std::string_view text, const Tokens& tokens, std::size_t& i,
                                              std::vector<std::string>& notes, std::uint32_t depth) {
  ++i;
  if (i >= tokens.size()) return fail(text, "Expected a key string", text.size());
  if (is_close(tokens[i], '}')) {
    ++i;
    return {};
  }
  KeySet keys;
  while (true) {
    // i is in range here: it was checked before the loop and is checked again after each comma.
    const JsonToken& key = tokens[i];
    if (key.kind != JsonTokenKind::Scalar || !key.string) return fail(text, "Expected a key string", key.position);
    if (!keys.insert(token_text(text, key)))
      notes.push_back(
          fmt::format("Duplicate key {} at {}", token_text(text, key), json_position_text(text, key.position)));
    ++i;
    if (i >= tokens.size()) return fail(text, "Expected ':'", text.size());
    if (tokens[i].kind != JsonTokenKind::Colon) return fail(text, "Expected ':'", tokens[i].position);
    ++i;
    if (auto value = parse_json_value(text, tokens, i, notes, depth); !value) return value;
    if (i >= tokens.size()) return fail(text, "Expected ',' or '}'", text.size());
    if (tokens[i].kind == JsonTokenKind::Comma) {
      ++i;
      if (i >= tokens.size()) return fail(text, "Expected a key string", text.size());
      continue;
    }
    if (is_close(tokens[i], '}')) {
      ++i;
      return {};
    }
    return fail(text, "Expected ',' or '}'", tokens[i].position);
  }
}

void write_break(std::string& out, std::string_view line_break, std::string_view indent, std::uint32_t depth) {
  out += line_break;
  for (std::uint32_t d = 0; d < depth; ++d) out += indent;
}

// Each token looks only at its direct neighbours and the current depth. [1,{}] with a two-space
// indent becomes four lines: the bracket, 1 with its comma, {} and the closing bracket, the middle
// two indented.
std::string write_tokens(std::string_view text, const Tokens& tokens, bool pretty, std::string_view indent,
                         std::string_view line_break) {
  std::string out;
  out.reserve(pretty ? text.size() + text.size() / 2 : text.size());
  std::uint32_t depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const JsonToken& t = tokens[i];
    switch (t.kind) {
      case JsonTokenKind::Open:
        out += t.bracket;
        ++depth;
        // An empty container stays together as {} or []: the break is left out here when a Close
        // follows, and the Close branch leaves out its own when an Open came just before.
        if (pretty && !(i + 1 < tokens.size() && tokens[i + 1].kind == JsonTokenKind::Close))
          write_break(out, line_break, indent, depth);
        break;
      case JsonTokenKind::Close:
        // The depth drops before the break, so the closing bracket lines up with the line that
        // opened it.
        if (depth > 0) --depth;
        if (pretty && !(i > 0 && tokens[i - 1].kind == JsonTokenKind::Open)) write_break(out, line_break, indent, depth);
        out += t.bracket;
        break;
      case JsonTokenKind::Colon: out += pretty ? ": " : ":"; break;
      case JsonTokenKind::Comma:
        out += ',';
        if (pretty) write_break(out, line_break, indent, depth);
        break;
      case JsonTokenKind::Scalar: out += token_text(text, t); break;
    }
  }
  // Line breaks are not tokens, so one at the end of the input would be lost. A single one is put
  // back, however many there were.
  if (pretty && !text.empty() && (text.back() == '\n' || text.back() == '\r')) out += line_break;
  return out;
}

}  // namespace

std::string json_position_text(std::string_view text, std::uint64_t offset) {
  const std::size_t end = std::min<std::size_t>(offset, text.size());
  std::uint64_t line = 1, column = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  for (std::size_t i = line_start; i < end; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) ++column;
  return fmt::format("line {}, column {}", line, column);
}

// Checks one value and moves index just past it; array and object elements come back through here.
std::expected<void, std::string> parse_json_value(std::string_view text, const std::vector<JsonToken>& tokens,
                                                  std::size_t& index, std::vector<std::string>& notes,
                                                  std::uint32_t depth) {
  if (index >= tokens.size()) return fail(text, "Expected a value", text.size());
  const JsonToken& t = tokens[index];
  if (t.kind == JsonTokenKind::Scalar) {
    ++index;
    return {};
  }
  if (t.kind == JsonTokenKind::Open) {
    // Checked before recursing, so the limit bounds the call stack however many brackets the text
    // opens.
    if (depth >= kReformatMaxDepth) return fail(text, "Nesting is too deep", t.position);
    return t.bracket == '[' ? parse_array(text, tokens, index, notes, depth + 1)
                            : parse_object(text, tokens, index, notes, depth + 1);
  }
  return fail(text, "Expected a value", t.position);
}

std::expected<ReformatOutput, std::string> reformat_json(std::string_view text, bool pretty, std::string_view indent,
                                                         std::string_view line_break) {
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  if (tokens->empty()) return std::unexpected(std::string("No JSON value found"));
  ReformatOutput output;
  std::size_t index = 0;
  if (auto value = parse_json_value(text, *tokens, index, output.notes); !value)
    return std::unexpected(std::move(value.error()));
  // parse_json_value stops after one value, so what remains, as in {} {}, has to be rejected here.
  if (index < tokens->size()) return fail(text, "Unexpected content after the value", (*tokens)[index].position);
  output.text = write_tokens(text, *tokens, pretty, indent, line_break);
  return output;
}

}  // namespace penwright::format
