// Replacement templates in the four dialects, and replacing every match of a range.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penwright-search/query.hpp"
#include "penwright-search/search.hpp"

namespace penwright::search {

struct LiteralText {
  std::string text;
  bool operator==(const LiteralText&) const = default;
};
struct GroupRef {
  std::size_t group = 0;  // 0 is the whole match
  bool operator==(const GroupRef&) const = default;
};
using ReplacementPiece = std::variant<LiteralText, GroupRef>;

// A parsed template; adjacent literal text always shares one piece.
struct ParsedReplacement {
  std::vector<ReplacementPiece> pieces;

  void append_text(std::string_view text);
  void append_group(std::size_t group);
  bool operator==(const ParsedReplacement&) const = default;
};

// Errors are of the Replacement kind. group_count and group_names are those of the search the
// template will be applied to.
std::expected<ParsedReplacement, SearchError> parse_replacement(Dialect dialect, std::string_view template_text,
                                                                char32_t escape_char, std::size_t group_count,
                                                                const GroupNames& group_names,
                                                                const SearchContext& context);
std::expected<ParsedReplacement, SearchError> parse_replacement_for(const CompiledSearch& search,
                                                                    std::string_view template_text,
                                                                    const SearchContext& context);

// The replacement text for one match of `text`; a group that took no part gives nothing.
std::string apply_replacement(const ParsedReplacement& replacement, std::string_view text, const SearchMatch& match);

struct ReplacedText {
  std::string text;        // the whole new text; the text unchanged when the search stopped
  std::size_t count = 0;   // replacements made; 0 when the search stopped
  std::optional<SearchError> stop;  // Stopped: nothing was replaced
};
// Replaces every match of find_in_range(start, end); text outside the range is copied unchanged.
ReplacedText replace_all_in_range(const CompiledSearch& search, const ParsedReplacement& replacement,
                                  std::string_view text, std::size_t start, std::size_t end);

// Replace-all cut down to what changes: the bytes from the first match's start to the last match's
// end, and their new text, for a caller that applies them as one edit.
struct ReplacedSpan {
  std::size_t start = 0;   // byte offsets into the searched text; both 0 without a match
  std::size_t end = 0;
  std::string text;        // what replaces [start, end)
  std::size_t count = 0;   // 0 when the search stopped or was called off
  std::optional<SearchError> stop;  // Stopped: nothing was replaced
  bool called_off = false;          // `keep_going` answered false: nothing was replaced
};
// Asked every few thousand matches with the byte offset the scan has reached; false calls it off.
using KeepGoingFn = std::function<bool(std::size_t reached)>;
ReplacedSpan replace_span_in_range(const CompiledSearch& search, const ParsedReplacement& replacement,
                                   std::string_view text, std::size_t start, std::size_t end,
                                   const KeepGoingFn& keep_going);

// The replacement in the letter case of the matched text: all upper case when the match has at
// least two letters and all are upper case, all lower case when all are lower case, capitalised when
// only its first letter is upper case; otherwise, or without letters, as typed. Full Unicode case
// mapping, so a letter may become several (ß gives SS).
std::string apply_preserve_case(std::string_view matched, std::string_view replacement);

}  // namespace penwright::search
