// The structure tree of a JSON document: strict JSON (a leading UTF-8 byte order mark is skipped),
// every value with its byte range and its tokens as written; nothing is converted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::text {

enum class JsonKind : std::uint8_t { Object = 0, Array = 1, String = 2, Number = 3, Bool = 4, Null = 5 };

struct JsonNode {
  std::optional<std::string> key;  // a member's name token, quotes and escapes included
  std::string text;                // a scalar's token as written; empty for objects and arrays
  std::vector<JsonNode> children;  // members or elements in text order
  std::uint64_t start = 0;         // the value's first byte
  std::uint64_t end = 0;           // just past its last byte
  JsonKind kind = JsonKind::Null;
  bool duplicate_key = false;  // the same name token as an earlier member of its object
};

// The first fault; `message` is what the user sees before " at line {line}, column {column}".
struct JsonError {
  std::string message;
  std::uint64_t line = 1;
  std::uint64_t column = 1;  // in characters
  std::uint64_t offset = 0;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The state of a parse: the whole text, where it stands, and how many containers are open.
struct JsonParser {
  std::string_view text;
  std::size_t position = 0;
  std::uint32_t depth = 0;
};

// At most this many objects and arrays may be open at once.
inline constexpr std::uint32_t kJsonMaxDepth = 512;

std::expected<JsonNode, JsonError> parse_json_document(std::string_view text);
// One value at the parser's position (white space skipped first); the position ends just after it.
std::expected<JsonNode, JsonError> parse_json_tree(JsonParser& parser);
JsonError json_error_at(std::string_view text, std::uint64_t offset, std::string message);
// `"key": ` then `{N}`, `[N]`, or the first 60 characters of the token.
std::string json_node_label(const JsonNode& node);

}  // namespace penwright::text
