// Word completion without the toolkit: which characters make words, the candidates gathered from a
// document and its language, and the popup's list as keys and typing change it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <doc/document.hpp>
#include <optional>
#include <rope/rope.hpp>

namespace penwright::completion {

// Alphanumeric (Unicode Alphabetic or Numeric) or listed in the `word_chars` setting.
class WordChars {
public:
  explicit WordChars(std::string_view word_chars);
  bool is_word_char(char32_t c) const { return c < 0x80 ? ascii_[c] : is_other_word_char(c); }

private:
  bool is_other_word_char(char32_t c) const;
  std::array<bool, 0x80> ascii_{};
  std::u32string listed_;  // the listed characters beyond ASCII
};

// The keywords then the type names of the language with this id (plain text, none, for an unknown id).
std::vector<std::string_view> language_words(std::string_view language_id);

inline constexpr std::size_t max_completion_words = 60;

// The words of `text` longer than `prefix` that begin with it, most frequent first (ties by bytes),
// then the language words not in the text that do, at most 60. Reads the rope in place.
std::vector<std::string> gather_completion_words(const rope::Rope& text, std::string_view prefix,
                                                 std::span<const std::string_view> language_words,
                                                 const WordChars& word_chars);

// Where the word before `caret` begins; never before the start of the caret's line.
std::uint64_t completion_prefix_start(const doc::Document& doc, std::uint64_t caret, const WordChars& word_chars);

// The text from `start` to `caret` while the popup still completes it: none when the caret lies
// before `start` or beyond the text, or a char between them is no word char.
std::optional<std::string> current_completion_prefix(const doc::Document& doc, std::uint64_t start,
                                                     std::uint64_t caret, const WordChars& word_chars);

struct CompletionPopup {
  std::vector<std::string> words;  // never empty while the popup is open
  std::size_t start = 0;           // char index where the prefix begins
  std::size_t selected = 0;        // < words.size()
};

// Down before Up when both came in one frame; both wrap around.
void move_completion_selection(CompletionPopup& popup, bool down, bool up);

// Keeps the words that begin with `prefix` and are longer; the highlight follows its word, or goes
// to the first row when that word went. False when no word is left.
bool remove_prefixed_words(CompletionPopup& popup, std::string_view prefix);

}  // namespace penwright::completion
