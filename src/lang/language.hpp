// The built-in language table and the two lookups that turn a file path or a stored id into a record.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace penwright::lang {

// One immutable record of LANGUAGES. Every text is static and lives for the whole run, so records are
// referred to and never copied; documents keep a language as its `id`.
struct LanguageDef {
  std::optional<std::string_view> block_open;   // present exactly when block_close is
  std::optional<std::string_view> block_close;
  std::optional<std::string_view> line_comment;
  std::string_view id;    // unique, lower case
  std::string_view name;  // shown in menus and messages
  std::span<const std::string_view> extensions;  // lower case, without the dot; unique across the table
  std::span<const std::string_view> keywords;    // all ASCII; lower case when case_insensitive
  std::span<const std::string_view> types;       // all ASCII; lower case when case_insensitive
  std::u32string_view quotes;                    // characters that open and close a string
  bool markup = false;            // XML/HTML tag rules in the tokenizer
  bool case_insensitive = false;  // words are lower-cased before they meet keywords, types and prefixes
};

inline constexpr std::size_t language_count = 29;

// The table in its search order; record 0 (`text`, Plain Text) is the fallback of every lookup.
extern const std::array<LanguageDef, language_count> LANGUAGES;

// The record for a file path: special file names (makefile, dockerfile, dot-rc files) first, then the
// extension lower-cased; `text` when nothing matches. Never fails.
const LanguageDef& language_for_path(const std::filesystem::path& path);

// The record whose id equals `id` byte for byte; `text` when none does.
const LanguageDef& language_by_id(std::string_view id);

// The position of a record in LANGUAGES, or language_count for a record that is not in the table.
std::size_t language_index(const LanguageDef& lang);

}  // namespace penwright::lang
