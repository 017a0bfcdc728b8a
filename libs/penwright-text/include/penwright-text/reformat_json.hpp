// Reformat JSON and Compress JSON: the text cut into tokens, the token sequence checked against
// the JSON grammar, and the tokens written again with a regular layout. Scalars are copied as
// written; no value tree is built. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::text {

enum class JsonTokenKind : std::uint8_t { Open = 0, Close = 1, Colon = 2, Comma = 3, Scalar = 4 };

struct JsonToken {
  std::uint64_t position = 0;  // the token's first byte
  std::uint32_t length = 1;    // a scalar's bytes as written (quotes and escapes included)
  JsonTokenKind kind = JsonTokenKind::Scalar;
  char bracket = 0;     // '{' '[' '}' ']' for opens and closes
  bool string = false;  // a string scalar
};

struct ReformatOutput {
  std::string text;
  std::vector<std::string> notes;  // "Duplicate key {} at {}", in the order found
};

// The check recurses once per open bracket; the next level is refused with "Nesting is too deep at {}".
inline constexpr std::uint32_t kReformatMaxDepth = 512;

// The error is the text the user sees.
std::expected<ReformatOutput, std::string> reformat_json(std::string_view text, bool pretty, std::string_view indent,
                                                         std::string_view line_break);
// Takes the new text in pieces, in order.
using JsonSink = std::function<void(std::string_view)>;
// The same reformatting, the text handed to `sink` in pieces as it is written instead of kept, and
// the notes returned: for a caller that writes the text out, which then needs no buffer for all of
// it. On an error, the pieces already handed over are not part of any result.
std::expected<std::vector<std::string>, std::string> reformat_json_to(std::string_view text, bool pretty,
                                                                      std::string_view indent,
                                                                      std::string_view line_break,
                                                                      const JsonSink& sink);
// "line {}, column {}": lines end only at LF; columns count characters.
std::string json_position_text(std::string_view text, std::uint64_t offset);
// Checks the one value at `index` and moves the index past it; `depth` counts the brackets open around it.
std::expected<void, std::string> parse_json_value(std::string_view text, const std::vector<JsonToken>& tokens,
                                                  std::size_t& index, std::vector<std::string>& notes,
                                                  std::uint32_t depth = 0);

}  // namespace penwright::text
