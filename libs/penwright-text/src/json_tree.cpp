// The JSON structure reader: one recursive pass that checks the text and keeps tokens and ranges.
#include "ascii.hpp"
#include "penwright-text/json_tree.hpp"

#include <array>
#include <unordered_set>

#include "penwright-text/lines.hpp"
#include "penwright-text/unicode.hpp"

namespace penwright::text {

namespace {

using Result = std::expected<JsonNode, JsonError>;

// Checks a JSON text and builds a tree of nodes that carry their kind, byte range and, for
// scalars, the token. The document reader calls the value reader, which arrays and objects call
// again for each child. They share one parser holding the text, the position and the depth, and a
// reader that succeeds leaves the position just after what it read. The first error ends the whole
// pass and travels up as the unexpected value.
bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void skip_space(JsonParser& p) {
  while (p.position < p.text.size() && is_json_space(p.text[p.position])) ++p.position;
}

// The byte at the position; NUL at the end, which no check below accepts.
char peek(const JsonParser& p) { return p.position < p.text.size() ? p.text[p.position] : '\0'; }

std::unexpected<JsonError> fail(const JsonParser& p, std::size_t offset, std::string message) {
  // Line and column are worked out only when something fails, so a valid text pays nothing for
  // them.
  return std::unexpected(json_error_at(p.text, offset, std::move(message)));
}

// Bytes that end the plain run inside a string: the quote, the backslash and controls.
constexpr std::array<bool, 256> kStringStops = [] {
  // Bytes from 0x80 up do not stop the run, so characters of several bytes pass through as they
  // are.
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[static_cast<std::size_t>(c)] = true;
  stops['"'] = stops['\\'] = true;
  return stops;
}();

// The string token at the quote at the position; the position ends after its closing quote.
std::expected<std::string_view, JsonError> read_string(JsonParser& p) {
  // The token keeps its quotes and escapes as written; nothing is decoded. On failure the position
  // is not moved.
  const std::string_view text = p.text;
  const std::size_t open = p.position;
  std::size_t i = open + 1;
  for (;;) {
    while (i < text.size() && !kStringStops[static_cast<unsigned char>(text[i])]) ++i;
    if (i >= text.size()) return fail(p, open, "Unterminated string");
    const char c = text[i];
    if (c == '"') break;
    if (c != '\\') return fail(p, i, "Control character in a string");
    if (i + 1 >= text.size()) return fail(p, i, "Invalid escape");
    switch (text[i + 1]) {
      case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't': i += 2; break;
      case 'u':
        for (std::size_t k = i + 2; k < i + 6; ++k)
          if (k >= text.size() || !is_hex(text[k])) return fail(p, i, "Invalid \\u escape");
        i += 6;
        break;
      default: return fail(p, i, "Invalid escape");
    }
  }
  p.position = i + 1;
  return text.substr(open, i + 1 - open);
}

std::expected<std::string_view, JsonError> read_number_token(JsonParser& p) {
  const std::string_view text = p.text;
  const std::size_t first = p.position;
  std::size_t i = first;
  const auto digit_at = [&](std::size_t k) { return k < text.size() && is_digit(text[k]); };
  const auto digits = [&] {
    while (digit_at(i)) ++i;
  };
  // The caller has already seen a minus or a digit here, so this byte can be read without a bounds
  // check.
  if (text[i] == '-') ++i;
  if (!digit_at(i)) return fail(p, first, "Invalid number");
  // A leading 0 stands alone: in "01" the 1 is left over, and the last check, for a letter or
  // digit after the number, refuses it.
  if (text[i] == '0') ++i;
  else digits();
  if (i < text.size() && text[i] == '.') {
    if (!digit_at(++i)) return fail(p, first, "Invalid number");
    digits();
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit_at(i)) return fail(p, first, "Invalid number");
    digits();
  }
  if (i < text.size() && is_alnum(text[i])) return fail(p, first, "Invalid number");
  p.position = i;
  return text.substr(first, i - first);
}

JsonNode scalar(JsonKind kind, std::string_view token, std::size_t start) {
  JsonNode node;
  node.kind = kind;
  node.text.assign(token);
  node.start = start;
  node.end = start + token.size();
  return node;
}

// Opens a container at the position, or fails when that would nest too deep.
std::expected<JsonNode, JsonError> open_container(JsonParser& p, JsonKind kind) {
  // The depth counts only containers still open, so "[[],[]]" reaches 2. The limit bounds the
  // recursion and with it the use of the call stack.
  if (++p.depth > kJsonMaxDepth) return fail(p, p.position, "Nesting is too deep");
  JsonNode node;
  node.kind = kind;
  node.start = p.position++;
  return node;
}

void close_container(JsonParser& p, JsonNode& node) {
  --p.depth;
  // Steps over the closing bracket, so end is the offset just after it: "[]" at the start of the
  // text covers [0, 2).
  node.end = ++p.position;
}

// After an element or member: true at a "," (another follows), false once `close` closed the node.
std::expected<bool, JsonError> after_item(JsonParser& p, JsonNode& node, char close, const char* message) {
  skip_space(p);
  if (peek(p) == ',') {
    ++p.position;
    return true;
  }
  // At the end of the text peek gives NUL, so an unclosed container fails here too.
  if (peek(p) != close) return fail(p, p.position, message);
  close_container(p, node);
  return false;
}

Result parse_array(JsonParser& p) {
  auto node = open_container(p, JsonKind::Array);
  if (!node) return node;
  skip_space(p);
  // An empty array is settled before the loop, because the loop demands a value each time round.
  // That is also why "[1,]" fails at the "]".
  if (peek(p) == ']') {
    close_container(p, *node);
    return node;
  }
  for (;;) {
    auto element = parse_json_tree(p);
    if (!element) return element;
    node->children.push_back(std::move(*element));
    const auto more = after_item(p, *node, ']', "Expected ',' or ']'");
    if (!more) return std::unexpected(more.error());
    if (!*more) return node;
  }
}

// Whether `key` equals an earlier member's name. Small objects compare in place; past that a set
// of the names (views into the text) keeps objects with many members linear.
class KeySeen {
 public:
  // Returns true for a name already seen, the reverse of what a standard set's insert reports.
  bool insert(std::string_view key) {
    if (count_ < small_.size()) {
      for (std::size_t i = 0; i < count_; ++i)
        if (small_[i] == key) return true;
      small_[count_++] = key;
      return false;
    }
    // Reached once the array is full: the ninth distinct name first brings the eight earlier ones
    // over, and from then on only the set is asked.
    if (set_.empty()) set_.insert(small_.begin(), small_.end());
    return !set_.insert(key).second;
  }

