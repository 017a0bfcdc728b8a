// A small fuzzy search over commands by name: whole normalized texts, words and character pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisa::keymap {

inline constexpr std::size_t kSearchTextChars = 200;

// The key of one text, made from its first 200 characters. `alnum_text` keeps the letters and
// digits, lower-cased as a whole; `pairs` are its adjacent characters (first << 32 | second),
// sorted, repeats kept.
struct SearchKey {
  std::string alnum_text;
  std::vector<std::string> words;
  std::vector<std::uint64_t> pairs;

  friend bool operator==(const SearchKey&, const SearchKey&) = default;
};

SearchKey make_search_key(std::string_view text);
// Lower-cased words: letters and digits extend a word, anything else ends it, and an upper-case
// letter after a lower-case letter or an ASCII digit starts a new one.
std::vector<std::string> split_search_words(std::string_view text);

struct CommandSearchItem {
  std::string id;
  std::vector<std::string> names;
};

struct CommandSearchEntry {
  std::vector<std::string> id_words;  // the id without "tool:" or "panel:", cut at "." and split
  std::string id_text;
  std::vector<SearchKey> name_keys;
};

struct CommandSearch {
  std::vector<CommandSearchEntry> entries;
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_text;
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_word;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> by_pair;
};

// A score between 0 and 1 as an exact ratio; compare them with the operators, never as doubles.
struct SearchScore {
  std::uint64_t num = 0;
  std::uint64_t den = 1;

  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  friend bool operator==(SearchScore a, SearchScore b) { return a.num * b.den == b.num * a.den; }
  friend bool operator<(SearchScore a, SearchScore b) { return a.num * b.den < b.num * a.den; }
};

struct SearchHit {
  std::uint32_t position = 0;
  SearchScore score;

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// One confident hit, or up to five hits by descending score (ties by position).
struct SearchResult {
  bool confident = false;
  std::vector<SearchHit> hits;
};

CommandSearch build_command_search(const std::vector<CommandSearchItem>& items);
SearchResult search_commands(const CommandSearch& search, std::string_view query);

}  // namespace brisa::keymap
