// Open-addressing tables over each language's keywords and types, built on first use.
#include "lang/word_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace penwright::lang {
namespace {

constexpr std::string_view powershell_operators[] = {
    "-eq", "-ne", "-gt", "-ge", "-lt", "-le", "-like", "-notlike", "-match", "-notmatch", "-contains",
    "-notcontains", "-in", "-notin", "-replace", "-split", "-join", "-and", "-or", "-not", "-xor", "-band",
    "-bor", "-bxor", "-bnot", "-shl", "-shr", "-is", "-isnot", "-as", "-f", "-ceq", "-cne", "-clike",
    "-cmatch", "-creplace", "-ieq", "-ine", "-ilike", "-imatch", "-ireplace",
};

// 32-bit FNV-1a: each byte is xored in before the multiply, and the unsigned product wraps modulo
// 2^32. The loop reads unsigned char so that bytes from 0x80 up are not sign-extended into the
// xor.
std::uint32_t hash_word(std::string_view w) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : w) h = (h ^ c) * 16777619u;
  return h;
}

// 256 slots keep every table (at most 94 words) under 40 % full, so probes stay short.
class WordSet {
public:
  // Linear probing: the loop ends only at a free slot or at the word itself, so the table must
  // never be full. An empty view marks a free slot.
  void add(std::string_view word, TokenKind kind) {
    std::uint32_t i = hash_word(word) & mask;
    while (!words_[i].empty()) {
      if (words_[i] == word) return;  // the first list wins: "auto" stays a C keyword
      i = (i + 1) & mask;
    }
    words_[i] = word;
    kinds_[i] = kind;
    max_len_ = std::max(max_len_, word.size());
  }
  TokenKind find(std::string_view word) const {
    // A word longer than the longest stored one cannot match, so long identifiers are answered
    // without hashing.
    if (word.size() > max_len_ || word.empty()) return TokenKind::Text;
    // Words are never removed, so the first free slot on the probe path proves the word absent.
    for (std::uint32_t i = hash_word(word) & mask; !words_[i].empty(); i = (i + 1) & mask)
      if (words_[i] == word) return kinds_[i];
    return TokenKind::Text;
  }

private:
  // One less than a power of two, so "& mask" both reduces the hash and wraps a probe from slot
  // 255 to slot 0.
  static constexpr std::uint32_t mask = 255;
  std::array<std::string_view, mask + 1> words_{};
  std::array<TokenKind, mask + 1> kinds_{};
  std::size_t max_len_ = 0;
};

WordSet build(const LanguageDef& lang) {
  WordSet set;
  for (std::string_view w : lang.keywords) set.add(w, TokenKind::Keyword);
  for (std::string_view w : lang.types) set.add(w, TokenKind::Type);
  return set;
}

const std::array<WordSet, language_count>& tables() {
  // Built once, on the first call; other threads calling meanwhile wait for it. The sets hold
  // views, not copies, so the words' text must live as long as the program uses these tables.
  static const std::array<WordSet, language_count> sets = [] {
    std::array<WordSet, language_count> out;
    for (std::size_t i = 0; i < language_count; ++i) out[i] = build(LANGUAGES[i]);
    return out;
  }();
  return sets;
}

}  // namespace

TokenKind classify_word(const LanguageDef& lang, std::string_view word) {
  std::size_t index = language_index(lang);
  if (index < language_count) return tables()[index].find(word);
  // A record outside the table (tests build such records): plain scans.
  if (std::ranges::find(lang.keywords, word) != lang.keywords.end()) return TokenKind::Keyword;
  if (std::ranges::find(lang.types, word) != lang.types.end()) return TokenKind::Type;
  return TokenKind::Text;
}

bool is_powershell_operator(std::string_view word) {
  return std::ranges::find(powershell_operators, word) != std::end(powershell_operators);
}

}  // namespace penwright::lang
