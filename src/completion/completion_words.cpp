// The gather walks the rope's chunks without copying the text: a piece is a view into its chunk,
// and only a candidate that spans two chunks is copied, once.
#include "completion/completion_words.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

#include <lang/chars.hpp>
#include <lang/language.hpp>
#include <penwright-text/unicode.hpp>

namespace penwright::completion {

// The setting can only add word characters; ASCII letters and digits count whatever it lists.
// ASCII entries go into the table, the others into listed_.
WordChars::WordChars(std::string_view word_chars) {
  for (char32_t c = 0; c < 0x80; ++c) ascii_[c] = lang::is_alphanumeric(c);
  for (std::size_t pos = 0; pos < word_chars.size();) {
    const char32_t c = text::next_char(word_chars, pos);
    if (c < 0x80) {
      ascii_[c] = true;
    } else {
      listed_.push_back(c);
    }
  }
}

// Does not look at ascii_, so an ASCII character added by the setting, such as `$`, is not
// recognised here.
bool WordChars::is_other_word_char(char32_t c) const {
  return lang::is_alphanumeric(c) || listed_.find(c) != std::u32string::npos;
}

namespace {

// Counts the candidates of one gather. A piece is offered in parts (one per chunk it touches).
class CandidateCounter {
public:
  explicit CandidateCounter(std::string_view prefix) : prefix_(prefix) {}

  void add_part(std::string_view part, bool piece_ends) {
    // A piece that lies within one chunk is counted as a view, without a copy. An empty tail must
    // not open a carry.
    if (!carry_ && (piece_ends || part.empty())) return count(part);
    if (!carry_) carry_.emplace();
    // A piece that can no longer match is not kept growing.
    if (!dead_) {
      carry_->append(part);
      // Compares only as far as both reach. For the prefix "pri", a carry of "p" may still match,
      // while "pa" differs from "pr" and is dead; its remaining parts are skipped until the piece
      // ends.
      const std::size_t n = std::min(prefix_.size(), carry_->size());
      dead_ = std::string_view(*carry_).substr(0, n) != prefix_.substr(0, n);
    }
    if (!piece_ends) return;
    if (!dead_ && is_candidate(*carry_)) ++counts_[owned_.emplace_back(std::move(*carry_))];
    carry_.reset();
    dead_ = false;
  }

  std::unordered_map<std::string_view, std::size_t>& counts() { return counts_; }

private:
  // Strictly longer than the prefix, so the word being typed does not offer itself.
  bool is_candidate(std::string_view piece) const { return piece.size() > prefix_.size() && piece.starts_with(prefix_); }
  void count(std::string_view piece) {
    if (is_candidate(piece)) ++counts_[piece];
  }

