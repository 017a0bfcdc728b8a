// Line sort by keys under six comparison orders, with duplicate removal; also the merge of several texts.
//
// Pure functions: they keep no state and may run on any thread. Keys are byte ranges of their
// line; fields and character positions count from 1.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penwright::text {

enum class SortOrder : std::uint8_t { Lexicographic, Dictionary, Numeric, Month, Version, Random };
enum class DuplicateMode : std::uint8_t { None, WholeLine, Keys };

// One key as the caller gives it; unset flags and order take the options' values.
struct KeySpec {
  std::uint64_t first_field = 1;
  std::optional<std::uint64_t> last_field;  // none: the key runs to the end of the line
  std::optional<std::uint64_t> first_char;
  std::optional<std::uint64_t> last_char;  // inclusive, within the last field
  std::optional<bool> descending;
  std::optional<bool> ignore_case;
  std::optional<bool> ignore_leading_blanks;
  std::optional<SortOrder> order;
};

// A checked key with its flags resolved; `first_field` 0 stands for the whole line.
struct SortKey {
  std::uint64_t first_field = 0;
  std::optional<std::uint64_t> last_field;
  std::optional<std::uint64_t> first_char;
  std::optional<std::uint64_t> last_char;
  bool descending = false;
  bool ignore_case = false;
  bool ignore_leading_blanks = false;
  SortOrder order = SortOrder::Lexicographic;
};

std::vector<std::vector<std::string>> default_month_names();

struct SortOptions {
  std::optional<std::uint64_t> seed;  // none: a fresh seed per call from the clock and process id
  std::vector<KeySpec> keys;          // most significant first; empty: the whole line
  std::vector<std::vector<std::string>> month_names = default_month_names();
  std::optional<char32_t> delimiter;  // none: fields are separated by spaces and tabs
  bool descending = false;
  bool ignore_case = false;
  bool ignore_leading_blanks = false;
  bool stable = false;
  bool end_with_terminator = true;
  DuplicateMode duplicates = DuplicateMode::None;
  SortOrder order = SortOrder::Lexicographic;
};

// The one failure: a key spec that cannot be used, with its position in `keys` from 0.
struct SortError {
  std::uint64_t index = 0;
  std::string reason;

  // The record form shown to the user: InvalidKey { index: 1, reason: "..." }.
  std::string text() const;
  friend bool operator==(const SortError&, const SortError&) = default;
};

std::expected<SortKey, SortError> check_key_spec(const KeySpec& spec, std::uint64_t index, const SortOptions& options);

// The key text of `line` (its content) for `key`: a slice of the line, possibly empty.
std::string_view extract_sort_key(std::string_view line, const SortKey& key, std::optional<char32_t> delimiter);

// Compares two key texts under one key; `descending` reverses the result.
std::weak_ordering compare_sort_keys(std::string_view a, std::string_view b, const SortKey& key,
                                     const SortOptions& options, std::uint64_t seed);

std::expected<std::string, SortError> sort_lines(std::string_view text, const SortOptions& options);

// The plain sort: the lines of `text` (n line breaks make n + 1 lines, the last possibly empty) in
// ascending byte order, equal lines in their order, joined with `terminator`.
std::string sort_lines_plain(std::string_view text, std::string_view terminator);

// The lines of all texts, first text first, sorted as one list; a non-empty result ends with a terminator.
std::expected<std::string, SortError> sort_merge_texts(std::span<const std::string_view> texts,
                                                       const SortOptions& options);

}  // namespace penwright::text
