// Command search: keys of names, the index over texts, words and pairs, and Dice scoring.
#include "brisa-keymap/search.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "../utf8.hpp"

namespace brisa::keymap {
namespace {

// Finds commands by typed text. Building reduces each item's id and names to joined letters and
// digits and to words, and the names also to character pairs, then files the item's position under
// each of these in three maps. A query is reduced the same way, gathers the positions that share
// at least one key, and only those are scored. Positions index the entries of the same
// CommandSearch, so maps and entries belong together. The answer is either one confident hit or a
// list of up to five.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  const auto u = static_cast<UChar32>(c);
  // The mask covers all Unicode number categories, so Roman numeral characters and superscript
  // digits count along with decimal digits.
  return u_isUAlphabetic(u) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(detail::next_char(text, i));
  return out;
}

// Checking only the last element is enough because the build visits items in ascending position;
// the lists come out sorted and free of repeats.
void add_position(std::vector<std::uint32_t>& list, std::uint32_t p) {
  if (list.empty() || list.back() != p) list.push_back(p);
}

// How many elements two sorted lists share, repeats counted (each element of `b` used once).
template <typename T>
std::uint64_t common_sorted(const std::vector<T>& a, const std::vector<T>& b) {
  std::uint64_t m = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++m, ++i, ++j;
    }
  }
  return m;
}

// Takes copies because common_sorted needs sorted input and the callers' word order must survive.
std::uint64_t common_count(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return common_sorted(a, b);
}

SearchScore word_dice(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return {};
  // "open file" against "open file menu" shares two words and scores 4/5. The empty case above
  // keeps the denominator from being zero.
  return {2 * common_count(a, b), a.size() + b.size()};
}

// 0.9 times the pair Dice coefficient: 9m / (5 (a + b)).
SearchScore pair_score(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  if (a.empty() || b.empty()) return {};
  // "save" (sa, av, ve) and "safe" (sa, af, fe) share one pair: 9/30, just enough for the floor in
  // search_commands.
  return {9 * common_sorted(a, b), 5 * (a.size() + b.size())};
}

SearchScore score_entry(const CommandSearchEntry& entry, const SearchKey& q) {
  if (q.alnum_text == entry.id_text) return {1, 1};
  for (const SearchKey& key : entry.name_keys)
    if (q.alnum_text == key.alnum_text) return {1, 1};
  // The best single comparison counts, not a sum. The same words in another order also reach 1,
  // while pairs stop at 9/10, so a pure pair match stays below an exact one.
  SearchScore best = word_dice(q.words, entry.id_words);
  for (const SearchKey& key : entry.name_keys) {
    best = std::max(best, word_dice(q.words, key.words));
    best = std::max(best, pair_score(q.pairs, key.pairs));
  }
  return best;
}

}  // namespace

std::vector<std::string> split_search_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  char32_t previous = 0;
  const auto end_word = [&] {
    // Lower-casing waits until the word is complete, since the split below depends on the original
    // case.
    if (!word.empty()) words.push_back(detail::lower_case(word));
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = detail::next_char(text, i);
    if (!is_letter_or_digit(c)) {
      end_word();
      previous = 0;
      continue;
    }
    const bool after_lower_or_digit =
        previous != 0 && (u_isULowercase(static_cast<UChar32>(previous)) || is_ascii_digit(previous));
    // An upper-case letter starts a new word only after a lower-case letter or a digit:
    // "openFile2D" gives "open", "file2", "d", while "PDFExport" stays one word.
    if (after_lower_or_digit && u_isUUppercase(static_cast<UChar32>(c))) end_word();
    word.append(text.substr(start, i - start));
    previous = c;
  }
  end_word();
  return words;
}

SearchKey make_search_key(std::string_view text) {
  const std::string_view cut = detail::first_chars(text, kSearchTextChars);
  SearchKey key;
  std::string kept;
  kept.reserve(cut.size());
  for (std::size_t i = 0; i < cut.size();) {
    const std::size_t start = i;
    if (is_letter_or_digit(detail::next_char(cut, i))) kept.append(cut.substr(start, i - start));
  }
  key.alnum_text = detail::lower_case(kept);
  // Words come from the cut text, not from alnum_text, which has already lost separators and case.
  key.words = split_search_words(cut);
  const std::u32string chars = decode(key.alnum_text);
  // Two code points are packed into one number, the first in the upper half. Pairs also cross word
  // borders: "go up" gives go, ou, up. Fewer than two characters give none.
  for (std::size_t i = 1; i < chars.size(); ++i)
    key.pairs.push_back(static_cast<std::uint64_t>(chars[i - 1]) << 32 | chars[i]);
  // common_sorted and the repeat check in search_commands both rely on this order.
  std::sort(key.pairs.begin(), key.pairs.end());
  return key;
}