  std::string_view prefix_;
  std::optional<std::string> carry_;  // the start of a piece that began in an earlier chunk
  bool dead_ = false;
  // A deque keeps its elements in place when it grows. In a vector, the strings could move and
  // leave the map's keys dangling.
  std::deque<std::string> owned_;     // candidates that spanned chunks, viewed by the map
  // The keys view rope chunks, owned_ or the language's words, so all of these must outlive the
  // map.
  std::unordered_map<std::string_view, std::size_t> counts_;
};

}  // namespace

std::vector<std::string_view> language_words(std::string_view language_id) {
  const lang::LanguageDef& def = lang::language_by_id(language_id);
  std::vector<std::string_view> words(def.keywords.begin(), def.keywords.end());
  words.insert(words.end(), def.types.begin(), def.types.end());
  return words;
}

std::vector<std::string> gather_completion_words(const rope::Rope& text, std::string_view prefix,
                                                 std::span<const std::string_view> language_words,
                                                 const WordChars& word_chars) {
  CandidateCounter counter(prefix);
  for (rope::Rope::ChunkCursor c(text, 0); c.valid(); c.next()) {
    const std::string_view chunk = c.view();
    std::size_t piece = 0;
    for (std::size_t pos = 0; pos < chunk.size();) {
      const std::size_t at = pos;
      const auto byte = static_cast<unsigned char>(chunk[pos]);
      // Decodes within one chunk, so it relies on chunks ending at character boundaries. ASCII
      // bytes skip the decoder.
      const char32_t ch = byte < 0x80 ? chunk[pos++] : text::next_char(chunk, pos);
      if (word_chars.is_word_char(ch)) continue;
      counter.add_part(chunk.substr(piece, at - piece), true);
      piece = pos;
    }
    // The tail may go on in the next chunk: "pri" here and "nt" at the start of the next are
    // joined to "print".
    counter.add_part(chunk.substr(piece), false);
  }
  // Ends a piece still being carried; without this, a word at the very end of the text would be
  // lost.
  counter.add_part({}, true);

  for (const std::string_view word : language_words) {
    // Adds the word with count 0 only if the text does not contain it, so language words that are
    // not in use rank last.
    if (word.size() > prefix.size() && word.starts_with(prefix)) counter.counts().try_emplace(word, 0);
  }
  std::vector<std::pair<std::string_view, std::size_t>> entries(counter.counts().begin(), counter.counts().end());
  // By count, then alphabetically: print 3, prior 1, private 1, protected 0. The keys are unique,
  // so the map's arbitrary order cannot show in the result.
  const auto order = [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  const std::size_t kept = std::min(entries.size(), max_completion_words);
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end(), order);
  std::vector<std::string> words;
  words.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) words.emplace_back(entries[i].first);
  return words;
}

// Walks back from the caret but not past the line start. In a first line "foo.pri" with the caret
// at 7 it stops at 4, if the dot is no word character. Returns the caret itself when no word
// character precedes it.
std::uint64_t completion_prefix_start(const doc::Document& doc, std::uint64_t caret, const WordChars& word_chars) {
  const std::uint64_t line_start = doc::line_start_char(doc, doc::char_to_line(doc, caret));
  std::uint64_t start = caret;
  while (start > line_start && word_chars.is_word_char(doc::document_char_at(doc, start - 1))) --start;
  return start;
}

std::optional<std::string> current_completion_prefix(const doc::Document& doc, std::uint64_t start,
                                                     std::uint64_t caret, const WordChars& word_chars) {
  // Rejects a caret before the start or beyond a text that has since become shorter. A caret equal
  // to `start` gives an empty string, not none.
  if (caret < start || caret > doc.text.len_chars()) return std::nullopt;
  for (std::uint64_t at = start; at < caret; ++at) {
    if (!word_chars.is_word_char(doc::document_char_at(doc, at))) return std::nullopt;
  }
  return doc.text.slice(start, caret);
}

void move_completion_selection(CompletionPopup& popup, bool down, bool up) {
  // At least 1, so that the remainder is defined for an empty list. Adding n - 1 steps back
  // without going below zero: with 5 words, Up from 0 gives 4. Down and Up together cancel out.
  const std::size_t n = std::max<std::size_t>(popup.words.size(), 1);
  if (down) popup.selected = (popup.selected + 1) % n;
  if (up) popup.selected = (popup.selected + n - 1) % n;
}

bool remove_prefixed_words(CompletionPopup& popup, std::string_view prefix) {
  // Copied before the erase moves the strings, so that the highlight follows the word and not the
  // index. With print, private and prior and the third highlighted, "prio" leaves prior at index
  // 0. If the word is gone, the first row is highlighted.
  const std::string highlighted = popup.selected < popup.words.size() ? popup.words[popup.selected] : std::string();
  std::erase_if(popup.words, [&](const std::string& w) { return w.size() <= prefix.size() || !w.starts_with(prefix); });
  const auto it = std::ranges::find(popup.words, highlighted);
  popup.selected = it == popup.words.end() ? 0 : static_cast<std::size_t>(it - popup.words.begin());
  return !popup.words.empty();
}

}  // namespace penwright::completion