 private:
  std::array<std::string_view, 8> small_;
  std::size_t count_ = 0;
  std::unordered_set<std::string_view> set_;
};

Result parse_object(JsonParser& p) {
  auto node = open_container(p, JsonKind::Object);
  if (!node) return node;
  skip_space(p);
  if (peek(p) == '}') {
    close_container(p, *node);
    return node;
  }
  KeySeen seen;
  for (;;) {
    skip_space(p);
    if (peek(p) != '"') return fail(p, p.position, "Expected a key string");
    const auto key = read_string(p);
    if (!key) return std::unexpected(key.error());
    skip_space(p);
    if (peek(p) != ':') return fail(p, p.position, "Expected ':'");
    ++p.position;
    auto member = parse_json_tree(p);
    if (!member) return member;
    // The name is kept and compared as written, quotes included. A repeated name is flagged, not
    // refused, and both members stay in the tree.
    member->key.emplace(*key);
    member->duplicate_key = seen.insert(*key);
    node->children.push_back(std::move(*member));
    const auto more = after_item(p, *node, '}', "Expected ',' or '}'");
    if (!more) return std::unexpected(more.error());
    if (!*more) return node;
  }
}

}  // namespace

JsonError json_error_at(std::string_view text, std::uint64_t offset, std::string message) {
  const LineColumn at = line_and_column_at(text, offset);
  return {std::move(message), at.line, at.column, at.offset};
}

Result parse_json_tree(JsonParser& p) {
  skip_space(p);
  const std::string_view text = p.text;
  const std::size_t start = p.position;
  if (start >= text.size()) return fail(p, start, "Expected a value");
  const char c = text[start];
  if (c == '"') {
    const auto token = read_string(p);
    if (!token) return std::unexpected(token.error());
    return scalar(JsonKind::String, *token, start);
  }
  if (c == '-' || is_digit(c)) {
    const auto token = read_number_token(p);
    if (!token) return std::unexpected(token.error());
    return scalar(JsonKind::Number, *token, start);
  }
  if (c == '[') return parse_array(p);
  if (c == '{') return parse_object(p);
  for (const auto& [word, kind] : {std::pair{std::string_view("true"), JsonKind::Bool},
                                   std::pair{std::string_view("false"), JsonKind::Bool},
                                   std::pair{std::string_view("null"), JsonKind::Null}}) {
    const std::size_t after = start + word.size();
    // The word must end here: "null," is accepted but "nullx" is not. A word cut off by the end of
    // the text, such as "tru", fails the comparison.
    if (text.substr(start, word.size()) == word && (after >= text.size() || !is_alnum(text[after]))) {
      p.position = after;
      return scalar(kind, word, start);
    }
  }
  // The message quotes a character of several bytes whole, but no more than the text still holds.
  const std::size_t length = std::min(char_length(static_cast<unsigned char>(c)), text.size() - start);
  return fail(p, start, "Unexpected '" + std::string(text.substr(start, length)) + "'");
}

std::expected<JsonNode, JsonError> parse_json_document(std::string_view text) {
  // A UTF-8 byte order mark is passed over by starting at 3 rather than by cutting the text, so
  // offsets still count from its first byte.
  JsonParser parser{text, text.starts_with("\xEF\xBB\xBF") ? 3u : 0u, 0};
  auto root = parse_json_tree(parser);
  if (!root) return root;
  skip_space(parser);
  // A document is one value with white space around it: "1 2" fails at offset 2.
  if (parser.position < text.size()) return fail(parser, parser.position, "Unexpected content after the value");
  return root;
}

std::string json_node_label(const JsonNode& node) {
  std::string label;
  // The key brings its own quotes, so a member "a" holding an array of 3 elements is labelled "a":
  // [3].
  if (node.key) label.append(*node.key).append(": ");
  if (node.kind == JsonKind::Object || node.kind == JsonKind::Array) {
    const bool object = node.kind == JsonKind::Object;
    label.append(object ? "{" : "[").append(std::to_string(node.children.size())).append(object ? "}" : "]");
    return label;
  }
  std::size_t end = 0;
  // Counts up to 60 characters, not bytes, so the cut falls between characters; the min below
  // covers a last character whose length runs past the text.
  for (int n = 0; n < 60 && end < node.text.size(); ++n)
    end += char_length(static_cast<unsigned char>(node.text[end]));
  label.append(node.text, 0, std::min(end, node.text.size()));
  return label;
}

}  // namespace penwright::text