CommandSearch build_command_search(const std::vector<CommandSearchItem>& items) {
  CommandSearch search;
  search.entries.reserve(items.size());
  for (std::uint32_t p = 0; p < items.size(); ++p) {
    const CommandSearchItem& item = items[p];
    CommandSearchEntry entry;
    std::string_view id = item.id;
    if (id.starts_with("tool:")) {
      id.remove_prefix(5);
    } else if (id.starts_with("panel:")) {
      id.remove_prefix(6);
    }
    // For "view.zoomIn" the first round takes 0 to 4; the second finds no dot, is clamped to the
    // size 11, and sets `from` to 12, which ends the loop. Each segment is split further, giving
    // view, zoom, in.
    for (std::size_t from = 0; from <= id.size();) {
      const std::size_t dot = std::min(id.find('.', from), id.size());
      for (std::string& w : split_search_words(id.substr(from, dot - from))) entry.id_words.push_back(std::move(w));
      from = dot + 1;
    }
    for (const std::string& w : entry.id_words) entry.id_text += w;
    for (const std::string& name : item.names) entry.name_keys.push_back(make_search_key(name));

    add_position(search.by_text[entry.id_text], p);
    for (const std::string& w : entry.id_words) add_position(search.by_word[w], p);
    for (const SearchKey& key : entry.name_keys) {
      add_position(search.by_text[key.alnum_text], p);
      for (const std::string& w : key.words) add_position(search.by_word[w], p);
      for (const std::uint64_t pair : key.pairs) add_position(search.by_pair[pair], p);
    }
    search.entries.push_back(std::move(entry));
  }
  return search;
}

SearchResult search_commands(const CommandSearch& search, std::string_view query) {
  const SearchKey q = make_search_key(query);
  SearchResult result;
  // Without this return, a query such as "--" would equal the empty text of any item that has no
  // letters or digits in its id or in one of its names.
  if (q.alnum_text.empty()) return result;
  std::vector<std::uint32_t> candidates;
  const auto gather = [&](const auto& map, const auto& key) {
    if (const auto it = map.find(key); it != map.end())
      candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  };
  gather(search.by_text, q.alnum_text);
  for (const std::string& w : q.words) gather(search.by_word, w);
  // The pairs are sorted, so comparing with the neighbour skips repeats.
  for (std::size_t i = 0; i < q.pairs.size(); ++i)
    if (i == 0 || q.pairs[i] != q.pairs[i - 1]) gather(search.by_pair, q.pairs[i]);
  // One item can be reached through several keys; it is scored once. The ascending order also
  // settles ties in the stable sort below.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  constexpr SearchScore kFloor{3, 10};
  std::vector<SearchHit> scored;
  for (const std::uint32_t p : candidates) {
    const SearchScore s = score_entry(search.entries[p], q);
    // The floor is inclusive: exactly 3/10 stays.
    if (!(s < kFloor)) scored.push_back({p, s});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const SearchHit& a, const SearchHit& b) { return b.score < a.score; });
  if (scored.empty()) return result;
  const SearchScore best = scored[0].score;
  const bool high = !(best < SearchScore{3, 5});
  // best − second ≥ 1/10, exactly: 10 (b.num s.den − s.num b.den) ≥ b.den s.den.
  const bool clear = scored.size() == 1 || [&] {
    const SearchScore second = scored[1].score;
    // With 4/5 against 2/3 this is 10 * (12 - 10) = 20, at least 15, so the lead is clear. The
    // sort puts the better score first, so the difference does not go below zero.
    const auto lhs = 10 * (best.num * second.den - second.num * best.den);
    return lhs >= best.den * second.den;
  }();
  if (high && clear) {
    result.confident = true;
    result.hits.push_back(scored[0]);
    return result;
  }
  // Without a clear winner, the five best are offered for choice.
  scored.resize(std::min<std::size_t>(scored.size(), 5));
  result.hits = std::move(scored);
  return result;
}

}  // namespace brisa::keymap
